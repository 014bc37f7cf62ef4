#pragma once
// A connection's figures for tests and benchmarks, as its observer: the
// statements it sent, the longest commit and the longest statement since
// they were last taken. Attached while it lives. Its figures may be read
// from another thread than the connection's.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <utility>

#include "data/Firebird.h"

namespace gustel::test {

class StatementCounter : public db::ConnectionObserver {
public:
    explicit StatementCounter(db::Connection& connection) : connection_(connection) {
        connection_.setObserver(this);
    }
    ~StatementCounter() override { connection_.setObserver(nullptr); }
    StatementCounter(const StatementCounter&) = delete;
    StatementCounter& operator=(const StatementCounter&) = delete;

    // Statements sent since the counter was attached.
    long count() const { return count_; }
    // The longest the server took to commit since the last call.
    std::chrono::milliseconds takeLongestCommit() {
        std::lock_guard lock(mutex_);
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::exchange(longestCommit_, {}));
    }
    // The longest a statement (a transaction's start included) held its
    // caller since the last call, and the statement's first 80 bytes.
    std::pair<std::chrono::milliseconds, std::string> takeLongestStatement() {
        std::lock_guard lock(mutex_);
        return {std::chrono::duration_cast<std::chrono::milliseconds>(std::exchange(longestStatement_, {})),
                std::exchange(longestStatementText_, {})};
    }

    void statementSent() override { ++count_; }
    void statementHeld(std::chrono::steady_clock::duration held, const std::string& what) override {
        std::lock_guard lock(mutex_);
        if (held <= longestStatement_) return;
        longestStatement_ = held;
        longestStatementText_ = what.substr(0, 80);
    }
    void committed(std::chrono::steady_clock::duration took) override {
        std::lock_guard lock(mutex_);
        longestCommit_ = std::max(longestCommit_, took);
    }

private:
    db::Connection& connection_;
    std::atomic<long> count_{0};
    std::mutex mutex_;
    std::chrono::steady_clock::duration longestCommit_{}, longestStatement_{};
    std::string longestStatementText_;
};

}  // namespace gustel::test
