/*
 * Reads and writes a flag kept in the tablet database table of that name, in a field of the same
 * name. A table with no row reads as the empty text.
 */
#include "settings/PolicyFlags.h"

#include "data/Statements.h"

namespace gustel {

std::string readFlag(db::Connection& tablet, const std::string& table) {
    db::Query t(tablet);
    t.setSql({sql::readFlag(table)});
    t.open();
    if (t.isEmpty()) return {};
    return t.field(table).asString();
}

void writeFlag(db::Connection& tablet, const std::string& table, const std::string& value) {
    db::Query t(tablet);
    t.setSql({sql::readFlag(table)});
    t.open();
    // The first write inserts the row, and later writes update it.
    bool empty = t.isEmpty();
    t.close();
    if (empty)
        t.setSql({sql::insertFlag(table, value)});
    else
        t.setSql({sql::updateFlag(table, value)});
    t.execSql();
}

}  // namespace gustel
