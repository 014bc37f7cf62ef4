// The program's own tables as defined once: the statements that come from a
// definition, and the ticket record's insert and execute block as the server
// has always received them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "data/Statements.h"
#include "data/TableDefinition.h"
#include "data/Tables.h"

namespace gustel {
namespace {

using Lines = std::vector<std::string>;

// One definition holds every data type, a not-null primary key, a default, a column added later, a
// sequence and an index. It is a function-local static, so every test reads the same object and
// copies it before changing it.
const db::TableDefinition& sample() {
    using T = db::DataType;
    static const db::TableDefinition table{
        .name = "AMOSTRA",
        .columns =
            {
                {.name = "ID", .type = T::Integer, .notNull = true, .primaryKey = true},
                {.name = "NOME", .type = T::Varchar, .length = 5},
                {.name = "TIPO", .type = T::Char, .length = 1, .notNull = true},
                {.name = "QUANDO",
                 .type = T::Timestamp,
                 .notNull = true,
                 .defaultValue = "CURRENT_TIMESTAMP"},
                {.name = "DADOS", .type = T::Blob},
                {.name = "DONO", .type = T::Bigint, .addedLater = true},
            },
        .sequence = "AMOSTRA_SEQ",
        .indexes = {{"AMOSTRA_TIPO", "TIPO"}},
    };
    return table;
}

TEST(TableDefinition, CreateStatementsAndAddedColumn) {
    // Each statement comes back as its own vector of lines: the table, then the sequence, then
    // each index. In a column clause the length follows CHAR and VARCHAR, DEFAULT comes before NOT
    // NULL, and a blob is written as BLOB SUB_TYPE 0. The last column carries no comma, and the
    // added-later DONO still appears in the table.
    EXPECT_EQ(
        sample().createStatements(),
        (std::vector<Lines>{{"CREATE TABLE AMOSTRA (", "ID INTEGER NOT NULL PRIMARY KEY,", "NOME VARCHAR(5),",
                             "TIPO CHAR(1) NOT NULL,", "QUANDO TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL,",
                             "DADOS BLOB SUB_TYPE 0,", "DONO BIGINT", ")"},
                            {"CREATE SEQUENCE AMOSTRA_SEQ"},
                            {"CREATE INDEX AMOSTRA_TIPO ON AMOSTRA (TIPO)"}}));
    // addColumn writes the ALTER for one column by name. A name that is not a column throws
    // out_of_range rather than producing a statement.
    EXPECT_EQ(sample().addColumn("DONO"), "ALTER TABLE AMOSTRA ADD DONO BIGINT");
    EXPECT_THROW(sample().addColumn("OUTRA"), std::out_of_range);
    // An index naming a column the table lacks makes createStatements throw out_of_range, so a
    // mistyped index fails when statements are built.
    db::TableDefinition badIndex = sample();
    badIndex.indexes.push_back({"AMOSTRA_X", "X"});
    EXPECT_THROW(badIndex.createStatements(), std::out_of_range);
}

// text() takes its kind and its cut from the column. For example, VARCHAR(5) sends "abcdefgh" as
// "abcde" and keeps "ab" whole, while a blob column keeps all 40000 bytes.
TEST(TableDefinition, ValuesTakeTheirColumnsTypeAndLength) {
    struct Case {
        const char* column;
        std::string value;
        db::Param::Kind kind;
        std::string sent;
    };
    const Case cases[] = {
        {"NOME", "abcdefgh", db::Param::Kind::Text, "abcde"},
        {"NOME", "ab", db::Param::Kind::Text, "ab"},
        {"TIPO", "K", db::Param::Kind::Text, "K"},
        {"DADOS", std::string(40000, '\x93'), db::Param::Kind::Blob, std::string(40000, '\x93')},
    };
    for (const Case& c : cases) {
        const db::Param p = sample().text(c.column, c.value);
        EXPECT_EQ(p.kind, c.kind) << c.column;
        EXPECT_EQ(p.text, c.sent) << c.column;
    }
    // A Bigint column carries 2^40 unchanged, a value past 32 bits.
    EXPECT_EQ(sample().integer("DONO", 1LL << 40).integer, 1LL << 40);
    // A column of the wrong type throws invalid_argument and an unknown column throws
    // out_of_range, so the two mistakes stay distinguishable.
    EXPECT_THROW(sample().text("ID", "1"), std::invalid_argument);
    EXPECT_THROW(sample().integer("NOME", 1), std::invalid_argument);
    EXPECT_THROW(sample().text("NADA", "x"), std::out_of_range);
}

// Columns appear in the order the calls were made, not table order. An expression is written into
// VALUES as given and takes no parameter, so four columns bind three values.
TEST(TableDefinition, InsertWithBoundValuesAndExpressions) {
    db::Insert insert(sample());
    insert.expression("ID", "NEXT VALUE FOR AMOSTRA_SEQ")
        .text("NOME", "abcdefgh")
        .integer("DONO", 7)
        .text("TIPO", "K");
    const db::Statement st = insert.statement();
    EXPECT_EQ(st.text,
              "insert into AMOSTRA (ID, NOME, DONO, TIPO) values (NEXT VALUE FOR AMOSTRA_SEQ, ?, ?, ?)");
    ASSERT_EQ(st.params.size(), 3u);
    EXPECT_EQ(st.params[0].text, "abcde");
    EXPECT_EQ(st.params[1].integer, 7);
    // The declared type of each bound parameter, in parameter order, as needed where every
    // parameter must be declared, like the execute block below.
    EXPECT_EQ(insert.paramTypes(), (Lines{"VARCHAR(5)", "BIGINT", "CHAR(1)"}));
    // The callback receives each parameter's index from 0 and returns the placeholder written in
    // its place.
    EXPECT_EQ(
        insert.textWith([](size_t n) { return ":V" + std::to_string(n); }),
        "insert into AMOSTRA (ID, NOME, DONO, TIPO) values (NEXT VALUE FOR AMOSTRA_SEQ, :V0, :V1, :V2)");
}

// Several fields are longer than their columns so the cuts show: the table from 25 to 20
// characters, the destination from 310 to 300, and the error from 1200 to 1000.
sql::TicketInsert ticket(char state) {
    sql::TicketInsert t;
    t.table = std::string(25, 'm');
    t.waiter = "Jo\xE3o";
    t.slot = 2;
    t.destination = std::string(310, 'd');
    t.text = "linha 1\r\nlinha 2\r\n";
    t.itemLines = "1";
    t.state = state;
    t.error = std::string(1200, 'e');
    return t;
}

// Nineteen columns take seventeen parameters. ID uses the sequence and SENT_AT is an expression,
// CURRENT_TIMESTAMP for state 'S' and null for 'W'.
TEST(TableDefinition, TicketRecordAsSentBefore) {
    for (const char state : {'S', 'W'}) {
        const db::Statement st = sql::ticketInsert(ticket(state));
        EXPECT_EQ(
            st.text,
            "insert into GUSTEL_TICKETS (ID, KIND, MESA, GARCOM, SLOT, SENDING, DESTINO, TEXTO, ITEM_LINES, "
            "FONTE, MONITOR, ID_MESA, STATE, ATTEMPTS, ERRO, NOTA, ORIGINAL, TAMANHO, SENT_AT) values "
            "(NEXT VALUE FOR GUSTEL_TICKET_SEQ, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, " +
                std::string(state == 'S' ? "CURRENT_TIMESTAMP" : "null") + ")");
        ASSERT_EQ(st.params.size(), 17u);
        // Parameter 0 is KIND, so index 1 is MESA, 5 is DESTINO, 6 the TEXTO blob, 11 STATE, 13
        // ERRO and 16 TAMANHO.
        EXPECT_EQ(st.params[1].text, std::string(20, 'm'));
        EXPECT_EQ(st.params[5].text, std::string(300, 'd'));
        EXPECT_EQ(st.params[6].kind, db::Param::Kind::Blob);
        EXPECT_EQ(st.params[11].text, std::string(1, state));
        EXPECT_EQ(st.params[13].text, std::string(1000, 'e'));
        // TAMANHO is the byte length of the text: "linha 1" plus CR LF, twice, is 7+2+7+2 = 18.
        EXPECT_EQ(st.params[16].integer, 18);
    }
}

TEST(TableDefinition, RecordAndClaimBlockAsSentBefore) {
    // The block declares T0_0 to T0_16 for the single ticket, typed from its columns, then Q0 for
    // the one value of the second list and P0 and P1 for the third. That gives 17+1+2 = 20
    // parameters.
    const auto st = sql::recordAndClaim({ticket('S')}, {4}, {5, 6});
    // The result is optional; with a ticket and both lists filled, a statement must be returned.
    ASSERT_TRUE(st);
    EXPECT_EQ(
        st->text,
        "execute block (T0_0 CHAR(1) = ?, T0_1 VARCHAR(20) = ?, T0_2 VARCHAR(60) = ?, T0_3 INTEGER = ?, "
        "T0_4 INTEGER = ?, T0_5 VARCHAR(300) = ?, T0_6 BLOB SUB_TYPE 0 = ?, T0_7 VARCHAR(2000) = ?, "
        "T0_8 INTEGER = ?, T0_9 BLOB SUB_TYPE 0 = ?, T0_10 INTEGER = ?, T0_11 CHAR(1) = ?, "
        "T0_12 INTEGER = ?, T0_13 VARCHAR(1000) = ?, T0_14 VARCHAR(300) = ?, T0_15 INTEGER = ?, "
        "T0_16 INTEGER = ?, Q0 INTEGER = ?, P0 INTEGER = ?, P1 INTEGER = ?) returns (I0 INTEGER, N INTEGER) "
        "as begin insert into GUSTEL_TICKETS (ID, KIND, MESA, GARCOM, SLOT, SENDING, DESTINO, TEXTO, "
        "ITEM_LINES, FONTE, MONITOR, ID_MESA, STATE, ATTEMPTS, ERRO, NOTA, ORIGINAL, TAMANHO, SENT_AT) "
        "values (NEXT VALUE FOR GUSTEL_TICKET_SEQ, :T0_0, :T0_1, :T0_2, :T0_3, :T0_4, :T0_5, :T0_6, :T0_7, "
        ":T0_8, :T0_9, :T0_10, :T0_11, :T0_12, :T0_13, :T0_14, :T0_15, :T0_16, CURRENT_TIMESTAMP) returning "
        "ID into :I0; update GUSTEL_JOURNAL set STATE = 'P' where STATE = 'B' and TABLET_ID in (:Q0); "
        "insert into GUSTEL_JOURNAL (TABLET_ID, STATE, OWNER) select distinct m.id, 'B', current_connection "
        "from mesa m where m.id in (:P0, :P1) and m.COZINHA = '9' and (m.mesa is null or m.mesa <> "
        "'EXCLUIR') and not exists (select 1 from GUSTEL_JOURNAL j where j.TABLET_ID = m.id); N = ROW_COUNT; "
        "suspend; end");
    ASSERT_EQ(st->params.size(), 20u);
    EXPECT_EQ(st->params[1].text, std::string(20, 'm'));
    // Indexes 0 to 16 are the ticket, 17 is Q0, and so 18 is P0, the first claimed id, 5.
    EXPECT_EQ(st->params[18].integer, 5);
}

// The program's real tables: the screen table's columns, the two columns added to existing tables,
// and the tickets table's sequence and indexes.
TEST(TableDefinition, ProgramTablesAsMadeBefore) {
    EXPECT_EQ(sql::screenTable().createStatements().front(),
              (Lines{"CREATE TABLE GUSTEL_TELA (", "TICKET_ID INTEGER NOT NULL PRIMARY KEY,",
                     "MOMENT TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL", ")"}));
    EXPECT_EQ(sql::journalTable().addColumn("OWNER"), "ALTER TABLE GUSTEL_JOURNAL ADD OWNER BIGINT");
    EXPECT_EQ(sql::ticketsTable().addColumn("TAMANHO"), "ALTER TABLE GUSTEL_TICKETS ADD TAMANHO INTEGER");
    const auto tickets = sql::ticketsTable().createStatements();
    // begin() + 1 skips the CREATE TABLE lines so only the sequence and index statements are
    // compared.
    EXPECT_EQ(std::vector<std::vector<std::string>>(tickets.begin() + 1, tickets.end()),
              (std::vector<Lines>{{"CREATE SEQUENCE GUSTEL_TICKET_SEQ"},
                                  {"CREATE INDEX GUSTEL_TICKETS_MOMENT ON GUSTEL_TICKETS (MOMENT)"},
                                  {"CREATE INDEX GUSTEL_TICKETS_STATE ON GUSTEL_TICKETS (STATE)"}}));
    // The code parameter, at index 1 after KIND, is cut from 120 to 100 characters.
    EXPECT_EQ(sql::keptListAdd('W', std::string(120, 'c'), "Ana").params.at(1).text, std::string(100, 'c'));
    EXPECT_EQ(sql::keptListAdd('W', "1", "Ana").text,
              "insert into GUSTEL_LISTAS (KIND, CODIGO, NOME) values (?, ?, ?)");
}

}  // namespace
}  // namespace gustel
