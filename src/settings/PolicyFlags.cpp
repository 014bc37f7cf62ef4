#include "settings/PolicyFlags.h"

#include <vector>

namespace gustel {

namespace {

struct SideTable {
    const char* name;
    std::vector<std::string> create;
};

const std::vector<SideTable>& sideTables() {
    static const std::vector<SideTable> tables = {
        {"FECHAR", {"CREATE TABLE FECHAR (", "FECHAR VARCHAR(1)", ")"}},
        {"CONFIG",
         {"CREATE TABLE CONFIG (", "COVER VARCHAR(1),", "SERV  VARCHAR(1),", "VLRCOVER  FLOAT,",
          "VLRSERV   FLOAT", ")"}},
        {"PROMOCAO", {"CREATE TABLE PROMOCAO (", "PROMOCAO  VARCHAR(1)", ")"}},
    };
    return tables;
}

}  // namespace

void ensureSideTables(db::Connection& tablet) {
    for (const auto& table : sideTables()) {
        try {
            db::Query erro2(tablet);
            erro2.setSql(
                {"select * from rdb$relation_fields  where RDB$RELATION_FIELDS.rdb$relation_name = " +
                 db::q(table.name)});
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
    t.setSql({"select * from " + table});
    t.open();
    if (t.isEmpty()) return {};
    return t.field(table).asString();
}

void writeFlag(db::Connection& tablet, const std::string& table, const std::string& value) {
    db::Query t(tablet);
    t.setSql({"select * from " + table});
    t.open();
    bool empty = t.isEmpty();
    t.close();
    if (empty)
        t.setSql({"insert into " + table + " (" + table + ") values (" + db::q(value) + ")"});
    else
        t.setSql({"update " + table + " set " + table + " = " + db::q(value) + " ROWS 1"});
    t.execSql();
}

}  // namespace gustel
