#pragma once
// The watch over calls to the server: a call that runs past its limit is cut
// from outside. Inside data/ only.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace gustel::db {

// A connection whose call to the server may be cut from outside.
class Watched {
public:
    virtual ~Watched() = default;
    // Cuts the call running since `since` if it still runs (the attachment's
    // socket is closed: the call fails at once as a lost connection).
    virtual void cutIfStill(std::chrono::steady_clock::time_point since) = 0;
    // When the running call began, or nothing; and its limit.
    virtual std::optional<std::chrono::steady_clock::time_point> callSince() const = 0;
    virtual std::chrono::milliseconds callLimit() const = 0;
};

// Looks at every connection's running call a few times a second and cuts a
// call that has run past its limit: a server that stops answering (a pulled
// cable, a frozen computer) never keeps a caller waiting longer than that.
// Made at the first connection and kept until the process ends (never
// destroyed: a connection may outlive any static object).
class CallWatch {
public:
    static CallWatch& instance() {
        static CallWatch* watch = new CallWatch;
        return *watch;
    }
    void add(Watched* w) {
        std::lock_guard lock(mutex_);
        watched_.push_back(w);
        if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
    }
    void remove(Watched* w) {
        std::lock_guard lock(mutex_);
        watched_.erase(std::remove(watched_.begin(), watched_.end(), w), watched_.end());
    }

private:
    static constexpr std::chrono::milliseconds kLook{100};
    [[noreturn]] void loop();
    std::mutex mutex_;
    std::vector<Watched*> watched_;
    std::thread thread_;
};

}  // namespace gustel::db
