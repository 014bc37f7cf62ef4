#pragma once
// A kitchen printer for tests: listens on a free loopback port and records
// what each connection brings.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace gustel::test {

// A loopback port where nothing listens (taken and given back).
inline uint16_t closedPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// A printer on a free loopback port, serving one connection at a time. In
// EscPos mode every DLE EOT n it receives is answered with one status byte
// (the "before" answers while the connection has brought no ticket bytes yet,
// the "after" answers once it has) and kept apart from the ticket bytes; in
// Silent mode it takes every byte and never answers.
class LoopbackPrinter {
public:
    enum class Mode { EscPos, Silent };
    struct Status {
        uint8_t printer = 0x12;
        uint8_t cause = 0x12;
        uint8_t paper = 0x12;
    };
    struct Connection {
        std::string data;
        std::vector<int> questionsBefore;
        std::vector<int> questionsAfter;
    };

    // On a free port, or on the port given (a printer coming back where one
    // was).
    explicit LoopbackPrinter(Mode mode, uint16_t port = 0) : mode_(mode) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        const int one = 1;
        if (listener_ >= 0) ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 4) != 0)
            throw std::runtime_error("fake printer: cannot listen");
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~LoopbackPrinter() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }

    uint16_t port() const { return port_; }
    std::string address(const std::string& scheme, const std::string& options = "") const {
        return scheme + "://127.0.0.1:" + std::to_string(port_) + options;
    }
    // The status questions answered (DLE EOT n); the others are taken and
    // left unanswered, as some printers do. All by default.
    void answerOnly(std::vector<int> questions) {
        std::lock_guard<std::mutex> l(mutex_);
        answered_ = std::move(questions);
    }
    void setStatus(Status before, Status after) {
        std::lock_guard<std::mutex> l(mutex_);
        before_ = before;
        after_ = after;
    }
    // The connections ended so far, once there are at least n of them.
    std::vector<Connection> connections(size_t n) {
        std::unique_lock<std::mutex> l(mutex_);
        done_.wait_for(l, std::chrono::seconds(20), [&] { return ended_.size() >= n; });
        return ended_;
    }

private:
    void run() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            Connection rec = serve(c);
            ::close(c);
            std::lock_guard<std::mutex> l(mutex_);
            ended_.push_back(rec);
            done_.notify_all();
        }
    }

    Connection serve(int c) {
        Connection rec;
        std::string pending;
        while (!stop_) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            if (mode_ == Mode::Silent) {
                rec.data.append(buf, static_cast<size_t>(n));
                continue;
            }
            pending.append(buf, static_cast<size_t>(n));
            size_t i = 0;
            while (i < pending.size()) {
                if (pending[i] == '\x10') {
                    if (i + 2 >= pending.size()) break;  // the rest of a question may follow
                    const int q = pending[i + 2];
                    if (pending[i + 1] == '\x04' && q >= 1 && q <= 4) {
                        const bool before = rec.data.empty();
                        (before ? rec.questionsBefore : rec.questionsAfter).push_back(q);
                        Status s;
                        bool answers = false;
                        {
                            std::lock_guard<std::mutex> l(mutex_);
                            s = before ? before_ : after_;
                            answers = std::find(answered_.begin(), answered_.end(), q) != answered_.end();
                        }
                        const uint8_t answer = q == 1 ? s.printer : q == 2 ? s.cause : s.paper;
                        if (answers && q != 3) ::send(c, &answer, 1, MSG_NOSIGNAL);
                        i += 3;
                        continue;
                    }
                }
                rec.data += pending[i++];
            }
            pending.erase(0, i);
        }
        return rec;
    }

    Mode mode_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable done_;
    Status before_{}, after_{};
    std::vector<int> answered_ = {1, 2, 3, 4};
    std::vector<Connection> ended_;
    std::thread thread_;
};

}  // namespace gustel::test
