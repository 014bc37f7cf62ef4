/*
 * Builds table definitions column by column and turns them into the SQL the program sends: CREATE
 * statements, ALTER TABLE ADD for one column, and bound values checked against their column's
 * type. The builders append Column values made by makeColumn from a flags mask. column() is the
 * lookup every later step goes through, so an unknown name throws std::out_of_range wherever it is
 * used. Insert keeps a pointer to its TableDefinition and to the Column of each value, so the
 * definition must outlive the Insert and its columns must not change while one is in use; the
 * table functions in data/tables keep theirs as function statics.
 */
#include "data/TableDefinition.h"

#include <stdexcept>

#include "platform/Text.h"

namespace gustel::db {

namespace {

// Turns the flag bits into fields: kNotNull sets notNull, kNow sets the default to
// CURRENT_TIMESTAMP, and kAddedLater sets addedLater; other bits are ignored. primaryKey stays
// false here and only key() sets it.
Column makeColumn(std::string name, DataType type, size_t length, unsigned flags) {
    return Column{.name = std::move(name),
                  .type = type,
                  .length = length,
                  .notNull = (flags & kNotNull) != 0,
                  .defaultValue = (flags & kNow) ? "CURRENT_TIMESTAMP" : "",
                  .addedLater = (flags & kAddedLater) != 0};
}

}  // namespace

TableDefinition& TableDefinition::key(std::string columnName) {
    // Key columns take no flags and always come out as INTEGER NOT NULL PRIMARY KEY, e.g. "ID
    // INTEGER NOT NULL PRIMARY KEY".
    Column c = makeColumn(std::move(columnName), DataType::Integer, 0, kNotNull);
    c.primaryKey = true;
    columns.push_back(std::move(c));
    return *this;
}

TableDefinition& TableDefinition::integer(std::string columnName, unsigned flags) {
    columns.push_back(makeColumn(std::move(columnName), DataType::Integer, 0, flags));
    return *this;
}

TableDefinition& TableDefinition::bigint(std::string columnName, unsigned flags) {
    columns.push_back(makeColumn(std::move(columnName), DataType::Bigint, 0, flags));
    return *this;
}

TableDefinition& TableDefinition::timestamp(std::string columnName, unsigned flags) {
    columns.push_back(makeColumn(std::move(columnName), DataType::Timestamp, 0, flags));
    return *this;
}

TableDefinition& TableDefinition::blob(std::string columnName, unsigned flags) {
    columns.push_back(makeColumn(std::move(columnName), DataType::Blob, 0, flags));
    return *this;
}

// length counts characters and becomes the n of CHAR(n); text() cuts bound values to it.
TableDefinition& TableDefinition::character(std::string columnName, size_t length, unsigned flags) {
    columns.push_back(makeColumn(std::move(columnName), DataType::Char, length, flags));
    return *this;
}

TableDefinition& TableDefinition::varchar(std::string columnName, size_t length, unsigned flags) {
    columns.push_back(makeColumn(std::move(columnName), DataType::Varchar, length, flags));
    return *this;
}

// A later call replaces the name, since a table has at most one sequence; "" makes none.
TableDefinition& TableDefinition::withSequence(std::string sequenceName) {
    sequence = std::move(sequenceName);
    return *this;
}

// The column name is not checked here; createStatements throws std::out_of_range when it names no
// column of the table.
TableDefinition& TableDefinition::index(std::string indexName, std::string columnName) {
    indexes.push_back({std::move(indexName), std::move(columnName)});
    return *this;
}

std::string sqlType(const Column& column) {
    switch (column.type) {
        case DataType::Char: return "CHAR(" + std::to_string(column.length) + ")";
        case DataType::Varchar: return "VARCHAR(" + std::to_string(column.length) + ")";
        case DataType::Integer: return "INTEGER";
        case DataType::Bigint: return "BIGINT";
        case DataType::Timestamp: return "TIMESTAMP";
        case DataType::Blob: return "BLOB SUB_TYPE 0";
    }
    // Reached only for a DataType value outside the enumerators, as every named case returns.
    throw std::invalid_argument("column " + column.name + ": unknown type");
}

const Column& TableDefinition::column(std::string_view columnName) const {
    // Linear search; with duplicate names the first column added wins.
    for (const Column& c : columns)
        if (c.name == columnName) return c;
    throw std::out_of_range(name + " has no column " + std::string(columnName));
}

namespace {
// NAME TYPE [DEFAULT x] [NOT NULL] [PRIMARY KEY]
std::string columnClause(const Column& c) {
    // Example: varchar("ERRO", 1000) gives "ERRO VARCHAR(1000)", and timestamp("MOMENT", kNow |
    // kNotNull) gives "MOMENT TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL"; DEFAULT always comes
    // before NOT NULL.
    std::string s = c.name + " " + sqlType(c);
    if (!c.defaultValue.empty()) s += " DEFAULT " + c.defaultValue;
    if (c.notNull) s += " NOT NULL";
    if (c.primaryKey) s += " PRIMARY KEY";
    return s;
}
}  // namespace

std::vector<std::vector<std::string>> TableDefinition::createStatements() const {
    std::vector<std::vector<std::string>> statements;
    std::vector<std::string> table = {"CREATE TABLE " + name + " ("};
    // One line per column, each but the last ending in a comma, between the opening line and the
    // closing parenthesis; the caller joins the lines.
    for (size_t i = 0; i < columns.size(); ++i)
        table.push_back(columnClause(columns[i]) + (i + 1 < columns.size() ? "," : ""));
    table.push_back(")");
    statements.push_back(std::move(table));
    if (!sequence.empty()) statements.push_back({"CREATE SEQUENCE " + sequence});
    for (const Index& index : indexes) {
        // Throws std::out_of_range before this index's statement is built when the index names a
        // column the table lacks.
        column(index.column);  // a column of the table
        statements.push_back({"CREATE INDEX " + index.name + " ON " + name + " (" + index.column + ")"});
    }
    return statements;
}

std::string TableDefinition::addColumn(std::string_view columnName) const {
    // Uses the same clause as CREATE TABLE, so a column added to an older table gets the same
    // type, default and NOT NULL as in a fresh one.
    return "ALTER TABLE " + name + " ADD " + columnClause(column(columnName));
}

Param TableDefinition::text(std::string_view columnName, const std::string& value) const {
    const Column& c = column(columnName);
    switch (c.type) {
        case DataType::Char:
        // Char and Varchar values are cut by text::left to the column's length, e.g. a
        // 1200-character error bound to ERRO VARCHAR(1000) keeps its first 1000 characters.
        case DataType::Varchar: return textParam(text::left(value, static_cast<int>(c.length)));
        // Blob values are bound as bytes, uncut.
        case DataType::Blob: return blobParam(value);
        default: throw std::invalid_argument(name + "." + c.name + " takes no text");
    }
}

Param TableDefinition::integer(std::string_view columnName, int64_t value) const {
    const Column& c = column(columnName);
    // Timestamp columns are refused here, as they are by text().
    if (c.type != DataType::Integer && c.type != DataType::Bigint)
        throw std::invalid_argument(name + "." + c.name + " takes no whole number");
    return intParam(value);
}

Insert& Insert::text(std::string_view column, const std::string& value) {
    // The column is looked up first, so an unknown name throws before anything is added; values_
    // and params_ grow in the same call order, which keeps the bound values in the order of their
    // columns.
    values_.push_back({&table_->column(column), {}});
    params_.push_back(table_->text(column, value));
    return *this;
}

Insert& Insert::integer(std::string_view column, int64_t value) {
    values_.push_back({&table_->column(column), {}});
    params_.push_back(table_->integer(column, value));
    return *this;
}

// The SQL is written into the statement text as it is and adds no parameter, so textWith does not
// count it as a placeholder and paramTypes skips it.
Insert& Insert::expression(std::string_view column, std::string sql) {
    values_.push_back({&table_->column(column), std::move(sql)});
    return *this;
}

Statement Insert::statement() const {
    // Each bound value becomes "?"; params_ holds the values in the order the placeholders appear.
    return {textWith([](size_t) { return "?"; }), params_};
}

std::vector<std::string> Insert::paramTypes() const {
    std::vector<std::string> types;
    // Expressions are skipped, so this list lines up one for one with params_.
    for (const Value& v : values_)
        if (v.expression.empty()) types.push_back(sqlType(*v.column));
    return types;
}

}  // namespace gustel::db
