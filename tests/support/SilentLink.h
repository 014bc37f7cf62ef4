#pragma once
// A TCP link of the test's own between the program and a server on this
// computer, that can go silent the way a pulled cable or a frozen computer
// does: the connections stay open, bytes sent are taken, nothing comes
// back and nothing is refused. Listens on a free port of 127.0.0.1 and
// forwards every connection to the target port.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gustel::test {

class SilentLink {
public:
    explicit SilentLink(uint16_t targetPort = 3050);
    ~SilentLink();
    SilentLink(const SilentLink&) = delete;
    SilentLink& operator=(const SilentLink&) = delete;

    uint16_t port() const { return port_; }
    // Database text of path on the server through this link.
    std::string databaseText(const std::string& path) const;

    // Stops forwarding in both directions (what was sent stays unread);
    // new connections are accepted and then left silent too.
    void goSilent() { silent_ = true; }
    // Forwards again, what waited included.
    void answerAgain() { silent_ = false; }
    bool silent() const { return silent_; }
    // Connections accepted so far.
    int accepted() const { return accepted_; }

private:
    struct Pair;
    void acceptLoop();
    void pump(Pair& pair);

    uint16_t targetPort_;
    uint16_t port_ = 0;
    int listener_ = -1;
    std::atomic<bool> silent_{false}, stopping_{false};
    std::atomic<int> accepted_{0};
    std::mutex mutex_;
    std::vector<std::unique_ptr<Pair>> pairs_;
    std::thread acceptor_;
};

}  // namespace gustel::test
