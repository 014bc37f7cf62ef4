// A Transaction: statements run through it, committed together.
#include <exception>

#include "data/ConnectionImpl.h"

namespace gustel::db {

Transaction::Transaction(Connection& connection) : conn_(connection) {
    Connection::Impl& c = conn_.impl();
    // Only one Transaction per connection at a time; groupOpen is set only once the server has
    // started it, and the destructor clears it.
    if (c.groupOpen) throw DatabaseError("A transaction is already open on this connection");
    c.attach();
    try {
        ThrowingStatus status;
        c.timed("(start)", [&] {
            c.watched([&] {
                // The transaction is started with the connection's writeTpb and held in c.group,
                // which commit and the rollback in the destructor then use.
                c.group.reset(c.att->startTransaction(&status, c.writeTpb.size(), c.writeTpb.data()));
            });
        });
    } catch (const FbException& e) {
        bool lost = connectionLost(e.getStatus());
        std::string text = c.explained(formatStatus(e.getStatus()), lost);
        // A lost connection is detached before the error is thrown, and the DatabaseError carries
        // the lost flag.
        if (lost) c.detach();
        throw DatabaseError(text, {}, lost);
    }
    open_ = true;
    c.groupOpen = true;
}

// Rolls back what was not committed.
Transaction::~Transaction() {
    Connection::Impl& c = conn_.impl();
    // Runs after a commit as well as after a failure; groupOpen is always cleared here, so a new
    // Transaction can then be made on the connection.
    c.freeRepeated();
    c.rollBackGroup();
    c.groupOpen = false;
}

void Transaction::exec(const std::string& sql, const Params& params) {
    // open_ turns false after a successful commit, so statements after commit are refused.
    if (!open_) throw DatabaseError("The transaction is no longer open");
    conn_.impl().run(asSent(sql), params, true, false, nullptr);
}

Rows Transaction::query(const std::string& sql, const Params& params) {
    if (!open_) throw DatabaseError("The transaction is no longer open");
    Connection::Impl::Result result;
    conn_.impl().run(asSent(sql), params, true, true, &result);
    return Rows(std::move(result.columns), std::move(result.rows));
}

Rows Transaction::queryRepeated(const std::string& sql, const Params& params) {
    if (!open_) throw DatabaseError("The transaction is no longer open");
    Connection::Impl::Result result;
    // As query, but with run's last argument set; commit and the destructor call freeRepeated
    // before ending the transaction.
    conn_.impl().run(asSent(sql), params, true, true, &result, true);
    return Rows(std::move(result.columns), std::move(result.rows));
}

std::vector<int64_t> Transaction::execReturning(const Statement& st, size_t columns) {
    if (!open_) throw DatabaseError("The transaction is no longer open");
    return conn_.impl().runReturning(asSent(st.text), st.params, columns);
}

void Transaction::commit() {
    Connection::Impl& c = conn_.impl();
    // When no group is left on the connection, this is reported as a lost connection, with the
    // same flag a server error that loses it sets.
    if (!open_ || !c.group) throw DatabaseError("The transaction was lost with the connection", {}, true);
    c.counted();
    try {
        ThrowingStatus status;
        c.freeRepeated();
        c.commit(c.group.get(), status);
        ended(c.group);
        // open_ is cleared only when the commit went through; on failure it stays set and the
        // destructor rolls back.
        open_ = false;
    } catch (const FbException& e) {
        bool lost = connectionLost(e.getStatus());
        std::string text = c.explained(formatStatus(e.getStatus()), lost);
        // The destructor rolls back what is left.
        if (lost) c.detach();
        throw DatabaseError(text, {}, lost);
    }
}

}  // namespace gustel::db
