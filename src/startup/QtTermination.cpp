/*
 * Uses a self-pipe: the signal handler only writes a byte, and a QSocketNotifier on the read end
 * resumes the work in the event loop, where the bytes are drained, the flag is set and the
 * application is told to exit. wakeFds also marks installation: while it holds -1, nothing has
 * been installed.
 */
#include "startup/QtTermination.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>


namespace gustel {

namespace {

int wakeFds[2] = {-1, -1};

// write is allowed in a signal handler; on a full non-blocking pipe it fails harmlessly, since a
// pending byte already wakes the loop.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFds[1], &byte, 1);
}

void installHandlers() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls elsewhere resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    // The terminal or the session that started the program went away.
    ::sigaction(SIGHUP, &action, nullptr);
}

}  // namespace

void keepTerminationSignals() {
    if (wakeFds[1] >= 0) installHandlers();
}

void endOnTerminationSignals(std::atomic<bool>& endRequested) {
    if (wakeFds[0] >= 0) return;
    if (::pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [&endRequested] {
        char buffer[16];
        while (::read(wakeFds[0], buffer, sizeof buffer) > 0) {
        }
        endRequested = true;
        // Leaves every running event loop; loops started later return at once.
        QCoreApplication::exit(0);
    });
    installHandlers();
}

}  // namespace gustel
