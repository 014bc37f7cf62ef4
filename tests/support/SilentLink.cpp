/*
 * Implements the silent link with one accept thread and one pump thread per connection. The
 * constructor binds a listener to a free loopback port and starts the accept thread. Each accepted
 * client is paired with a new connection to the target port, and that pair's pump forwards bytes
 * both ways. Every loop rereads the shared silent_ and stopping_ flags at least once a tick. The
 * destructor joins the acceptor first, so no pair can be added, then clears the pairs, and each
 * Pair's destructor joins its pump before closing its two sockets.
 */
#include "SilentLink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace gustel::test {

namespace {

constexpr int kTick = 20;  // ms between looks at the silent flag and the end

sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Writes all of n bytes, waiting while the peer's buffer is full; false when
// the peer is gone or the link ends.
bool writeAll(int fd, const char* p, size_t n, const std::atomic<bool>& stopping) {
    while (n > 0) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end
        // the test process, and MSG_DONTWAIT makes a full buffer return EAGAIN so the loop can
        // look at stopping.
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) {
            p += w;
            n -= static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            // Checking stopping before each wait lets the destructor's join finish even when the
            // peer never drains its buffer.
            if (stopping) return false;
            pollfd out{fd, POLLOUT, 0};
            ::poll(&out, 1, kTick);
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace

struct SilentLink::Pair {
    int client = -1, server = -1;
    std::thread thread;
    ~Pair() {
        if (thread.joinable()) thread.join();
        if (client >= 0) ::close(client);
        if (server >= 0) ::close(server);
    }
};

SilentLink::SilentLink(uint16_t targetPort) : targetPort_(targetPort) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) throw std::runtime_error("SilentLink: socket");
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Port 0 lets the kernel choose a free port, which getsockname then reads back into port_.
    sockaddr_in a = loopback(0);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 16) != 0)
        throw std::runtime_error("SilentLink: bind/listen");
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

SilentLink::~SilentLink() {
    stopping_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    ::close(listener_);
    std::lock_guard lock(mutex_);
    pairs_.clear();  // each pump ends within a tick, then its sockets close
}

std::string SilentLink::databaseText(const std::string& path) const {
    return "127.0.0.1/" + std::to_string(port_) + ":" + path;
}

void SilentLink::acceptLoop() {
    while (!stopping_) {
        pollfd in{listener_, POLLIN, 0};
        if (::poll(&in, 1, kTick) <= 0) continue;
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in target = loopback(targetPort_);
        // When the target refuses, the client is closed at once and is not counted in accepted_.
        if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
            ::close(client);
            if (server >= 0) ::close(server);
            continue;
        }
        const int yes = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        ++accepted_;
        std::lock_guard lock(mutex_);
        auto pair = std::make_unique<Pair>();
        pair->client = client;
        pair->server = server;
        // The Pair lives on the heap, so this reference stays valid after the move, and the thread
        // starts while the lock is held, so the destructor's clear always finds it.
        Pair& p = *pair;
        pairs_.push_back(std::move(pair));
        p.thread = std::thread([this, &p] { pump(p); });
    }
}

// Forwards bytes both ways until either side closes or the link ends; while
// silent, reads nothing at all.
void SilentLink::pump(Pair& p) {
    char buf[16384];
    while (!stopping_) {
        // Nothing is read while silent, so bytes sent pile up in the kernel buffers and both
        // connections stay open.
        if (silent_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kTick));
            continue;
        }
        pollfd fds[2] = {{p.client, POLLIN, 0}, {p.server, POLLIN, 0}};
        if (::poll(fds, 2, kTick) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP and POLLERR also lead to recv, which then reports the close as 0 or as an
            // error.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (silent_) break;  // went silent meanwhile: leave it unread
            const ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                // One side closed: close the other's direction too.
                ::shutdown(fds[1 - i].fd, SHUT_RDWR);
                return;
            }
            // A failed forward ends the pump and leaves the closing of its sockets to the Pair's
            // destructor.
            if (n > 0 && !writeAll(fds[1 - i].fd, buf, static_cast<size_t>(n), stopping_)) return;
        }
    }
}

}  // namespace gustel::test
