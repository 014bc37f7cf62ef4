#include "data/Statements.h"

#include "data/Firebird.h"
#include "platform/Numbers.h"
#include "platform/Text.h"

namespace gustel::sql {

using db::q;

namespace {
std::string whole(int32_t v) { return formatPattern("0", v, RegionalSettings::fixed()); }
}  // namespace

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

std::string triggerNamed(const std::string& trigger) {
    return "select RDB$TRIGGER_NAME from RDB$TRIGGERS where RDB$TRIGGER_NAME = " + q(trigger);
}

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

const std::vector<std::vector<std::string>>& ticketsCreate() {
    static const std::vector<std::vector<std::string>> statements = {
        {"CREATE TABLE GUSTEL_TICKETS (",
         "ID            INTEGER NOT NULL PRIMARY KEY,",
         "MOMENT        TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL,",
         "KIND          CHAR(1) NOT NULL,",
         "MESA          VARCHAR(20),",
         "GARCOM        VARCHAR(60),",
         "SLOT          INTEGER,",
         "SENDING       INTEGER,",
         "DESTINO       VARCHAR(300),",
         "TEXTO         BLOB SUB_TYPE 0,",
         "ITEM_LINES    VARCHAR(2000),",
         "FONTE         INTEGER,",
         "MONITOR       BLOB SUB_TYPE 0,",
         "ID_MESA       INTEGER,",
         "LINHAS_TABLET VARCHAR(2000),",
         "STATE         CHAR(1) NOT NULL,",
         "ATTEMPTS      INTEGER,",
         "ERRO          VARCHAR(1000),",
         "NOTA          VARCHAR(300),",
         "ORIGINAL      INTEGER,",
         "SENT_AT       TIMESTAMP",
         ")"},
        {"CREATE SEQUENCE GUSTEL_TICKET_SEQ"},
        {"CREATE INDEX GUSTEL_TICKETS_MOMENT ON GUSTEL_TICKETS (MOMENT)"},
        {"CREATE INDEX GUSTEL_TICKETS_STATE ON GUSTEL_TICKETS (STATE)"},
    };
    return statements;
}

std::string ticketInsert(const TicketInsert& t) {
    return "insert into GUSTEL_TICKETS (ID, KIND, MESA, GARCOM, SLOT, SENDING, DESTINO, TEXTO, ITEM_LINES, "
           "FONTE, MONITOR, ID_MESA, LINHAS_TABLET, STATE, ATTEMPTS, ERRO, NOTA, ORIGINAL, SENT_AT) values "
           "(NEXT VALUE FOR GUSTEL_TICKET_SEQ, " +
           q(std::string(1, t.kind)) + ", " + q(text::left(t.table, 20)) + ", " +
           q(text::left(t.waiter, 60)) + ", " + whole(t.slot) + ", " + whole(t.sending) + ", " +
           q(text::left(t.destination, 300)) + ", " + q(text::left(t.text, 32000)) + ", " +
           q(text::left(t.itemLines, 2000)) + ", " + whole(t.fontSize) + ", " +
           q(text::left(t.monitor, 32000)) + ", " + whole(t.lastItemId) + ", " +
           q(text::left(t.tabletRows, 2000)) + ", " + q(std::string(1, t.state)) + ", " + whole(t.attempts) +
           ", " + q(text::left(t.error, 1000)) + ", " + q(text::left(t.note, 300)) + ", " +
           whole(t.original) + ", " + (t.state == 'S' ? "CURRENT_TIMESTAMP" : "null") + ")";
}

std::string recentTickets(int limit) {
    return "select first " + whole(limit) +
           " ID, MOMENT, KIND, MESA, GARCOM, SLOT, SENDING, DESTINO, STATE, ATTEMPTS, ERRO, NOTA, ORIGINAL, "
           "SENT_AT from GUSTEL_TICKETS order by ID desc";
}

std::string ticketById(int32_t id) { return "select * from GUSTEL_TICKETS where ID = " + whole(id); }

std::string expireWaitingTickets(int minutes) {
    return "update GUSTEL_TICKETS set STATE = 'F' where STATE = 'W' and MOMENT < dateadd(" + whole(-minutes) +
           " minute to current_timestamp)";
}

std::string ticketAttempt(int32_t id, bool sent, const std::string& destination, const std::string& error,
                          const std::string& note) {
    return std::string("update GUSTEL_TICKETS set ATTEMPTS = coalesce(ATTEMPTS, 0) + 1, STATE = ") +
           (sent ? "'S', SENT_AT = CURRENT_TIMESTAMP" : "STATE") +
           ", DESTINO = " + q(text::left(destination, 300)) + ", ERRO = " + q(text::left(error, 1000)) +
           ", NOTA = " + q(text::left(note, 300)) + " where ID = " + whole(id);
}

std::string ticketState(int32_t id, char state) {
    return "update GUSTEL_TICKETS set STATE = " + q(std::string(1, state)) + " where ID = " + whole(id);
}

std::string purgeTickets(int days) {
    return "delete from GUSTEL_TICKETS where MOMENT < dateadd(" + whole(-days) + " day to current_timestamp)";
}

}  // namespace gustel::sql
