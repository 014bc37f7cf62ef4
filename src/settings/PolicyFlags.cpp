#include "settings/PolicyFlags.h"

#include "data/Statements.h"

namespace gustel {

void ensureSideTables(db::Connection& tablet) {
    for (const auto& table : sql::sideTables()) {
        try {
            db::Query erro2(tablet);
            erro2.setSql({sql::tableColumns(table.name)});
            erro2.open();
            if (!erro2.isEmpty()) continue;
            db::Query erro(tablet);
            erro.setLineBreakCrLf(true);
            erro.setSql(table.create);
            erro.execSql();
        } catch (...) {
            // A table that cannot be checked or created is left as it is;
            // the tablets and the flags report their own errors later.
        }
    }
}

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
    bool empty = t.isEmpty();
    t.close();
    if (empty)
        t.setSql({sql::insertFlag(table, value)});
    else
        t.setSql({sql::updateFlag(table, value)});
    t.execSql();
}

}  // namespace gustel
