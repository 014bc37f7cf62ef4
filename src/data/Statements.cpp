/*
 * Builds the SQL for two databases, reached through connections named tablet and main, and reads
 * query results into plain structs such as OrderRow, StoredTicket and LeaseHolder. Read functions
 * run db::query and map columns by name, or by position in pendingOrders. Builder functions return
 * either a db::Statement, whose params must follow the order of the "?" marks in its text, or raw
 * SQL text for the caller to run. The GUSTEL_JOURNAL statements move each tablet row id through
 * the states 'B', 'S', 'P', 'X' and 'Y', and GUSTEL_TICKETS with GUSTEL_TELA keep tickets and
 * their kitchen-screen bumps. GUSTEL_LEASE holds a single row, ID 1, naming the holder of a timed
 * lease.
 */
#include "data/Statements.h"

#include <algorithm>
#include <string_view>

#include "data/Firebird.h"
#include "data/Tables.h"
#include "platform/Numbers.h"
#include "platform/Text.h"

namespace gustel::sql {

using db::q;

// The highest id among mesa rows with COZINHA '9', or 0. Max over no rows still gives one row
// holding null, which the isNull test catches; the empty test covers a result with no row at all.
int32_t readMaxPendingId(db::Connection& tablet) {
    const db::Rows rows = db::query(tablet, "select max(id) as m from mesa where COZINHA = '9'");
    return rows.empty() || rows.at(0, "m").isNull() ? 0 : rows.at(0, "m").asInteger();
}

namespace {
// "(?, ?, ...)" with the ids added to params.
std::string idList(const std::vector<int32_t>& ids, db::Params& params);
// Formats with RegionalSettings::fixed() rather than settings passed by a caller, unlike
// markRelayed or removeTabletRow, which take the caller's settings.
std::string whole(int32_t v) { return formatPattern("0", v, RegionalSettings::fixed()); }
// Falls back for an empty text, so an empty journal STATE reads as 'S' and an empty ticket KIND as
// 'K'.
char firstChar(const std::string& s, char otherwise) { return s.empty() ? otherwise : s[0]; }
}  // namespace

namespace {
// A backlog's list runs to thousands of rows: each goes to the caller as it
// is read, never kept as the fields of every row at once.
void pendingOrders(db::Connection& tablet, const std::string& sql, const db::Params& params,
                   const std::function<void(const PendingOrder&)>& each) {
    // Columns are read by position, so kPendingOrders must select id, mesa, imp and vend in that
    // order. PendingOrder is built as mesa, imp, vend, id, and a null id becomes 0.
    db::forEachRow(tablet, sql, params, [&each](const std::vector<db::Field>& row) {
        // id, mesa, imp, vend
        each({row.at(1).asString(), row.at(2).asString(), row.at(3).asString(),
              row.at(0).isNull() ? 0 : row.at(0).asInteger()});
    });
}
}  // namespace

// Every row that kPendingOrders selects, handed to each one at a time.
void readPendingOrders(db::Connection& tablet, const std::function<void(const PendingOrder&)>& each) {
    pendingOrders(tablet, kPendingOrders, {}, each);
}

void readPendingOrdersAfter(db::Connection& tablet, int32_t afterId,
                            const std::function<void(const PendingOrder&)>& each) {
    // Appending " and id > ?" requires kPendingOrders to end in a where clause that an "and" can
    // extend. For example, afterId 120 yields only ids from 121 up. Rows with a null id never
    // match, since null > 120 is not true.
    pendingOrders(tablet, std::string(kPendingOrders) + " and id > ?", {db::intParam(afterId)}, each);
}

namespace {
// Maps each row by column name. idMissing and impNull record nulls apart from the values, so a
// null id (read as 0) differs from id 0, and a null imp differs from an empty one. vend stays a
// Field so that its null survives for inOrderBatch.
std::vector<OrderRow> orderRows(const db::Rows& rows) {
    std::vector<OrderRow> out;
    out.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        OrderRow row;
        row.idMissing = rows.at(i, "id").isNull();
        row.id = row.idMissing ? 0 : rows.at(i, "id").asInteger();
        row.cozinha = rows.at(i, "COZINHA").asString();
        row.mesa = rows.at(i, "Mesa").asString();
        row.impNull = rows.at(i, "imp").isNull();
        row.imp = rows.at(i, "imp").asString();
        row.vend = rows.at(i, "Vend");
        row.codigo = rows.at(i, "Codigo").asString();
        row.nomep = rows.at(i, "Nomep").asString();
        row.texto = rows.at(i, "Texto").asString();
        row.valor = rows.at(i, "Valor").asFloat();
        row.quant = rows.at(i, "Quant").asFloat();
        out.push_back(std::move(row));
    }
    return out;
}
}  // namespace

namespace {
// The where clause shared by readKeylessIds and readKeylessRows, so both see the same rows. The
// "mesa is null" arm is needed because null <> 'EXCLUIR' is not true and would otherwise drop rows
// with no mesa.
constexpr const char* kPendingRow = "COZINHA in ('9', '7') and (mesa is null or mesa <> 'EXCLUIR')";
}  // namespace

// True for a row without an id or whose id appears more than once. binary_search needs shared to
// be sorted, which readKeylessIds guarantees.
bool KeylessIds::has(const OrderRow& row) const {
    return row.idMissing || std::binary_search(shared.begin(), shared.end(), row.id);
}

// SQL grouping puts all null ids in one group, so one result row carries their count in N, and
// each duplicated id gets its own row. For example, ids 5, 5, 7, null, null give shared {5} and
// nullIds 2, while 7 is left out.
KeylessIds readKeylessIds(db::Connection& tablet) {
    const db::Rows rows =
        db::query(tablet, std::string("select id, count(*) as N from mesa where ") + kPendingRow +
                              " group by id having count(*) > 1 or id is null");
    KeylessIds ids;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows.at(i, "id").isNull())
            ids.nullIds = static_cast<size_t>(rows.at(i, "N").asInteger());
        else
            ids.shared.push_back(rows.at(i, "id").asInteger());
    }
    // Sorted so that KeylessIds::has can binary_search.
    std::sort(ids.shared.begin(), ids.shared.end());
    return ids;
}

// The full rows behind readKeylessIds' counts: rows with a null id, or whose id occurs more than
// once among kPendingRow rows. Ordering by id and mesa puts rows that share an id next to each
// other.
std::vector<OrderRow> readKeylessRows(db::Connection& tablet) {
    return orderRows(db::query(tablet, std::string("select * from mesa where ") + kPendingRow +
                                           " and (id is null or id in (select id from mesa where " +
                                           kPendingRow +
                                           " group by id having count(*) > 1)) order by id, mesa"));
}

