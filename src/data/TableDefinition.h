#pragma once
// A table of the program's own, defined once: its columns (name, type,
// length, not null, primary key, default), the sequence made with it and its
// indexes. Its CREATE statements, the statement that adds a column to a
// table made before the column was, and the values its statements bind (of
// the column's type, a text cut to the column's length) all come from the
// definition.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/Firebird.h"

namespace gustel::db {

enum class DataType { Char, Varchar, Integer, Bigint, Timestamp, Blob };

struct Column {
    std::string name{};
    DataType type = DataType::Integer;
    size_t length = 0;  // Char and Varchar: characters
    bool notNull = false;
    bool primaryKey = false;
    std::string defaultValue{};  // an expression (CURRENT_TIMESTAMP), "" for none
    // Added after the table was first made: a table made before it gets it
    // when the program finds it missing.
    bool addedLater = false;
};

// The type as the server is told it: "CHAR(1)", "VARCHAR(100)", "INTEGER",
// "BIGINT", "TIMESTAMP", "BLOB SUB_TYPE 0" (bytes as they are).
std::string sqlType(const Column& column);

struct Index {
    std::string name{};
    std::string column{};
};

// What a column may be besides its type, for the builders below.
enum ColumnFlag : unsigned {
    kNotNull = 1,
    kNow = 2,         // DEFAULT CURRENT_TIMESTAMP
    kAddedLater = 4,  // Column::addedLater
};

struct TableDefinition {
    std::string name{};
    std::vector<Column> columns{};
    std::string sequence{};  // made with the table, "" for none
    std::vector<Index> indexes{};

    // Builders, so that a definition reads as its table: each adds a column
    // (or the sequence, an index) and returns the definition.
    TableDefinition& key(std::string columnName);  // INTEGER NOT NULL PRIMARY KEY
    TableDefinition& integer(std::string columnName, unsigned flags = 0);
    TableDefinition& bigint(std::string columnName, unsigned flags = 0);
    TableDefinition& timestamp(std::string columnName, unsigned flags = 0);
    TableDefinition& blob(std::string columnName, unsigned flags = 0);
    TableDefinition& character(std::string columnName, size_t length, unsigned flags = 0);
    TableDefinition& varchar(std::string columnName, size_t length, unsigned flags = 0);
    TableDefinition& withSequence(std::string sequenceName);
    TableDefinition& index(std::string indexName, std::string columnName);

    // The column of that name; throws std::out_of_range when there is none.
    const Column& column(std::string_view columnName) const;
    // CREATE TABLE, then the sequence, then each index: each statement as
    // its lines (sent with CR LF line breaks).
    std::vector<std::vector<std::string>> createStatements() const;
    // ALTER TABLE ... ADD for one of its columns.
    std::string addColumn(std::string_view columnName) const;
    // A value for the column: a text cut to the column's length, a blob's
    // bytes as they are, a whole number. Throws std::invalid_argument when
    // the value does not fit the column's type.
    Param text(std::string_view columnName, const std::string& value) const;
    Param integer(std::string_view columnName, int64_t value) const;
};

// An insert into a table of the program's own: its columns in order, each
// taking a bound value or an expression written into the statement.
// A table of that name, its columns added by the builders.
inline TableDefinition table(std::string name) { return TableDefinition{.name = std::move(name)}; }

class Insert {
public:
    explicit Insert(const TableDefinition& table) : table_(&table) {}
    Insert& text(std::string_view column, const std::string& value);
    Insert& integer(std::string_view column, int64_t value);
    Insert& expression(std::string_view column, std::string sql);

    // "insert into T (A, B, ...) values (?, expression, ...)".
    Statement statement() const;
    // The same text with each bound value's place written by
    // placeholder(n), n counting the bound values from 0.
    template <typename Placeholder>
    std::string textWith(Placeholder placeholder) const;
    // The bound values in order, and the type of each one's column.
    const Params& params() const { return params_; }
    std::vector<std::string> paramTypes() const;

private:
    struct Value {
        const Column* column;
        std::string expression;  // "" for a bound value
    };
    const TableDefinition* table_;
    std::vector<Value> values_;
    Params params_;
};

template <typename Placeholder>
std::string Insert::textWith(Placeholder placeholder) const {
    std::string names, values;
    size_t bound = 0;
    for (const Value& v : values_) {
        if (!names.empty()) {
            names += ", ";
            values += ", ";
        }
        names += v.column->name;
        values += v.expression.empty() ? std::string(placeholder(bound++)) : v.expression;
    }
    return "insert into " + table_->name + " (" + names + ") values (" + values + ")";
}

}  // namespace gustel::db
