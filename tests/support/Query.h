#pragma once
// A query component for tests, benchmarks and tools: closed, cleared and
// refilled before every statement, each statement run on its own through
// the access layer (db::query, db::exec). Built as a library of its own
// (gustel_query) that tools link too; it lives in the access layer's
// namespace, where it was first written.
#include <cstddef>
#include <string>
#include <vector>

#include "data/Firebird.h"

namespace gustel::db {

class Query {
public:
    explicit Query(Connection& connection) : conn_(connection) {}

    void close();  // forgets the result
    void clearSql() { lines_.clear(); }
    void addLine(const std::string& line) { lines_.push_back(line); }
    // close(), clearSql(), then one addLine per line.
    void setSql(const std::vector<std::string>& lines);
    // The statement sent: the lines joined, each followed by a line break
    // ("\r\n" when crlf is set, "\n" otherwise).
    std::string sqlText() const { return joinLines(lines_, crlf_); }
    void setLineBreakCrLf(bool crlf) { crlf_ = crlf; }

    // Runs a statement that returns rows, reads every row, commits; stands
    // on the first row. Connects first when the connection is closed.
    void open();
    // Runs a statement that returns no rows, commits.
    void execSql();

    bool active() const { return active_; }
    bool eof() const { return pos_ >= rows_.size(); }
    bool isEmpty() const { return rows_.empty(); }
    size_t rowCount() const { return rows_.size(); }
    void first() { pos_ = 0; }
    void next() {
        if (pos_ < rows_.size()) ++pos_;
    }
    // Column of the current row, found by name without regard to case.
    // Throws DatabaseError naming the column when there is none, or when
    // the query stands on no row.
    const Field& field(const std::string& name) const { return rows_.at(pos_, name); }

private:
    Connection& conn_;
    std::vector<std::string> lines_;
    bool crlf_ = false;
    bool active_ = false;
    Rows rows_;
    size_t pos_ = 0;
};

}  // namespace gustel::db