// Rows that share or lack an id cannot be told apart by key, so the delete matches every value. A
// null column is coalesced to '' or 0 and then matches an empty text or zero. "rows 1" removes
// only one of several identical rows per statement.
db::Statement removeRowWithValues(const OrderRow& row) {
    db::Statement st;
    st.text = std::string("delete from mesa where ") + (row.idMissing ? "id is null" : "id = ?") +
              " and coalesce(mesa, '') = ? and coalesce(imp, '') = ? and coalesce(COZINHA, '') = ? and "
              "coalesce(vend, '') = ? and coalesce(Codigo, '') = ? and coalesce(Nomep, '') = ? and "
              "coalesce(Texto, '') = ? and coalesce(Valor, 0) = ? and coalesce(Quant, 0) = ? rows 1";
    // The id param is added only when the text holds "id = ?", keeping params aligned: id, mesa,
    // imp, cozinha, vend, codigo, nomep, texto, valor, quant.
    if (!row.idMissing) st.params.push_back(db::intParam(row.id));
    for (const std::string* text : {&row.mesa, &row.imp, &row.cozinha})
        st.params.push_back(db::textParam(*text));
    st.params.push_back(db::textParam(row.vend.asString()));
    for (const std::string* text : {&row.codigo, &row.nomep, &row.texto})
        st.params.push_back(db::textParam(*text));
    st.params.push_back(db::doubleParam(row.valor));
    st.params.push_back(db::doubleParam(row.quant));
    return st;
}

// The id and mesa of each COZINHA '9' row not marked EXCLUIR. A null id reads as 0 with its
// missing flag set.
std::vector<PendingOrderRow> readPendingOrderRows(db::Connection& tablet) {
    const db::Rows rows = db::query(
        tablet, "select id, mesa from mesa where COZINHA = '9' and (mesa is null or mesa <> 'EXCLUIR')");
    std::vector<PendingOrderRow> out;
    for (size_t i = 0; i < rows.size(); ++i) {
        const bool missing = rows.at(i, "id").isNull();
        out.push_back({missing ? 0 : rows.at(i, "id").asInteger(), missing, rows.at(i, "mesa").asString()});
    }
    return out;
}

// Runs orderBatch's text on the connection; the overload below runs the same text inside a
// transaction.
std::vector<OrderRow> readOrderBatch(db::Connection& tablet, const std::string& table, int slot,
                                     const std::string& waiter) {
    return orderRows(db::query(tablet, orderBatch(table, slot, waiter)));
}

std::vector<OrderRow> readOrderBatch(db::Transaction& tx, const std::string& table, int slot,
                                     const std::string& waiter) {
    return orderRows(tx.query(orderBatch(table, slot, waiter)));
}

// The row with that id unless it is marked EXCLUIR. If several rows share the id, only the first
// one read is returned.
std::optional<OrderRow> readTabletRow(db::Connection& tablet, int32_t tabletRowId) {
    auto rows = orderRows(db::query(tablet, tabletRow(tabletRowId)));
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

// Ids go 1000 to a query, each group with its own "(?, ...)" list. For example, 2500 ids take
// three queries of 1000, 1000 and 500. A row is dropped when its id equals the last row kept, so
// ordering by id keeps one row per id.
std::vector<OrderRow> readTabletRows(db::Connection& tablet, const std::vector<int32_t>& tabletRowIds) {
    constexpr size_t kGroup = 1000;
    std::vector<OrderRow> out;
    for (size_t at = 0; at < tabletRowIds.size(); at += kGroup) {
        // The group holds ids from at up to min(size, at + 1000), so the last group may be
        // shorter.
        const std::vector<int32_t> group(
            tabletRowIds.begin() + static_cast<std::ptrdiff_t>(at),
            tabletRowIds.begin() + static_cast<std::ptrdiff_t>(std::min(tabletRowIds.size(), at + kGroup)));
        db::Statement st;
        st.text = "select * from mesa where id in " + idList(group, st.params) +
                  " and (mesa is null or mesa <> 'EXCLUIR') order by id";
        for (OrderRow& row : orderRows(db::query(tablet, st)))
            if (out.empty() || out.back().id != row.id) out.push_back(std::move(row));
    }
    return out;
}

// The mesa column of each row that kOpenTables returns from main, in result order.
std::vector<std::string> readOpenTables(db::Connection& main) {
    const db::Rows rows = db::query(main, kOpenTables);
    std::vector<std::string> out;
    out.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) out.push_back(rows.at(i, "mesa").asString());
    return out;
}

// Reads the system tables. The table name is upper-cased to match RDB$RELATION_NAME, where
// unquoted names are stored in upper case. trim drops the padding of the CHAR name, and coalesce
// gives 0 where a field has no scale or length. An unknown table yields an empty list.
std::vector<ColumnType> readColumnTypes(db::Connection& c, const std::string& table) {
    db::Statement st{
        "select trim(rf.RDB$FIELD_NAME) as NAME, f.RDB$FIELD_TYPE as TYPE, coalesce(f.RDB$FIELD_SCALE, 0) as "
        "SCALE, coalesce(f.RDB$FIELD_LENGTH, 0) as LEN, coalesce(f.RDB$CHARACTER_LENGTH, 0) as CHARS from "
        "RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE where "
        "rf.RDB$RELATION_NAME = ?",
        {db::textParam(text::upperAscii(table))}};
    const db::Rows rows = db::query(c, st);
    std::vector<ColumnType> out;
    for (size_t i = 0; i < rows.size(); ++i)
        out.push_back({rows.at(i, "NAME").asString(), rows.at(i, "TYPE").asInteger(),
                       rows.at(i, "SCALE").asInteger(), rows.at(i, "LEN").asInteger(),
                       rows.at(i, "CHARS").asInteger()});
    return out;
}

// The CODIGO of each GUSTEL_LISTAS entry of kind 'T', in code order.
std::vector<std::string> readKeptTables(db::Connection& tablet) {
    const db::Rows rows =
        db::query(tablet, "select CODIGO from GUSTEL_LISTAS where KIND = 'T' order by CODIGO");
    std::vector<std::string> out;
    for (size_t i = 0; i < rows.size(); ++i) out.push_back(rows.at(i, "CODIGO").asString());
    return out;
}

// The code and name of each GUSTEL_LISTAS entry of kind 'W', ordered by code and then by name.
std::vector<Waiter> readKeptWaiters(db::Connection& tablet) {
    const db::Rows rows =
        db::query(tablet, "select CODIGO, NOME from GUSTEL_LISTAS where KIND = 'W' order by CODIGO, NOME");
    std::vector<Waiter> out;
    for (size_t i = 0; i < rows.size(); ++i)
        out.push_back({rows.at(i, "CODIGO").asString(), rows.at(i, "NOME").asString()});
    return out;
}

