#include "data/Statements.h"

#include "data/Firebird.h"
#include "platform/Numbers.h"
#include "platform/Text.h"

namespace gustel::sql {

using db::q;

std::string orderBatch(const std::string& table, int slot, const std::string& waiter) {
    const std::string slotText(1, static_cast<char>('0' + slot));
    return "select * from mesa where mesa = " + q(table) + " and imp = " + q(slotText) +
           " and COZINHA = " + q("9") + " and vend = " + q(waiter) + " order by mesa ";
}

std::string markRelayed(int32_t tabletRowId, const RegionalSettings& regional) {
    return "update  mesa set mesa = 'EXCLUIR' where id = " + q(formatPattern("0", tabletRowId, regional));
}

std::vector<std::string> itemInsert(int32_t newId, const ItemInsert& item, const RegionalSettings& regional) {
    const std::string id = formatPattern("0", newId, regional);
    return {
        "insert into mesa (id,idmesa,codigo,valor,quant,mesa,texto,nomep,vend) values (",
        q(id) + ",",
        q(id) + ",",
        q(item.codigo) + ",",
        q(FormatDecimalDot(item.valor)) + ",",
        q(FormatDecimalDot(item.quant)) + ",",
        q(item.mesa) + ",",
        q(text::left(item.texto, 36)) + ",",
        q(text::left(item.nomep, 24)) + ",",
        q(formatPattern("0", item.vend, regional)) + ")",
    };
}

std::vector<std::string> monitorInsert(const MonitorInsert& row) {
    return {
        "Insert Into cozinha2 (id,idmesa,hora,mesa,garcom,caixa,produto,quant,compl) values(",
        "GEN_ID(COZINHA2,1),",
        q(row.idmesa) + ",",
        q(row.hora) + ",",
        q(row.mesa) + ",",
        q(row.vend) + ",",
        "'0',",
        q(text::left(row.nomep, 28)) + ",",
        q(FormatDecimalDot(row.quant)) + ",",
        q(row.texto) + ")",
    };
}

std::string removeTabletRow(int32_t tabletRowId, const RegionalSettings& regional) {
    return "delete from mesa where id = " + q(formatPattern("0", tabletRowId, regional));
}

std::string openTable(const std::string& table) { return "select * from Cabmesa where mesa = " + q(table); }
std::string tableItems(const std::string& table) { return "select * from mesa where mesa = " + q(table); }
std::string waiter(const std::string& code) { return "select * from vendedor where codigo = " + q(code); }
std::string markTableBilled(const std::string& table) {
    return "Update CabMesa set STATUS = '1' where mesa = " + q(table);
}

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

std::string tableColumns(const std::string& table) {
    return "select * from rdb$relation_fields  where RDB$RELATION_FIELDS.rdb$relation_name = " + q(table);
}
std::string readFlag(const std::string& table) { return "select * from " + table; }
std::string insertFlag(const std::string& table, const std::string& value) {
    return "insert into " + table + " (" + table + ") values (" + q(value) + ")";
}
std::string updateFlag(const std::string& table, const std::string& value) {
    return "update " + table + " set " + table + " = " + q(value) + " ROWS 1";
}

const std::vector<std::string>& journalCreate() {
    static const std::vector<std::string> lines = {
        "CREATE TABLE GUSTEL_JOURNAL (",
        "TABLET_ID INTEGER NOT NULL PRIMARY KEY,",
        "MAIN_ID   INTEGER,",
        "STATE     CHAR(1) NOT NULL,",
        "ERRO      VARCHAR(1000),",
        "MOMENT    TIMESTAMP DEFAULT CURRENT_TIMESTAMP",
        ")",
    };
    return lines;
}

namespace {
std::string whole(int32_t v) { return formatPattern("0", v, RegionalSettings::fixed()); }
}  // namespace

std::string journalRecord(int32_t tabletRowId, int32_t mainId) {
    return "insert into GUSTEL_JOURNAL (TABLET_ID, MAIN_ID, STATE) values (" + whole(tabletRowId) + ", " +
           whole(mainId) + ", 'S')";
}

std::string journalSetAside(int32_t tabletRowId, const std::string& error) {
    return "update or insert into GUSTEL_JOURNAL (TABLET_ID, MAIN_ID, STATE, ERRO, MOMENT) values (" +
           whole(tabletRowId) + ", null, 'X', " + q(text::left(error, 1000)) +
           ", CURRENT_TIMESTAMP) matching (TABLET_ID)";
}

std::string journalForget(int32_t tabletRowId) {
    return "delete from GUSTEL_JOURNAL where TABLET_ID = " + whole(tabletRowId);
}

std::string tabletRow(int32_t tabletRowId) { return "select * from mesa where id = " + whole(tabletRowId); }
std::string mainItem(int32_t mainId) { return "select id from mesa where id = " + whole(mainId); }

}  // namespace gustel::sql
