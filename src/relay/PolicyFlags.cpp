/*
 * Reads and writes the one-row flag tables. Writing reads first, to choose an update of the
 * existing row or an insert.
 */
#include "relay/PolicyFlags.h"

#include "data/Statements.h"

namespace gustel {

std::string readFlag(db::Connection& tablet, const std::string& table) {
    // When no value is read, the result is the empty text.
    return sql::readFlagValue(tablet, table).value_or(std::string());
}

void writeFlag(db::Connection& tablet, const std::string& table, const std::string& value) {
    if (sql::readFlagValue(tablet, table))
        db::exec(tablet, sql::updateFlag(table, value));
    else
        db::exec(tablet, sql::insertFlag(table, value));
}

}  // namespace gustel