// coalesce(NOME, '') lets an entry stored with a null name match an empty nome. The values are
// typed through keptListsTable's text().
db::Statement keptListRemove(char kind, const std::string& codigo, const std::string& nome) {
    const db::TableDefinition& t = keptListsTable();
    return {"delete from GUSTEL_LISTAS where KIND = ? and CODIGO = ? and coalesce(NOME, '') = ?",
            {t.text("KIND", std::string(1, kind)), t.text("CODIGO", codigo), t.text("NOME", nome)}};
}

// The insert is built from keptListsTable's definition, with its KIND, CODIGO and NOME columns.
db::Statement keptListAdd(char kind, const std::string& codigo, const std::string& nome) {
    return db::Insert(keptListsTable())
        .text("KIND", std::string(1, kind))
        .text("CODIGO", codigo)
        .text("NOME", nome)
        .statement();
}

// Code and name of each row that kWaiters returns from main.
std::vector<Waiter> readWaiters(db::Connection& main) {
    const db::Rows rows = db::query(main, kWaiters);
    std::vector<Waiter> out;
    out.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        out.push_back({rows.at(i, "codigo").asString(), rows.at(i, "Nome").asString()});
    return out;
}

// Reads "teste" from the first row, so kNewItemId must return at least one row. The transaction
// overload reads through queryRepeated instead.
int32_t drawNewItemId(db::Connection& main) {
    const db::Rows rows = db::query(main, kNewItemId);
    return rows.at(0, "teste").asInteger();
}
int32_t drawNewItemId(db::Transaction& tx) {
    const db::Rows rows = tx.queryRepeated(kNewItemId);
    return rows.at(0, "teste").asInteger();
}

// Whether main's mesa has a row with this id.
bool mainItemPresent(db::Connection& main, int32_t mainId) {
    return !db::query(main, mainItem(mainId)).empty();
}

// A null id reads as 0 with its flag set, and Quant is kept as text.
std::vector<BillRequest> readBillRequests(db::Connection& tablet) {
    const db::Rows rows = db::query(tablet, kBillRequests);
    std::vector<BillRequest> out;
    for (size_t i = 0; i < rows.size(); ++i)
        out.push_back({rows.at(i, "id").isNull() ? 0 : rows.at(i, "id").asInteger(),
                       rows.at(i, "id").isNull(), rows.at(i, "Mesa").asString(),
                       rows.at(i, "Quant").asString()});
    return out;
}

// The first Cabmesa row for the table, or nullopt when there is none.
std::optional<OpenTable> readOpenTable(db::Connection& main, const std::string& table) {
    const db::Rows rows = db::query(main, openTable(table));
    if (rows.empty()) return std::nullopt;
    return OpenTable{rows.at(0, "vendedor").asString(), rows.at(0, "Hora").asString(),
                     rows.at(0, "Delivery").asFloat(), rows.at(0, "Valor").asFloat()};
}

// Code, name, value and quantity of each mesa row on main for the table.
std::vector<TableItem> readTableItems(db::Connection& main, const std::string& table) {
    const db::Rows rows = db::query(main, tableItems(table));
    std::vector<TableItem> out;
    for (size_t i = 0; i < rows.size(); ++i)
        out.push_back({rows.at(i, "CODIGO").asString(), rows.at(i, "Nomep").asString(),
                       rows.at(i, "Valor").asFloat(), rows.at(i, "Quant").asFloat()});
    return out;
}

// The Nome of the first vendedor row with this code, or nullopt.
std::optional<std::string> readWaiterName(db::Connection& main, const std::string& code) {
    const db::Rows rows = db::query(main, waiter(code));
    if (rows.empty()) return std::nullopt;
    return rows.at(0, "Nome").asString();
}

// The slot becomes the single character '0' + slot, so slot 2 gives "2"; only 0 to 9 give a digit.
// inOrderBatch tests the same imp and vend conditions on a row already read.
std::string orderBatch(const std::string& table, int slot, const std::string& waiter) {
    const std::string slotText(1, static_cast<char>('0' + slot));
    return "select * from mesa where mesa = " + q(table) + " and imp = " + q(slotText) +
           " and COZINHA = " + q("9") + " and vend = " + q(waiter) + " order by mesa ";
}

// At most `most` rows of the table with COZINHA '9'. For example, most 50 gives "select first 50
// *".
std::string tableOrders(const std::string& table, size_t most) {
    return "select first " + std::to_string(most) + " * from mesa where mesa = " + q(table) +
           " and COZINHA = " + q("9") + " order by mesa ";
}

// tableOrders' rows, read inside the transaction as OrderRows.
std::vector<OrderRow> readTableOrders(db::Transaction& tx, const std::string& table, size_t most) {
    return orderRows(tx.query(tableOrders(table, most)));
}

namespace {
// Texts as the tablet database compares them: trailing blanks do not count.
bool sameStored(std::string_view stored, std::string_view wanted) {
    // Strips trailing spaces only; an all-blank text becomes empty. For example, "3  " and "3"
    // compare equal.
    const auto unpadded = [](std::string_view v) {
        const size_t end = v.find_last_not_of(' ');
        return end == std::string_view::npos ? std::string_view() : v.substr(0, end + 1);
    };
    return unpadded(stored) == unpadded(wanted);
}
}  // namespace

// Checks imp and vend only, not mesa or COZINHA. A null imp or vend never matches, as with "="
// against null in SQL.
bool inOrderBatch(const OrderRow& row, int slot, const std::string& waiter) {
    const std::string slotText(1, static_cast<char>('0' + slot));
    return !row.impNull && sameStored(row.imp, slotText) && !row.vend.isNull() &&
           sameStored(row.vend.asString(), waiter);
}

// Marking mesa 'EXCLUIR' makes the row drop out of every read here that filters on mesa <>
// 'EXCLUIR'.
std::string markRelayed(int32_t tabletRowId, const RegionalSettings& regional) {
    return "update  mesa set mesa = 'EXCLUIR' where id = " + q(formatPattern("0", tabletRowId, regional));
}

// Returns the statement as text pieces: the column list, then one value with its separator per
// piece. The new id fills both id and idmesa. valor and quant go through FormatDecimalDot.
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

// The id comes from generator COZINHA2, stepped by 1 when the insert runs. caixa is always '0'.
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

// Deletes every mesa row with this id, formatted with the caller's regional settings.
std::string removeTabletRow(int32_t tabletRowId, const RegionalSettings& regional) {
    return "delete from mesa where id = " + q(formatPattern("0", tabletRowId, regional));
}

// Text builders for the table's Cabmesa row, its mesa rows, a waiter by code, and setting the
// table's STATUS to '1'.
std::string openTable(const std::string& table) { return "select * from Cabmesa where mesa = " + q(table); }
std::string tableItems(const std::string& table) { return "select * from mesa where mesa = " + q(table); }
std::string waiter(const std::string& code) { return "select * from vendedor where codigo = " + q(code); }
std::string markTableBilled(const std::string& table) {
    return "Update CabMesa set STATUS = '1' where mesa = " + q(table);
}

