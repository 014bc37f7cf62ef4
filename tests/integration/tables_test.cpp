// The program's own tables made from their definitions are the tables the
// program has always made: the same columns in the same order with the same
// types, lengths, nulls and defaults, the same keys, indexes and sequence.
// Tables made by an older program get the columns added since.
#include "data/Tables.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestDatabases.h"
#include "data/Firebird.h"
#include "data/Statements.h"

namespace gustel {
namespace {

using test::kPassword;
using test::kUser;

// The tables as the program made them before their definitions, statement
// by statement.
struct MadeBefore {
    // Name that the system-table queries in described() look up, so it must be spelled exactly as
    // in the CREATE TABLE statement.
    const char* table;
    std::vector<std::string> statements;
};
// Paired by position with ensureEach(): entry i is the table that ensureEach()[i] makes. Any
// reordering or addition must be made in both lists, or the first test compares unrelated tables.
const std::vector<MadeBefore>& madeBefore() {
    static const std::vector<MadeBefore> tables = {
        {"GUSTEL_LISTAS",
         {"CREATE TABLE GUSTEL_LISTAS (\r\nKIND   CHAR(1) NOT NULL,\r\nCODIGO VARCHAR(100) NOT NULL,\r\nNOME "
          "  "
          "VARCHAR(100)\r\n)\r\n"}},
        {"GUSTEL_JOURNAL",
         {"CREATE TABLE GUSTEL_JOURNAL (\r\nTABLET_ID INTEGER NOT NULL PRIMARY KEY,\r\nMAIN_ID   INTEGER,\r\n"
          "STATE     CHAR(1) NOT NULL,\r\nERRO      VARCHAR(1000),\r\nMOMENT    TIMESTAMP DEFAULT "
          "CURRENT_TIMESTAMP,\r\nOWNER     BIGINT\r\n)\r\n"}},
        {"GUSTEL_TICKETS",
         {"CREATE TABLE GUSTEL_TICKETS (\r\nID            INTEGER NOT NULL PRIMARY KEY,\r\nMOMENT        "
          "TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL,\r\nKIND          CHAR(1) NOT NULL,\r\nMESA          "
          "VARCHAR(20),\r\nGARCOM        VARCHAR(60),\r\nSLOT          INTEGER,\r\nSENDING       INTEGER,\r\n"
          "DESTINO       VARCHAR(300),\r\nTEXTO         BLOB SUB_TYPE 0,\r\nITEM_LINES    VARCHAR(2000),\r\n"
          "FONTE         INTEGER,\r\nMONITOR       BLOB SUB_TYPE 0,\r\nID_MESA       INTEGER,\r\nSTATE       "
          "  "
          "CHAR(1) NOT NULL,\r\nATTEMPTS      INTEGER,\r\nERRO          VARCHAR(1000),\r\nNOTA          "
          "VARCHAR(300),\r\nORIGINAL      INTEGER,\r\nSENT_AT       TIMESTAMP,\r\nTAMANHO       "
          "INTEGER\r\n)\r\n",
          "CREATE SEQUENCE GUSTEL_TICKET_SEQ\r\n",
          "CREATE INDEX GUSTEL_TICKETS_MOMENT ON GUSTEL_TICKETS (MOMENT)\r\n",
          "CREATE INDEX GUSTEL_TICKETS_STATE ON GUSTEL_TICKETS (STATE)\r\n"}},
        {"GUSTEL_TELA",
         {"CREATE TABLE GUSTEL_TELA (\r\nTICKET_ID     INTEGER NOT NULL PRIMARY KEY,\r\nMOMENT        "
          "TIMESTAMP "
          "DEFAULT CURRENT_TIMESTAMP NOT NULL\r\n)\r\n"}},
        {"GUSTEL_LEASE",
         {"CREATE TABLE GUSTEL_LEASE (\r\nID         INTEGER NOT NULL PRIMARY KEY,\r\nTOKEN      "
          "VARCHAR(120),"
          "\r\nCOMPUTADOR VARCHAR(80),\r\nPID        BIGINT,\r\nATTACHMENT BIGINT,\r\nSINCE      "
          "TIMESTAMP,\r\n"
          "UNTIL      TIMESTAMP\r\n)\r\n"}},
    };
    return tables;
}

// What the server's system tables say of a table: each column (position,
// name, type, sub-type, length, characters, scale, not null, default), its
// constraints with their columns, its own indexes, and the program's
// sequence. The names the server gives (RDB$...) are left out.
std::string described(db::Connection& c, const std::string& table) {
    // Each row becomes its fields joined by "|", and each of the four queries ends with "--\n". A
    // table with no columns therefore yields text that begins with "--\n".
    std::string out;
    const db::Params name = {db::textParam(table)};
    const auto add = [&out](const db::Rows& rows) {
        for (size_t i = 0; i < rows.size(); ++i) {
            for (const db::Field& f : rows.row(i)) out += f.isNull() ? "<null>|" : f.asString() + "|";
            out += "\n";
        }
        out += "--\n";
    };
    // Ordered by field position, so two tables with the same columns in a different order describe
    // differently.
    add(db::query(
        c,
        "select rf.RDB$FIELD_POSITION, trim(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, f.RDB$FIELD_SUB_TYPE, "
        "f.RDB$FIELD_LENGTH, f.RDB$CHARACTER_LENGTH, f.RDB$FIELD_SCALE, coalesce(rf.RDB$NULL_FLAG, 0), "
        "rf.RDB$DEFAULT_SOURCE from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = "
        "rf.RDB$FIELD_SOURCE where rf.RDB$RELATION_NAME = ? order by rf.RDB$FIELD_POSITION",
        name));
    // Only the constraint type and its columns are kept, ordered by both, because the constraint
    // names the server generates differ between the two databases.
    add(db::query(
        c,
        "select trim(rc.RDB$CONSTRAINT_TYPE), trim(s.RDB$FIELD_NAME) from RDB$RELATION_CONSTRAINTS rc "
        "join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = rc.RDB$INDEX_NAME where rc.RDB$RELATION_NAME = "
        "? order by 1, 2",
        name));
    // Indexes whose names start with RDB$ are the server's own, made behind keys. They are left
    // out so that only the program's named indexes are compared.
    add(db::query(
        c,
        "select trim(i.RDB$INDEX_NAME), trim(s.RDB$FIELD_NAME), coalesce(i.RDB$UNIQUE_FLAG, 0), "
        "coalesce(i.RDB$INDEX_TYPE, 0) from RDB$INDICES i join RDB$INDEX_SEGMENTS s on "
        "s.RDB$INDEX_NAME = i.RDB$INDEX_NAME where i.RDB$RELATION_NAME = ? and i.RDB$INDEX_NAME not "
        "starting with 'RDB$' order by 1",
        name));
    // Not filtered by table: this lists every GUSTEL_ sequence in the database so far. That
    // matches only while both databases have made the same tables up to this point, which both
    // tests keep.
    add(db::query(
        c,
        "select trim(RDB$GENERATOR_NAME) from RDB$GENERATORS where RDB$GENERATOR_NAME starting with "
        "'GUSTEL_'"));
    return out;
}

class TablesTest : public ::testing::Test {
protected:
    // Two fresh databases for each test. "before" receives the old statements and "now" receives
    // the definitions.
    void SetUp() override {
        beforeText = test::createDatabase("tablet", folder.file("before.fdb"));
        nowText = test::createDatabase("tablet", folder.file("now.fdb"));
    }
    test::TestFolder folder;
    std::string beforeText, nowText;
};

const std::vector<std::function<void(db::Connection&)>>& ensureEach() {
    static const std::vector<std::function<void(db::Connection&)>> each = {
        sql::ensureKeptListsTable, sql::ensureJournalTable, sql::ensureTicketsTable, sql::ensureScreenTable,
        sql::ensureLeaseTable};
    return each;
}

TEST_F(TablesTest, MadeFromTheirDefinitionsAsMadeBefore) {
    db::Connection before(beforeText, kUser, kPassword), now(nowText, kUser, kPassword);
    // Guards the index pairing used below.
    ASSERT_EQ(madeBefore().size(), ensureEach().size());
    for (size_t i = 0; i < madeBefore().size(); ++i) {
        const std::string table = madeBefore()[i].table;
        for (const std::string& statement : madeBefore()[i].statements) db::exec(before, statement);
        // The table must be absent so that the ensure call below creates it rather than leaving an
        // existing one.
        EXPECT_FALSE(sql::tableExists(now, table));
        ensureEach()[i](now);
        const std::string made = described(now, table);
        EXPECT_EQ(made, described(before, table)) << table;
        // Fails when the column list is empty, which would also make an empty "now" equal to an
        // empty "before".
        EXPECT_NE(made.rfind("--\n", 0), 0u) << table << ": no columns";
        // A table that is there is left as it is.
        ensureEach()[i](now);
        EXPECT_EQ(described(now, table), made) << table;
    }
}

TEST_F(TablesTest, TablesMadeBeforeAColumnGetIt) {
    db::Connection before(beforeText, kUser, kPassword), now(nowText, kUser, kPassword);
    struct Case {
        const char* table;
        const char* column;
        std::function<void(db::Connection&)> ensure;
    };
    // Each case is a column added after the table's first version. Dropping it from the old table
    // gives a table as an older program left it.
    const Case cases[] = {{"GUSTEL_JOURNAL", "OWNER", sql::ensureJournalTable},
                          {"GUSTEL_TICKETS", "TAMANHO", sql::ensureTicketsTable}};
    for (const Case& c : cases) {
        // The old table is made only in "before". "now" is made fresh by the ensure call at the
        // end of the loop.
        for (const MadeBefore& made : madeBefore())
            if (made.table == std::string(c.table))
                for (const std::string& statement : made.statements) db::exec(before, statement);
        db::exec(before, std::string("ALTER TABLE ") + c.table + " DROP " + c.column);
        EXPECT_FALSE(sql::columnExists(before, c.table, c.column));
        // Ensuring an existing table that lacks the column must add it.
        c.ensure(before);
        EXPECT_TRUE(sql::columnExists(before, c.table, c.column)) << c.table;
        c.ensure(now);
        // Both OWNER and TAMANHO are the last column in their CREATE statements. Re-adding the
        // column puts it back at the end, so position, type and default must match the freshly
        // made table.
        EXPECT_EQ(described(before, c.table), described(now, c.table)) << c.table;
    }
}

}  // namespace
}  // namespace gustel
