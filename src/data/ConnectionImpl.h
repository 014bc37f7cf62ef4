#pragma once
// A connection's state: its attachment, its open Transaction, the call the
// watch may cut, the look that tells whether the server answers. Inside
// data/ only (Connection.cpp, Transaction.cpp and the statements run on
// their own in Firebird.cpp).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "data/CallWatch.h"
#include "data/Firebird.h"
#include "data/FirebirdClient.h"
#include "data/TransactionOptions.h"

namespace gustel::db {

using namespace fb;

struct Connection::Impl : Watched {
    Impl() {
        setLockTimeout(kDefaultLockTimeout);
        CallWatch::instance().add(this);
    }
    ~Impl() override {
        if (prober.joinable()) prober.join();
        CallWatch::instance().remove(this);
    }
    // The look that tells whether the server answers (check): its thread,
    // whether it runs, what it found. While it runs past the caller's wait,
    // the connection is held: every use fails at once with heldText.
    std::thread prober;
    std::mutex probeMutex;
    std::condition_variable probeEnded;
    bool probing = false;
    std::optional<std::string> probeError;
    std::atomic<bool> held{false};
    std::string heldText;  // under probeMutex
    // Its transactions: read-committed, record versions, waiting on a lock
    // for at most the lock timeout (a row another program holds longer fails
    // the statement as an update conflict). Reading statements run
    // read-only, which the server handles at about half the cost.
    static constexpr std::chrono::seconds kDefaultLockTimeout{10};
    std::vector<unsigned char> writeTpb, readTpb;
    void setLockTimeout(std::chrono::seconds timeout) {
        using O = TransactionOptions;
        writeTpb = transactionParameters({O::Access::ReadWrite, O::Isolation::ReadCommitted, true, timeout});
        readTpb = transactionParameters({O::Access::ReadOnly, O::Isolation::ReadCommitted, true, timeout});
    }
    void attachNow();
    std::string databaseText, user, password;
    RegionalSettings regional;
    // Set and cleared under attMutex, which the watch holds while it cuts.
    std::unique_ptr<IAttachment, Detach> att;
    mutable std::mutex attMutex;
    void setAttachment(IAttachment* a) {
        std::lock_guard lock(attMutex);
        att.reset(a);  // none before: attach() runs only without one
    }

    // The call to the server running now (its start, 0 for none), how many
    // calls are nested in it, and whether the watch cut it.
    std::atomic<std::chrono::steady_clock::rep> callStarted{0};
    int callDepth = 0;
    std::atomic<std::chrono::milliseconds::rep> limitMs{kDefaultCallLimit.count()};
    std::atomic<bool> cut{false};
    int connectTimeoutSeconds = kDefaultConnectTimeoutSeconds;
    static constexpr std::chrono::milliseconds kDefaultCallLimit{15000};
    static constexpr int kDefaultConnectTimeoutSeconds = 10;
    // Marks a call to the server for the watch while it lives.
    struct Watching {
        Impl& c;
        explicit Watching(Impl& c) : c(c) {
            if (c.callDepth++ == 0) {
                c.cut = false;
                c.callStarted = std::chrono::steady_clock::now().time_since_epoch().count();
            }
        }
        ~Watching() {
            if (--c.callDepth == 0) {
                std::lock_guard lock(c.attMutex);
                c.callStarted = 0;
            }
        }
        Watching(const Watching&) = delete;
        Watching& operator=(const Watching&) = delete;
    };
    std::optional<std::chrono::steady_clock::time_point> callSince() const override {
        const auto started = callStarted.load();
        if (!started) return std::nullopt;
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(started));
    }
    std::chrono::milliseconds callLimit() const override { return std::chrono::milliseconds(limitMs.load()); }
    void cutIfStill(std::chrono::steady_clock::time_point since) override {
        std::lock_guard lock(attMutex);
        if (callStarted.load() != since.time_since_epoch().count() || !att || cut) return;
        cut = true;
        QuietStatus status;
        att->cancelOperation(&status, fb_cancel_abort);
    }
    // The error text of a call, saying so when the watch cut it (the
    // connection is then lost).
    std::string explained(std::string text, bool& lost) {
        if (!cut.exchange(false)) return text;
        lost = true;
        return "O servidor n\xE3o respondeu em " + std::to_string((callLimit().count() + 999) / 1000) +
               " s; a conex\xE3o foi fechada e ser\xE1 aberta de novo (" + text + ")";
    }
    TransactionHandle group;  // the open Transaction's, until committed or lost
    bool groupOpen = false;   // a Transaction object is open on this connection
    // Told what the connection does, when set.
    std::atomic<ConnectionObserver*> observer{nullptr};
    // A statement is sent (a Transaction's commit counts as one).
    void counted() {
        if (ConnectionObserver* o = observer.load()) o->statementSent();
    }
    // Runs body, a statement (what), telling the observer how long it held
    // the caller.
    template <typename Body>
    void timed(const std::string& what, Body body) {
        ConnectionObserver* o = observer.load();
        if (!o) return body();
        const auto started = std::chrono::steady_clock::now();
        body();
        o->statementHeld(std::chrono::steady_clock::now() - started, what);
    }