// Each entry is a table name with its CREATE TABLE lines. The static list is built once, on first
// call.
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

// Any returned row means the relation has fields; tableExists relies on this.
std::string tableColumns(const std::string& table) {
    return "select * from rdb$relation_fields  where RDB$RELATION_FIELDS.rdb$relation_name = " + q(table);
}
bool tableExists(db::Connection& c, const std::string& table) {
    return !db::query(c, tableColumns(table)).empty();
}
// Names are compared as given, with no upper-casing, unlike readColumnTypes.
bool columnExists(db::Connection& c, const std::string& table, const std::string& column) {
    return !db::query(
                c,
                "select 1 as x from rdb$relation_fields where rdb$relation_name = ? and rdb$field_name = ?",
                {db::textParam(table), db::textParam(column)})
                .empty();
}
// True only when some index on MESA has this column as its first segment (position 0). An index
// where the column comes later does not count.
bool tabletColumnIndexed(db::Connection& tablet, const std::string& column) {
    return !db::query(tablet,
                      "select 1 as x from rdb$indices i join rdb$index_segments s on s.rdb$index_name = "
                      "i.rdb$index_name where i.rdb$relation_name = 'MESA' and s.rdb$field_name = ? and "
                      "s.rdb$field_position = 0",
                      {db::textParam(column)})
                .empty();
}
// These flag tables name a column after the table itself, so the value is read from the column
// named table.
std::string readFlag(const std::string& table) { return "select * from " + table; }
// The first row's value, or nullopt when the table has no row.
std::optional<std::string> readFlagValue(db::Connection& tablet, const std::string& table) {
    const db::Rows rows = db::query(tablet, readFlag(table));
    if (rows.empty()) return std::nullopt;
    return rows.at(0, table).asString();
}
// Inserts a row whose single column is named after the table.
std::string insertFlag(const std::string& table, const std::string& value) {
    return "insert into " + table + " (" + table + ") values (" + q(value) + ")";
}
// ROWS 1 changes only one row, even if the table holds more.
std::string updateFlag(const std::string& table, const std::string& value) {
    return "update " + table + " set " + table + " = " + q(value) + " ROWS 1";
}

// Selects the trigger's name from RDB$TRIGGERS, with the name passed through q.
std::string triggerNamed(const std::string& trigger) {
    return "select RDB$TRIGGER_NAME from RDB$TRIGGERS where RDB$TRIGGER_NAME = " + q(trigger);
}

// True when triggerNamed finds a row.
bool triggerExists(db::Connection& c, const std::string& trigger) {
    return !db::query(c, triggerNamed(trigger)).empty();
}

// After each insert into mesa with COZINHA '9' or '7', the trigger posts the event named
// kOrderEvent. The lines are built once, as a static.
const std::vector<std::string>& orderEventTriggerCreate() {
    static const std::vector<std::string> lines = {
        std::string("CREATE TRIGGER ") + kOrderEventTrigger + " FOR mesa",
        "ACTIVE AFTER INSERT POSITION 0",
        "AS",
        "BEGIN",
        "  IF (NEW.COZINHA IN ('9', '7')) THEN",
        std::string("    POST_EVENT '") + kOrderEvent + "';",
        "END",
    };
    return lines;
}

// MAIN_ID is set only when not null, so a null leaves JournalEntry's default. An empty STATE reads
// as 'S'.
std::vector<JournalEntry> readJournal(db::Connection& tablet) {
    const db::Rows rows = db::query(tablet, kJournalEntries);
    std::vector<JournalEntry> entries;
    for (size_t i = 0; i < rows.size(); ++i) {
        JournalEntry e;
        e.tabletId = rows.at(i, "TABLET_ID").asInteger();
        if (!rows.at(i, "MAIN_ID").isNull()) e.mainId = rows.at(i, "MAIN_ID").asInteger();
        e.state = firstChar(rows.at(i, "STATE").asString(), 'S');
        e.error = rows.at(i, "ERRO").asString();
        e.moment = rows.at(i, "MOMENT").asString();
        e.ageSeconds = rows.at(i, "AGE_S").asInteger();
        entries.push_back(std::move(e));
    }
    return entries;
}

namespace {
// "(?, ?, ...)" for the ids, and their values.
std::string idList(const std::vector<int32_t>& ids, db::Params& params) {
    // One "?" and one param per id, in the same order. For example, ids {4, 9} give "(?, ?)" with
    // params 4, 9.
    std::string list = "(";
    for (size_t i = 0; i < ids.size(); ++i) {
        list += i ? ", ?" : "?";
        params.push_back(db::intParam(ids[i]));
    }
    return list + ")";
}
}  // namespace

// Adds a 'B' entry for each distinct mesa id in the list. distinct is needed because mesa may hold
// an id more than once, and ids absent from mesa get no entry.
db::Statement journalBeingSent(const std::vector<int32_t>& tabletRowIds) {
    db::Statement st;
    st.text = "insert into GUSTEL_JOURNAL (TABLET_ID, STATE) select distinct id, 'B' from mesa where id in " +
              idList(tabletRowIds, st.params);
    return st;
}

namespace {
// The claim of the rows whose ids the list names.
std::string claimInsert(const std::string& list) {
    // Claims each listed id still pending (COZINHA '9', not EXCLUIR) that has no journal entry in
    // any state, recording the claiming attachment as OWNER. A race with another connection for
    // the same id can surface as one of the errors isWriteConflict accepts.
    return "insert into GUSTEL_JOURNAL (TABLET_ID, STATE, OWNER) select distinct m.id, 'B', "
           "current_connection "
           "from mesa m where m.id in " +
           list +
           " and m.COZINHA = '9' and (m.mesa is null or m.mesa <> 'EXCLUIR') and not exists (select 1 from "
           "GUSTEL_JOURNAL j where j.TABLET_ID = m.id)";
}
}  // namespace

// The claim of the listed ids, as a single insert.
db::Statement journalClaim(const std::vector<int32_t>& tabletRowIds) {
    db::Statement st;
    st.text = claimInsert(idList(tabletRowIds, st.params));
    return st;
}

// An execute block is used so the insert's ROW_COUNT can be returned as N, the number claimed. For
// example, ids {4, 9} give inputs "P0 INTEGER = ?, P1 INTEGER = ?" and the list "(:P0, :P1)".
db::Statement journalClaimCounted(const std::vector<int32_t>& tabletRowIds) {
    db::Statement st;
    std::string inputs, list;
    for (size_t i = 0; i < tabletRowIds.size(); ++i) {
        const std::string name = "P" + std::to_string(i);
        inputs += (i ? ", " : "") + name + " INTEGER = ?";
        list += (i ? ", :" : ":") + name;
        st.params.push_back(db::intParam(tabletRowIds[i]));
    }
    st.text = "execute block (" + inputs + ") returns (N INTEGER) as begin " + claimInsert("(" + list + ")") +
              "; N = ROW_COUNT; suspend; end";
    return st;
}

