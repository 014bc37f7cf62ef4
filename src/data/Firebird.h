#pragma once
// The Firebird access layer: one connection per database, statements run
// either through a Transaction object (tx.exec, tx.query: committed
// together by tx.commit) or visibly on their own (db::exec, db::query: each
// in a read-committed transaction of its own, committed as soon as it has
// run). A statement that fails raises DatabaseError with
// the server's own error text. Texts are Windows-1252 bytes and travel
// unconverted (no connection character set). The program's own statements
// take their values as parameters (Param), never quoted into the text.
//
// The layer's parts: Connection.cpp (attach, check, the statements' run),
// Transaction.cpp, Messages.cpp (values to and rows from the server),
// FirebirdClient.cpp (the client's handles and errors), CallWatch.cpp (calls
// cut past their limit), TransactionOptions.cpp (the transactions' options),
// this header's own Firebird.cpp (statements run on their own, rows, texts).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/Field.h"
#include "platform/Regional.h"

namespace gustel::db {

// Told what a connection does, as it does it (how many statements, how long
// they held their caller, how long commits took): a benchmark's or a test's
// figures. Called on the thread that uses the connection; does nothing
// unless overridden.
class ConnectionObserver {
public:
    virtual ~ConnectionObserver() = default;
    // A statement is sent (a Transaction's commit counts as one; a failed
    // attach sends none).
    virtual void statementSent() {}
    // A statement, or a Transaction's start ("(start)"), held the calling
    // thread this long.
    virtual void statementHeld(std::chrono::steady_clock::duration /*held*/, const std::string& /*what*/) {}
    // The server took this long to commit a transaction.
    virtual void committed(std::chrono::steady_clock::duration /*took*/) {}
};

class Connection {
public:
    // databaseText: a path, or host ":" path. regional: how numbers, dates
    // and times read as text.
    Connection(std::string databaseText, std::string user, std::string password,
               RegionalSettings regional = RegionalSettings::fixed());
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void setDatabaseText(std::string text);
    const std::string& databaseText() const;
    const RegionalSettings& regional() const;

    // Attaches; throws DatabaseError with the client's error text. A server
    // that does not answer fails the attach after the connect timeout.
    void connect();
    bool connected() const;
    void disconnect();

    // Every wait on the server is bounded. An attach gives up after the
    // connect timeout (10 s unless set; whole seconds, at least 1); a row
    // held by another program fails a statement after 10 s (as an update
    // conflict); any other call
    // (a statement with all its rows, a transaction's start, commit or
    // rollback, a detach) that runs past the call limit (15 s unless set)
    // is cut from outside: its socket is closed, it fails as a lost
    // connection ("O servidor não respondeu em N s; ..."), and the next use
    // attaches again.
    void setCallLimit(std::chrono::milliseconds limit);
    // Whether the server answers now: attaches when there is no attachment,
    // otherwise asks the server for a sign of life; waits for that at most
    // `within`. nullopt when it answered; otherwise why not. A look that
    // outlasts the wait goes on by itself, bounded by the limits above;
    // until it ends the connection is held: every use (and every further
    // check) fails at once, as a lost connection, saying that the server
    // does not answer (silence()). Nothing else may use the connection
    // while check waits.
    std::optional<std::string> check(std::chrono::milliseconds within);
    // While the connection is held: why.
    std::optional<std::string> silence() const;
    void setConnectTimeout(std::chrono::seconds timeout);
    // The lock wait of this connection's transactions (whole seconds, 1 to
    // 10; 10 unless set).
    void setLockTimeout(std::chrono::seconds timeout);

    // Tells observer what the connection does from now on (nullptr: no
    // one). The observer outlives its use here.
    void setObserver(ConnectionObserver* observer);

    struct Impl;
    Impl& impl();

