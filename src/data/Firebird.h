#pragma once
// The Firebird access layer: one connection per database and query objects
// that hold their statement as text lines. Every statement runs in its own
// read-committed transaction, committed as soon as it has run; a statement
// that fails rolls its transaction back and raises DatabaseError with the
// server's own error text. Texts are Windows-1252 bytes and travel
// unconverted (no connection character set).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/Field.h"
#include "platform/Regional.h"

namespace gustel::db {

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

    // Attaches; throws DatabaseError with the client's error text.
    void connect();
    bool connected() const;
    void disconnect();

    // Number of statements run on this connection so far (benchmarks).
    long statementCount() const;

    struct Impl;
    Impl& impl();

    friend class Transaction;

private:
    std::unique_ptr<Impl> impl_;
};

// Groups the statements that a Query runs without rows (execSql) on one
// connection into one read-committed transaction, committed by commit();
// rolled back when the object goes without a commit. A statement that fails
// inside the group undoes only itself; the group stays usable unless the
// connection was lost. Statements with rows keep their own transactions.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& conn_;
    bool open_ = false;
};

// A query component: closed, cleared and refilled before every statement.
class Query {
public:
    explicit Query(Connection& connection);
    ~Query();

    void close();  // forgets the result
    void clearSql();
    void addLine(const std::string& line);
    // close(), clearSql(), then one addLine per line.
    void setSql(const std::vector<std::string>& lines);
    // The statement sent: the lines joined, each followed by a line break
    // ("\r\n" when crlf is set, "\n" otherwise).
    std::string sqlText() const;
    void setLineBreakCrLf(bool crlf) { crlf_ = crlf; }

    // Runs a statement that returns rows, reads every row, commits; stands
    // on the first row. Connects first when the connection is closed.
    void open();
    // Runs a statement that returns no rows, commits.
    void execSql();

    bool active() const { return active_; }
    bool eof() const;
    bool isEmpty() const;
    size_t rowCount() const;
    void first();
    void next();
    // Column of the current row, found by name without regard to case.
    // Throws DatabaseError naming the column when there is none, or when
    // the query stands on no row.
    const Field& field(const std::string& name) const;
    std::vector<std::string> columnNames() const;

private:
    Connection& conn_;
    std::vector<std::string> lines_;
    bool crlf_ = false;
    bool active_ = false;
    std::vector<std::string> columns_;
    std::vector<std::vector<Field>> rows_;
    size_t pos_ = 0;
};

// Runs one statement without rows through a Query of its own (execSql).
void exec(Connection& connection, const std::string& sql);

// x in single quotes, every single quote inside x doubled, a NUL byte
// written as a blank.
std::string q(const std::string& x);

}  // namespace gustel::db