// Which listed ids this attachment holds in state 'B', sorted. OWNER = current_connection ties
// each claim to the attachment that made it.
db::Statement journalClaimed(const std::vector<int32_t>& tabletRowIds) {
    db::Statement st;
    st.text =
        "select TABLET_ID from GUSTEL_JOURNAL where STATE = 'B' and OWNER = current_connection and "
        "TABLET_ID in " +
        idList(tabletRowIds, st.params) + " order by TABLET_ID";
    return st;
}

// The TABLET_ID of each row, in result order, as journalClaimed and journalHeld return them.
std::vector<int32_t> readIds(const db::Rows& rows) {
    std::vector<int32_t> ids;
    for (size_t i = 0; i < rows.size(); ++i) ids.push_back(rows.at(i, "TABLET_ID").asInteger());
    return ids;
}

namespace {
// "((j.TABLET_ID = ? and j.MAIN_ID = ?) or ...) and still 'S', the row
// still pending".
std::string heldItems(const std::vector<RowItem>& items, db::Params& params) {
    // Each item matches both its tablet id and its main id, adding two params in that order. For
    // example, two items give params t0, m0, t1, m1.
    std::string where = "(";
    for (size_t i = 0; i < items.size(); ++i) {
        where += i ? " or " : "";
        where += "(j.TABLET_ID = ? and j.MAIN_ID = ?)";
        params.push_back(db::intParam(items[i].tabletId));
        params.push_back(db::intParam(items[i].mainId));
    }
    return where +
           ") and j.STATE = 'S' and exists (select 1 from mesa m where m.id = j.TABLET_ID and (m.mesa is "
           "null "
           "or m.mesa <> 'EXCLUIR'))";
}
}  // namespace

// Takes OWNER of the matching 'S' entries whose mesa row still exists and is not EXCLUIR.
// journalHeld reads back the same set.
db::Statement journalHold(const std::vector<RowItem>& items) {
    db::Statement st;
    st.text = "update GUSTEL_JOURNAL j set j.OWNER = current_connection where " + heldItems(items, st.params);
    return st;
}

// The tablet ids of entries meeting heldItems' conditions, sorted.
db::Statement journalHeld(const std::vector<RowItem>& items) {
    db::Statement st;
    st.text = "select j.TABLET_ID from GUSTEL_JOURNAL j where " + heldItems(items, st.params) +
              " order by j.TABLET_ID";
    return st;
}

// The last case is found by searching the error's message text, so it depends on the server's
// wording.
bool isWriteConflict(const db::DatabaseError& e) {
    // 40001: update conflict, deadlock; 23000: the key inserted by the other;
    // a record the other removed while this statement waited for it.
    return e.sqlState() == "40001" || e.sqlState() == "23000" ||
           std::string(e.what()).find("cannot update erased record") != std::string::npos;
}

// Only 'B' entries become 'P'; entries in any other state are left as they are.
db::Statement journalPrinted(const std::vector<int32_t>& tabletRowIds) {
    db::Statement st;
    st.text = "update GUSTEL_JOURNAL set STATE = 'P' where STATE = 'B' and TABLET_ID in " +
              idList(tabletRowIds, st.params);
    return st;
}

// Updates the entry for this tablet id whatever its state, or inserts one, leaving it 'S' with the
// main id.
db::Statement journalRecord(int32_t tabletRowId, int32_t mainId) {
    return {
        "update or insert into GUSTEL_JOURNAL (TABLET_ID, MAIN_ID, STATE) values (?, ?, 'S') matching "
        "(TABLET_ID)",
        {db::intParam(tabletRowId), db::intParam(mainId)}};
}

// Pairs run to the shorter list. A listed id with no paired main id gets a null MAIN_ID, since a
// case with no matching when and no else gives null. For example, {4, 9} with {100, 101} bind 4,
// 100, 9, 101, then 4, 9 for the in list.
db::Statement journalRecordEntries(const std::vector<int32_t>& tabletRowIds,
                                   const std::vector<int32_t>& mainIds) {
    db::Statement st;
    st.text = "update GUSTEL_JOURNAL set STATE = 'S', MAIN_ID = case TABLET_ID";
    for (size_t i = 0; i < tabletRowIds.size() && i < mainIds.size(); ++i) {
        st.text += " when ? then ?";
        st.params.push_back(db::intParam(tabletRowIds[i]));
        st.params.push_back(db::intParam(mainIds[i]));
    }
    st.text += " end where TABLET_ID in " + idList(tabletRowIds, st.params);
    return st;
}

// A printed row is set aside as 'Y' and an unprinted one as 'X'. MAIN_ID is cleared, and the error
// and the time are kept.
db::Statement journalSetAside(int32_t tabletRowId, const std::string& error, bool printed) {
    return {std::string(
                "update or insert into GUSTEL_JOURNAL (TABLET_ID, MAIN_ID, STATE, ERRO, MOMENT) values (?, "
                "null, ") +
                (printed ? "'Y'" : "'X'") + ", ?, CURRENT_TIMESTAMP) matching (TABLET_ID)",
            {db::intParam(tabletRowId), journalTable().text("ERRO", error)}};
}

// 'Y' returns to 'P' with its error cleared. An 'X' entry is deleted, which lets claimInsert,
// skipping ids with any entry, claim the row again. Only the statement for the entry's current
// state changes anything.
std::vector<db::Statement> journalRetry(int32_t tabletRowId) {
    return {{"update GUSTEL_JOURNAL set STATE = 'P', ERRO = null where TABLET_ID = ? and STATE = 'Y'",
             {db::intParam(tabletRowId)}},
            {"delete from GUSTEL_JOURNAL where TABLET_ID = ? and STATE = 'X'", {db::intParam(tabletRowId)}}};
}

// Deletes the id's entry whatever its state.
db::Statement journalForget(int32_t tabletRowId) {
    return {"delete from GUSTEL_JOURNAL where TABLET_ID = ?", {db::intParam(tabletRowId)}};
}

// The same delete for a list of ids, bound through idList.
db::Statement journalForget(const std::vector<int32_t>& tabletRowIds) {
    db::Statement st;
    st.text = "delete from GUSTEL_JOURNAL where TABLET_ID in " + idList(tabletRowIds, st.params);
    return st;
}