    friend class Transaction;

private:
    std::unique_ptr<Impl> impl_;
};

// A value bound to a parameter (?) of a statement.
struct Param {
    enum class Kind { Null, Text, Integer, Double, Blob };
    Kind kind = Kind::Null;
    std::string text;  // Text and Blob: bytes as they are
    int64_t integer = 0;
    double number = 0;
};
using Params = std::vector<Param>;

// A statement with its bound values.
struct Statement {
    std::string text;
    Params params;
};
inline Param nullParam() { return {}; }
inline Param textParam(std::string v) { return {Param::Kind::Text, std::move(v), 0, 0}; }
// A text for a blob column: any length, any byte.
inline Param blobParam(std::string v) { return {Param::Kind::Blob, std::move(v), 0, 0}; }
inline Param intParam(int64_t v) { return {Param::Kind::Integer, {}, v, 0}; }
inline Param doubleParam(double v) { return {Param::Kind::Double, {}, 0, v}; }

// The rows a statement returned, read into memory; columns are found by
// name without regard to case.
class Rows {
public:
    Rows() = default;
    Rows(std::vector<std::string> columns, std::vector<std::vector<Field>> rows)
        : columns_(std::move(columns)), rows_(std::move(rows)) {}
    size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    // Column `name` of row i. Throws DatabaseError naming the column when
    // there is none.
    const Field& at(size_t i, const std::string& name) const;
    // Row i whole, its fields in the statement's column order.
    const std::vector<Field>& row(size_t i) const { return rows_.at(i); }

private:
    std::vector<std::string> columns_;
    std::vector<std::vector<Field>> rows_;
};

// One read-committed transaction on a connection: statements run through
// it (exec, query) and are committed together by commit(); rolled back when
// the object goes without a commit. A statement that fails undoes only
// itself; the transaction stays usable unless the connection was lost. One
// Transaction per connection at a time. Statements run outside it (db::exec,
// db::query) are not part of it.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void exec(const std::string& sql, const Params& params = {});
    void exec(const Statement& st) { exec(st.text, st.params); }
    Rows query(const std::string& sql, const Params& params = {});
    Rows query(const Statement& st) { return query(st.text, st.params); }
    // A query this transaction runs many times over: prepared at its first
    // run, kept prepared for the next runs of the same text, freed when the
    // transaction ends (so that no table stays in use between transactions).
    Rows queryRepeated(const std::string& sql, const Params& params = {});
    // A write that returns one row of whole numbers (an insert's returning,
    // an execute block's output parameters): prepared, run and its row read
    // in one exchange with the server. The row's values in order, a null as 0.
    std::vector<int64_t> execReturning(const Statement& st, size_t columns);
    void commit();

private:
    Connection& conn_;
    bool open_ = false;
};

// Runs one statement without rows in a transaction of its own.
void exec(Connection& connection, const std::string& sql, const Params& params = {});
inline void exec(Connection& connection, const Statement& st) { exec(connection, st.text, st.params); }
// Runs one statement with rows in a transaction of its own.
Rows query(Connection& connection, const std::string& sql, const Params& params = {});
inline Rows query(Connection& connection, const Statement& st) {
    return query(connection, st.text, st.params);
}
// Called after every attach of the program (a connection's, an event
// listener's), on the thread that attached. The client library takes the
// program's termination signals for itself at its first attach (it then
// closes every attachment before the program's own handling runs): the
// program puts its own handling back here. Set once, before any attach.
void setAfterAttach(std::function<void()> after);
void afterAttach();

// Runs one statement with rows in a transaction of its own, handing each row
// (its fields in the statement's column order) to each as it is read,
// without keeping the rows: for a long list that is wanted in another form.
// A failure may come after some rows were handed over.
void forEachRow(Connection& connection, const std::string& sql, const Params& params,
                const std::function<void(const std::vector<Field>&)>& each);
// The lines of a statement joined, each followed by a line break ("\r\n"
// when crlf is set, "\n" otherwise).
std::string joinLines(const std::vector<std::string>& lines, bool crlf = false);

// x in single quotes, every single quote inside x doubled, a NUL byte
// written as a blank.
std::string q(const std::string& x);

}  // namespace gustel::db