    struct Result {
        std::vector<std::string> columns;
        std::vector<std::vector<Field>> rows;
        // When set, each row goes to it as it is read and rows stays empty.
        std::function<void(const std::vector<Field>&)> each;
    };

    // The statement the open Transaction runs again and again (queryRepeated):
    // prepared once, freed when the Transaction ends.
    std::string repeatedText;
    StatementHandle repeated;

    void attach();
    // Runs call, a use of the server, under the watch that cuts it past
    // the call limit.
    template <typename Call>
    void watched(Call&& call) {
        Watching watching(*this);
        call();
    }
    // Commits t, keeping how long the server took at most. Even a reading
    // transaction's commit now and then waits on the server.
    template <typename Status>
    void commit(ITransaction* t, Status& status) {
        const auto started = std::chrono::steady_clock::now();
        watched([&] { t->commit(&status); });
        if (ConnectionObserver* o = observer.load()) o->committed(std::chrono::steady_clock::now() - started);
    }
    // Rolls back the open Transaction, if any, and detaches; each call
    // bounded by the watch.
    void detach() {
        Watching watching(*this);
        repeated.reset();
        repeatedText.clear();
        group.reset();
        if (!att) return;
        QuietStatus status;
        att->detach(&status);
        std::lock_guard lock(attMutex);
        IAttachment* gone = att.release();
        if (status.getState() & IStatus::STATE_ERRORS) gone->release();
    }
    void freeRepeated() {
        if (repeated) {
            Watching watching(*this);
            QuietStatus status;
            repeated->free(&status);
            if (status.getState() & IStatus::STATE_ERRORS)
                repeated.reset();
            else
                ended(repeated);
        }
        repeatedText.clear();
    }
    // Rolls back the open Transaction's work, bounded by the watch.
    void rollBackGroup() {
        Watching watching(*this);
        group.reset();
    }
    // Runs sql in a transaction of its own, or in the open Transaction's
    // when inGroup. With wantRows the statement must return rows and all of
    // them are read into result. With repeat (in the open Transaction only)
    // the statement stays prepared for the next run of the same text.
    void run(const std::string& sql, const Params& params, bool inGroup, bool wantRows, Result* result,
             bool repeat = false);
    // A write of the open Transaction returning one row of whole numbers.
    std::vector<int64_t> runReturning(const std::string& sql, const Params& params, size_t columns);

private:
    // Runs body, turning the server's errors into DatabaseError (and a lost
    // connection into a detached one).
    template <typename Body>
    void guarded(Result* result, Body body);
    void execute(const std::string& sql, const Params& params, bool inGroup, bool wantRows, Result* result,
                 bool repeat);
    std::vector<int64_t> executeReturning(const std::string& sql, const Params& params, size_t columns);
};

// A statement as a one-line Query sends it: followed by a line break, unless
// its lines were joined with theirs already.
inline std::string asSent(const std::string& sql) {
    return !sql.empty() && sql.back() == '\n' ? sql : sql + "\n";
}

}  // namespace gustel::db