// The id is written into the text through whole instead of being bound as a param.
std::string tabletRow(int32_t tabletRowId) {
    return "select * from mesa where id = " + whole(tabletRowId) + " and (mesa is null or mesa <> 'EXCLUIR')";
}
// Selects the mesa id that matches mainId, written through whole.
std::string mainItem(int32_t mainId) { return "select id from mesa where id = " + whole(mainId); }

namespace {
// The insert of a ticket record: its id drawn from the sequence, its sending
// time the server's when it went out.
db::Insert ticketRecord(const TicketInsert& t) {
    // ID is taken from GUSTEL_TICKET_SEQ, and SENT_AT is set only for state 'S'. TAMANHO stores
    // the text's size in bytes. recordAndClaim reuses this insert, so a column added here also
    // enters its block.
    db::Insert insert(ticketsTable());
    insert.expression("ID", "NEXT VALUE FOR GUSTEL_TICKET_SEQ")
        .text("KIND", std::string(1, t.kind))
        .text("MESA", t.table)
        .text("GARCOM", t.waiter)
        .integer("SLOT", t.slot)
        .integer("SENDING", t.sending)
        .text("DESTINO", t.destination)
        .text("TEXTO", t.text)
        .text("ITEM_LINES", t.itemLines)
        .integer("FONTE", t.fontSize)
        .text("MONITOR", t.monitor)
        .integer("ID_MESA", t.lastItemId)
        .text("STATE", std::string(1, t.state))
        .integer("ATTEMPTS", t.attempts)
        .text("ERRO", t.error)
        .text("NOTA", t.note)
        .integer("ORIGINAL", t.original)
        .integer("TAMANHO", static_cast<int64_t>(t.text.size()))
        .expression("SENT_AT", t.state == 'S' ? "CURRENT_TIMESTAMP" : "null");
    return insert;
}
}  // namespace

// The ticket insert as one statement.
db::Statement ticketInsert(const TicketInsert& t) { return ticketRecord(t).statement(); }

// Builds one execute block that inserts the tickets, marks printed ids 'P' and claims the claim
// ids. Each ticket's new ID is returned as I0, I1, ... and the number claimed as N. Returns
// nullopt over the limits or when there is nothing to send.
std::optional<db::Statement> recordAndClaim(const std::vector<TicketInsert>& tickets,
                                            const std::vector<int32_t>& printed,
                                            const std::vector<int32_t>& claim) {
    // Well within what one message of the server holds.
    constexpr size_t kMostTickets = 8, kMostIds = 200, kMostBytes = 32000;
    // For example, 9 tickets or 201 ids give nullopt before any text is built.
    if (tickets.size() > kMostTickets || printed.size() > kMostIds || claim.size() > kMostIds)
        return std::nullopt;
    db::Statement st;
    std::string inputs, outputs, body;
    size_t bytes = 0;
    // Each input adds its text size plus 8 to the byte estimate; a 100-byte text counts 108.
    const auto input = [&](const std::string& name, const char* type, db::Param value) {
        bytes += value.text.size() + 8;
        inputs += (inputs.empty() ? "" : ", ") + name + " " + type + " = ?";
        st.params.push_back(std::move(value));
    };
    for (size_t k = 0; k < tickets.size(); ++k) {
        // The insert's values become the block's input parameters, of their
        // columns' types, each named in the insert in place of its "?".
        const db::Insert insert = ticketRecord(tickets[k]);
        // For example, ticket 1's fourth value is named "T1_3".
        const auto name = [k](size_t n) { return "T" + std::to_string(k) + "_" + std::to_string(n); };
        const std::vector<std::string> types = insert.paramTypes();
        for (size_t n = 0; n < types.size(); ++n) input(name(n), types[n].c_str(), insert.params()[n]);
        const std::string id = "I" + std::to_string(k);
        outputs += id + " INTEGER, ";
        // Each "?" of the insert becomes its named input, and "returning ID into :I<k>" fills that
        // ticket's output.
        body += insert.textWith([&name](size_t n) { return ":" + name(n); }) + " returning ID into :" + id + "; ";
    }
    // Shadows the file's idList, naming inputs instead of "?". For example, prefix "Q" with two
    // ids gives "(:Q0, :Q1)".
    const auto idList = [&](const char* prefix, const std::vector<int32_t>& ids) {
        std::string list;
        for (size_t i = 0; i < ids.size(); ++i) {
            const std::string name = prefix + std::to_string(i);
            input(name, "INTEGER", db::intParam(ids[i]));
            list += (i ? ", :" : ":") + name;
        }
        return "(" + list + ")";
    };
    // Only 'B' entries of the printed ids become 'P', as in journalPrinted.
    if (!printed.empty())
        body += "update GUSTEL_JOURNAL set STATE = 'P' where STATE = 'B' and TABLET_ID in " +
                idList("Q", printed) + "; ";
    // N always gets a value: ROW_COUNT after the claim, or 0 with nothing to claim.
    if (!claim.empty())
        body += claimInsert(idList("P", claim)) + "; N = ROW_COUNT; ";
    else
        body += "N = 0; ";
    // The byte total is known only after every input is added. Empty inputs mean no tickets and no
    // ids.
    if (bytes > kMostBytes || inputs.empty()) return std::nullopt;
    // For example, one ticket and no ids give "execute block (T0_0 ... = ?, ...) returns (I0
    // INTEGER, N INTEGER) as begin insert ... returning ID into :I0; N = 0; suspend; end".
    st.text =
        "execute block (" + inputs + ") returns (" + outputs + "N INTEGER) as begin " + body + "suspend; end";
    return st;
}

// "returning ID" makes the new ticket's ID the first value execReturning gives back.
int32_t insertTicket(db::Transaction& tx, const TicketInsert& t) {
    db::Statement st = ticketInsert(t);
    st.text += " returning ID";
    return static_cast<int32_t>(tx.execReturning(st, 1).at(0));
}

