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
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Regional.h"

namespace gustel::db {

class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const std::string& text, std::string sqlState = {}, bool connectionLost = false)
        : std::runtime_error(text), sqlState_(std::move(sqlState)), connectionLost_(connectionLost) {}
    // The server's SQLSTATE ("" when the error did not come from the server).
    const std::string& sqlState() const { return sqlState_; }
    // A data exception (SQLSTATE class 22): the statement's own values were
    // refused (numeric overflow, string truncation, conversion error).
    bool isDataException() const { return sqlState_.rfind("22", 0) == 0; }
    // The attachment was lost; the next statement attaches again.
    bool connectionLost() const { return connectionLost_; }

private:
    std::string sqlState_;
    bool connectionLost_ = false;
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

// One column value of a result row.
class Field {
public:
    Field() = default;
    bool isNull() const { return null_; }
    // Text as the program reads it: a text column as stored; an integer as
    // its digits; a double in general format (up to 15 significant digits,
    // regional decimal separator); a time in the long time format, a date in
    // the short date format, a timestamp as both joined by a blank; null as
    // the empty text.
    std::string asString() const;
    // 32-bit integer; a text must be a whole number; a double is rounded
    // half away from zero; null is 0. Throws DatabaseError otherwise.
    int32_t asInteger() const;
    // Double; a text is read in the regional format or with a point; null
    // is 0. Throws DatabaseError when a text is not a number.
    double asFloat() const;

    // Filled by the access layer.
    enum class Kind { Null, Text, Integer, Double, Date, Time, Timestamp };
    Kind kind = Kind::Null;
    std::string name;
    std::string text;
    int64_t integer = 0;
    int scale = 0;  // for Integer: value = integer * 10^scale
    double number = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    RegionalSettings regional = RegionalSettings::fixed();
    bool null_ = true;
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

// x in single quotes, every single quote inside x doubled, a NUL byte
// written as a blank.
std::string q(const std::string& x);

}  // namespace gustel::db
