#include "output/NetworkPrinter.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

#if defined(__linux__)
#include <linux/sockios.h>
#endif

#include "platform/Log.h"

namespace gustel {

namespace {

using SteadyClock = std::chrono::steady_clock;

const std::string kSeconds = std::to_string(kPrinterTimeout.count() / 1000) + " s";

// Bit 3 of the printer status is set while the printer is offline. An
// offline cause with no bit of meaning set stands for a cause not asked or
// not answered.
constexpr uint8_t kOffline = 0x08;
constexpr uint8_t kNoOfflineCause = 0x12;

std::runtime_error printerError(const std::string& address, const std::string& what) {
    return std::runtime_error("Impressora \"" + address + "\": " + what);
}

std::runtime_error systemError(const std::string& address, const std::string& what, int error) {
    return printerError(address, what + ": " + systemErrorText(error));
}

// A file descriptor closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Waits until fd is ready for events or the deadline passes; the poll
// result's events, 0 at the deadline.
short waitFor(int fd, short events, SteadyClock::time_point deadline) {
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (r > 0) return p.revents;
        if (r == 0) return 0;
        if (errno != EINTR) return POLLERR;
    }
}

// A write that raises SIGPIPE (a pipe or socket whose reader has gone) must
// fail the sending, not end the program: the signal is held back in this
// thread while the guard lives, and one raised meanwhile is taken away.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&pipeOnly_);
        sigaddset(&pipeOnly_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeOnly_, &old_);
    }
    ~SigpipeGuard() {
        sigset_t pending;
        sigpending(&pending);
        if (!pendingBefore_ && sigismember(&pending, SIGPIPE) == 1) {
            const timespec zero{0, 0};
            while (sigtimedwait(&pipeOnly_, nullptr, &zero) == -1 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t pipeOnly_;
    sigset_t old_;
    bool pendingBefore_ = false;
};

// Writes all bytes to a non-blocking descriptor; fails when the other end
// takes nothing for the time-out.
void writeAll(int fd, const std::string& bytes, bool isSocket, const std::string& address) {
    SigpipeGuard guard;
    size_t done = 0;
    auto deadline = SteadyClock::now() + kPrinterTimeout;
    while (done < bytes.size()) {
        const ssize_t n = isSocket ? ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL)
                                   : ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            deadline = SteadyClock::now() + kPrinterTimeout;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            throw systemError(address, "falha ao enviar", errno);
        if (waitFor(fd, POLLOUT, deadline) == 0)
            throw printerError(address, "a impressora n\xE3o recebeu o cupom em " + kSeconds);
    }
}

// Waits until the bytes queued for output (unacknowledged on a socket,
// unsent on a terminal) are gone, or fails when the queue makes no progress
// for the time-out. Where the queue cannot be read, returns at once.
void waitUntilDelivered(int fd, bool isSocket, const std::string& address) {
#if defined(__linux__)
    const unsigned long request = isSocket ? SIOCOUTQ : TIOCOUTQ;
    int queued = 0;
    int before = -1;
    auto deadline = SteadyClock::now() + kPrinterTimeout;
    while (true) {
        if (::ioctl(fd, request, &queued) != 0 || queued <= 0) return;
        const auto now = SteadyClock::now();
        if (queued != before) {
            before = queued;
            deadline = now + kPrinterTimeout;
        } else if (now >= deadline) {
            throw printerError(address, "a impressora n\xE3o recebeu o cupom em " + kSeconds);
        }
        ::poll(nullptr, 0, 5);
    }
#else
    (void)fd;
    (void)isSocket;
    (void)address;
#endif
}

Descriptor connectTo(const std::string& host, uint16_t port, const std::string& address) {
    const auto deadline = SteadyClock::now() + kPrinterTimeout;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int r = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (r != 0)
        throw printerError(address, "endere\xE7o \"" + host + "\" n\xE3o encontrado: " + ::gai_strerror(r));
    struct Freed {
        addrinfo* list;
        ~Freed() { ::freeaddrinfo(list); }
    } freed{found};

    std::string lastError = "sem endere\xE7o";
    for (addrinfo* a = found; a; a = a->ai_next) {
        Descriptor s(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
        if (s.get() < 0) {
            lastError = systemErrorText(errno);
            continue;
        }
        int rc;
        do {
            rc = ::connect(s.get(), a->ai_addr, a->ai_addrlen);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0 && errno != EINPROGRESS) {
            lastError = systemErrorText(errno);
            continue;
        }
        if (rc != 0) {
            if (waitFor(s.get(), POLLOUT, deadline) == 0)
                throw printerError(address, "n\xE3o conectou em " + kSeconds);
            int error = 0;
            socklen_t len = sizeof error;
            if (::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
            if (error != 0) {
                lastError = systemErrorText(error);
                continue;
            }
        }
        const int one = 1;
        ::setsockopt(s.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return s;
    }
    throw printerError(address, "n\xE3o conectou: " + lastError);
}

// Ends the sending: no more bytes from this side, every byte received.
void finish(int fd, const std::string& address) {
    waitUntilDelivered(fd, true, address);
    ::shutdown(fd, SHUT_WR);
}

// One answer byte to a status question. Bytes that came unasked before the
// question (automatic status the printer may send) are dropped. No answer
// within the time-out fails the sending, or, for a question the printer
// need not answer (optional), gives nothing.
std::optional<uint8_t> ask(int fd, int n, const std::string& address, bool optional = false) {
    char junk[64];
    while (true) {
        const ssize_t r = ::recv(fd, junk, sizeof junk, MSG_DONTWAIT);
        if (r > 0) continue;
        if (r == 0) throw printerError(address, "a impressora fechou a conex\xE3o");
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        throw systemError(address, "falha ao ler o estado", errno);
    }
    writeAll(fd, statusQuestion(n), true, address);
    const auto deadline = SteadyClock::now() + kPrinterTimeout;
    while (true) {
        if (waitFor(fd, POLLIN, deadline) == 0) {
            if (optional) return std::nullopt;
            throw printerError(address, "sem resposta em " + kSeconds + " (estado da impressora)");
        }
        unsigned char b = 0;
        const ssize_t r = ::recv(fd, &b, 1, 0);
        if (r == 1) return b;
        if (r == 0) throw printerError(address, "a impressora fechou a conex\xE3o");
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            throw systemError(address, "falha ao ler o estado", errno);
    }
}

// The printer's status (DLE EOT 1) and its paper sensor (DLE EOT 4); the
// cause of its being offline (DLE EOT 2: cover open, paper end) only when it
// is offline, and last, so that a printer which leaves that question
// unanswered is reported offline and no late answer is taken for another.
PrinterStatus askStatus(int fd, const std::string& address) {
    const uint8_t printer = *ask(fd, 1, address);
    const uint8_t paper = *ask(fd, 4, address);
    uint8_t cause = kNoOfflineCause;
    if (printer & kOffline) cause = ask(fd, 2, address, true).value_or(kNoOfflineCause);
    const PrinterStatus s = decodePrinterStatus(printer, cause, paper);
    if (s.condition != PrinterStatus::Condition::Ready)
        throw printerError(address, conditionText(s.condition));
    return s;
}

}  // namespace

void sendRawTcp(const std::string& host, uint16_t port, const std::string& bytes,
                const std::string& address) {
    Descriptor s = connectTo(host, port, address);
    writeAll(s.get(), bytes, true, address);
    finish(s.get(), address);
}

PrinterStatus sendEscPosTcp(const std::string& host, uint16_t port, const std::string& bytes,
                            const std::string& address) {
    Descriptor s = connectTo(host, port, address);
    const PrinterStatus before = askStatus(s.get(), address);
    writeAll(s.get(), bytes, true, address);
    PrinterStatus after = askStatus(s.get(), address);
    finish(s.get(), address);
    after.paperNearEnd = after.paperNearEnd || before.paperNearEnd;
    return after;
}

PrinterStatus askEscPosTcp(const std::string& host, uint16_t port, const std::string& address) {
    Descriptor s = connectTo(host, port, address);
    const PrinterStatus status = askStatus(s.get(), address);
    ::shutdown(s.get(), SHUT_WR);
    return status;
}

void connectRawTcp(const std::string& host, uint16_t port, const std::string& address) {
    Descriptor s = connectTo(host, port, address);
    ::shutdown(s.get(), SHUT_WR);
}

void writeToPrinterDevice(const std::string& path, const std::string& bytes, const std::string& address) {
    Descriptor d(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_TRUNC));
    if (d.get() < 0) throw systemError(address, "n\xE3o abre", errno);
    const bool terminal = ::isatty(d.get()) == 1;
    if (terminal) {
        termios t{};
        if (::tcgetattr(d.get(), &t) != 0) throw systemError(address, "n\xE3o abre", errno);
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        if (::tcsetattr(d.get(), TCSANOW, &t) != 0) throw systemError(address, "n\xE3o abre", errno);
    }
    writeAll(d.get(), bytes, false, address);
    if (terminal) {
        try {
            waitUntilDelivered(d.get(), false, address);
        } catch (...) {
            ::tcflush(d.get(), TCOFLUSH);  // so that closing does not wait for it
            throw;
        }
    }
    if (::close(d.release()) != 0 && errno != EINTR) throw systemError(address, "falha ao fechar", errno);
}

}  // namespace gustel