namespace {

// Columns of every ticket read; the text columns below are added only for full reads.
constexpr const char* kTicketListColumns =
    "ID, MOMENT, KIND, MESA, GARCOM, SLOT, SENDING, DESTINO, STATE, ATTEMPTS, ERRO, NOTA, ORIGINAL";
constexpr const char* kTicketTextColumns = ", TEXTO, ITEM_LINES, FONTE, MONITOR, ID_MESA, TAMANHO";

// With withText false, the text fields keep StoredTicket's defaults. A null TAMANHO falls back to
// the text's own size.
std::vector<StoredTicket> storedTickets(const db::Rows& rows, bool withText) {
    std::vector<StoredTicket> out;
    for (size_t i = 0; i < rows.size(); ++i) {
        StoredTicket r;
        r.id = rows.at(i, "ID").asInteger();
        r.moment = rows.at(i, "MOMENT").asTm();
        r.kind = firstChar(rows.at(i, "KIND").asString(), 'K');
        r.table = rows.at(i, "MESA").asString();
        r.waiter = rows.at(i, "GARCOM").asString();
        r.slot = rows.at(i, "SLOT").asInteger();
        r.sending = rows.at(i, "SENDING").asInteger();
        r.destination = rows.at(i, "DESTINO").asString();
        r.state = firstChar(rows.at(i, "STATE").asString(), 'S');
        r.attempts = rows.at(i, "ATTEMPTS").asInteger();
        r.error = rows.at(i, "ERRO").asString();
        r.note = rows.at(i, "NOTA").asString();
        r.original = rows.at(i, "ORIGINAL").asInteger();
        if (withText) {
            r.text = rows.at(i, "TEXTO").asString();
            r.itemLines = rows.at(i, "ITEM_LINES").asString();
            r.fontSize = rows.at(i, "FONTE").asInteger();
            r.monitor = rows.at(i, "MONITOR").asString();
            r.lastItemId = rows.at(i, "ID_MESA").asInteger();
            // Records written before the length was kept count as whole.
            const db::Field& length = rows.at(i, "TAMANHO");
            r.textLength = length.isNull() ? static_cast<int64_t>(r.text.size()) : length.asInteger();
        }
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace

// The newest `limit` tickets, without their text.
std::vector<StoredTicket> readRecentTickets(db::Connection& tablet, int limit) {
    return storedTickets(db::query(tablet,
                                   std::string("select first (?) ") + kTicketListColumns +
                                       " from GUSTEL_TICKETS order by ID desc",
                                   {db::intParam(limit)}),
                         false);
}

// The full ticket with this ID, or nullopt.
std::optional<StoredTicket> readTicket(db::Connection& tablet, int32_t id) {
    auto rows = storedTickets(db::query(tablet,
                                        std::string("select ") + kTicketListColumns + kTicketTextColumns +
                                            " from GUSTEL_TICKETS where ID = ?",
                                        {db::intParam(id)}),
                              true);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

// Tickets in state 'W', oldest first, with their age in seconds. storedTickets keeps one entry per
// row in order, so index i reads the same row's AGE_S.
std::vector<StoredTicket> readWaitingTickets(db::Connection& tablet) {
    const db::Rows rows = db::query(tablet, std::string("select ") + kTicketListColumns + kTicketTextColumns +
                                                ", datediff(second from MOMENT to current_timestamp) as AGE_S"
                                                " from GUSTEL_TICKETS where STATE = 'W' order by ID");
    std::vector<StoredTicket> out = storedTickets(rows, true);
    for (size_t i = 0; i < out.size(); ++i) out[i].ageSeconds = rows.at(i, "AGE_S").asInteger();
    return out;
}

// Changes the ticket only while it is still 'W'; a ticket whose state has moved on is left alone.
db::Statement failWaitingTicket(int32_t id) {
    return {"update GUSTEL_TICKETS set STATE = 'F' where ID = ? and STATE = 'W'", {db::intParam(id)}};
}

// ATTEMPTS counts up, with a null read as 0. A sent ticket becomes 'S' with SENT_AT stamped;
// otherwise STATE = STATE keeps the state. Destination, error and note are overwritten either way.
db::Statement ticketAttempt(int32_t id, bool sent, const std::string& destination, const std::string& error,
                            const std::string& note) {
    return {std::string("update GUSTEL_TICKETS set ATTEMPTS = coalesce(ATTEMPTS, 0) + 1, STATE = ") +
                (sent ? "'S', SENT_AT = CURRENT_TIMESTAMP" : "STATE") +
                ", DESTINO = ?, ERRO = ?, NOTA = ? where ID = ?",
            {ticketsTable().text("DESTINO", destination), ticketsTable().text("ERRO", error),
             ticketsTable().text("NOTA", note), db::intParam(id)}};
}

// Sets STATE to the single character given, whatever it was.
db::Statement ticketState(int32_t id, char state) {
    return {"update GUSTEL_TICKETS set STATE = ? where ID = ?",
            {db::textParam(std::string(1, state)), db::intParam(id)}};
}

// days is negated. For example, days 30 gives dateadd(-30 day) and deletes 'S', 'D' and 'F'
// tickets older than 30 days; 'W' tickets are kept.
db::Statement purgeTickets(int days) {
    return {
        "delete from GUSTEL_TICKETS where STATE in ('S', 'D', 'F') and MOMENT < dateadd(? day to "
        "current_timestamp)",
        {db::intParam(-days)}};
}

// A state with no tickets returns no row and leaves its count as TicketCounts starts it.
TicketCounts readTicketCounts(db::Connection& tablet) {
    const db::Rows rows = db::query(
        tablet, "select STATE, count(*) as N from GUSTEL_TICKETS where STATE in ('W', 'F') group by STATE");
    TicketCounts counts;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto n = static_cast<size_t>(rows.at(i, "N").asInteger());
        const std::string state = rows.at(i, "STATE").asString();
        if (state == "W") counts.waiting = n;
        if (state == "F") counts.failed = n;
    }
    return counts;
}

// ---- Kitchen screen ---------------------------------------------------------

namespace {

// storedTickets keeps row order, so index i reads BUMPED_AT from the same row.
std::vector<ScreenTicket> screenTickets(const db::Rows& rows, bool bumped) {
    std::vector<StoredTicket> stored = storedTickets(rows, false);
    std::vector<ScreenTicket> out;
    out.reserve(stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        ScreenTicket t;
        t.ticket = std::move(stored[i]);
        t.bumped = bumped;
        if (bumped) t.bumpedAt = rows.at(i, "BUMPED_AT").asTm();
        out.push_back(std::move(t));
    }
    return out;
}

}  // namespace

// Kitchen tickets ('K') with ORIGINAL 0 or null and SENDING 1, from the last `hours`, not yet
// bumped, oldest first, up to limit. For example, hours 4 gives dateadd(-4 hour).
std::vector<ScreenTicket> readOpenScreenTickets(db::Connection& tablet, int hours, int limit) {
    return screenTickets(
        db::query(tablet,
                  std::string("select first (?) ") + kTicketListColumns +
                      " from GUSTEL_TICKETS t where KIND = 'K' and coalesce(ORIGINAL, 0) = 0 and SENDING = 1 "
                      "and MOMENT >= dateadd(? hour to current_timestamp) and not exists (select 1 from "
                      "GUSTEL_TELA p where p.TICKET_ID = t.ID) order by ID",
                  {db::intParam(limit), db::intParam(-hours)}),
        false);
}

// The most recently bumped first, with ties ordered by ticket id, newest first.
std::vector<ScreenTicket> readBumpedScreenTickets(db::Connection& tablet, int limit) {
    return screenTickets(
        db::query(tablet,
                  "select first (?) p.MOMENT as BUMPED_AT, t.ID, t.MOMENT, t.KIND, t.MESA, t.GARCOM, t.SLOT, "
                  "t.SENDING, t.DESTINO, t.STATE, t.ATTEMPTS, t.ERRO, t.NOTA, t.ORIGINAL from GUSTEL_TELA p "
                  "join GUSTEL_TICKETS t on t.ID = p.TICKET_ID order by p.MOMENT desc, p.TICKET_ID desc",
                  {db::intParam(limit)}),
        true);
}

// Whether a kitchen ticket ('K') with this ID exists.
bool screenTicketExists(db::Connection& tablet, int32_t id) {
    return !db::query(tablet, "select ID from GUSTEL_TICKETS where ID = ? and KIND = 'K'", {db::intParam(id)})
                .empty();
}

// update or insert, so bumping twice only refreshes MOMENT.
db::Statement bumpScreenTicket(int32_t id) {
    return {
        "update or insert into GUSTEL_TELA (TICKET_ID, MOMENT) values (?, CURRENT_TIMESTAMP) matching "
        "(TICKET_ID)",
        {db::intParam(id)}};
}

// Removing the GUSTEL_TELA row puts the ticket back among readOpenScreenTickets' results, if it
// still meets that query's other conditions.
db::Statement recallScreenTicket(int32_t id) {
    return {"delete from GUSTEL_TELA where TICKET_ID = ?", {db::intParam(id)}};
}

// ---- The lease between relays ----------------------------------------------------

db::Statement standbyMark(const std::string& token) {
    // Sets the session variable GUSTEL_STANDBY to the token for this attachment. Other attachments
    // see it through mon$context_variables, which standbyOthers counts.
    return {"select rdb$set_context('USER_SESSION', 'GUSTEL_STANDBY', ?) as N from rdb$database",
            {db::textParam(token)}};
}

// Counts other attachments whose GUSTEL_STANDBY holds a different token.
db::Statement standbyOthers(const std::string& token) {
    return {
        "select count(*) as N from mon$context_variables v where v.mon$variable_name = 'GUSTEL_STANDBY' "
        "and v.mon$attachment_id <> current_connection and v.mon$variable_value <> ?",
        {db::textParam(token)}};
}

// Reads row ID 1. LEFT_MS is negative once UNTIL has passed, and ATTACHED tells whether the
// attachment recorded in the row is still connected.
LeaseHolder readLease(db::Connection& tablet) {
    const db::Rows rows = db::query(
        tablet,
        "select l.TOKEN, l.COMPUTADOR, l.PID, extract(hour from l.SINCE) as SINCE_H, extract(minute from "
        "l.SINCE) as SINCE_M, datediff(millisecond from current_timestamp to l.UNTIL) as LEFT_MS, (select "
        "count(*) from mon$attachments a where a.mon$attachment_id = l.ATTACHMENT) as ATTACHED from "
        "GUSTEL_LEASE l where l.ID = 1");
    LeaseHolder h;
    // With no row or a null token, the LeaseHolder keeps its defaults.
    if (rows.empty() || rows.at(0, "TOKEN").isNull()) return h;
    h.token = rows.at(0, "TOKEN").asString();
    h.computer = rows.at(0, "COMPUTADOR").asString();
    if (!rows.at(0, "PID").isNull()) h.pid = rows.at(0, "PID").asInteger();
    if (!rows.at(0, "SINCE_H").isNull()) h.sinceHour = static_cast<int>(rows.at(0, "SINCE_H").asInteger());
    if (!rows.at(0, "SINCE_M").isNull()) h.sinceMinute = static_cast<int>(rows.at(0, "SINCE_M").asInteger());
    if (!rows.at(0, "LEFT_MS").isNull()) h.leftMs = static_cast<long>(rows.at(0, "LEFT_MS").asInteger());
    h.attached = rows.at(0, "ATTACHED").asInteger() > 0;
    return h;
}

// Updates the row only when no one holds it, the token matches, UNTIL is missing or past, or the
// recorded attachment is gone. SINCE stays when the same token renews an unexpired lease and is
// otherwise reset. Params bind: token, token, computer, pid, seconds, token.
db::Statement leaseTake(const std::string& token, const std::string& computer, int64_t pid, int seconds) {
    return {
        "update GUSTEL_LEASE l set l.SINCE = case when l.TOKEN = ? and l.UNTIL > current_timestamp then "
        "l.SINCE else current_timestamp end, l.TOKEN = ?, l.COMPUTADOR = ?, l.PID = ?, l.ATTACHMENT = "
        "current_connection, l.UNTIL = dateadd(? second to current_timestamp) where l.ID = 1 and (l.TOKEN "
        "is null or l.TOKEN = ? or l.UNTIL is null or l.UNTIL <= current_timestamp or not exists (select 1 "
        "from mon$attachments a where a.mon$attachment_id = l.ATTACHMENT))",
        {db::textParam(token), db::textParam(token), leaseTable().text("COMPUTADOR", computer),
         db::intParam(pid), db::intParam(seconds), db::textParam(token)}};
}

// Renews only while this token holds an unexpired lease; once it has expired, only leaseTake can
// get it back. ATTACHMENT moves to the current connection.
db::Statement leaseRenew(const std::string& token, int seconds) {
    return {
        "update GUSTEL_LEASE set UNTIL = dateadd(? second to current_timestamp), ATTACHMENT = "
        "current_connection where ID = 1 and TOKEN = ? and UNTIL > current_timestamp",
        {db::intParam(seconds), db::textParam(token)}};
}

// With "returning ID", a row comes back only when the renewal matched, which tells the caller
// whether it still holds the lease.
db::Statement leaseRenewReturning(const std::string& token, int seconds) {
    db::Statement st = leaseRenew(token, seconds);
    st.text += " returning ID";
    return st;
}

// N is 1 while this token holds an unexpired lease, otherwise 0.
db::Statement leaseHeld(const std::string& token) {
    return {"select count(*) as N from GUSTEL_LEASE where ID = 1 and TOKEN = ? and UNTIL > current_timestamp",
            {db::textParam(token)}};
}

// Milliseconds until UNTIL, negative once it has passed. There is no row when the token does not
// match.
db::Statement leaseLeft(const std::string& token) {
    return {
        "select datediff(millisecond from current_timestamp to UNTIL) as LEFT_MS from GUSTEL_LEASE where ID "
        "= 1 "
        "and TOKEN = ?",
        {db::textParam(token)}};
}

// Only the holder's token matches. UNTIL set to now ends the lease at once, and the cleared token
// lets leaseTake succeed for anyone.
db::Statement leaseRelease(const std::string& token) {
    return {
        "update GUSTEL_LEASE set TOKEN = null, ATTACHMENT = null, UNTIL = current_timestamp where ID = 1 and "
        "TOKEN = ?",
        {db::textParam(token)}};
}

}  // namespace gustel::sql
