// The Firebird access layer against the real local server, on fresh
// databases.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Query.h"
#include "SilentLink.h"
#include "StatementCounter.h"
#include "TestDatabases.h"
#include "data/Firebird.h"

using namespace gustel;
using namespace gustel::db;
using gustel::test::kPassword;
using gustel::test::kUser;

namespace {

class DataTest : public ::testing::Test {
protected:
    void SetUp() override {
        tablet = test::createDatabase("tablet", folder.file("tablet.fdb"));
        main = test::createDatabase("main", folder.file("main.fdb"));
    }

    // Runs a statement that returns rows and gives its first row's column.
    static std::string one(Connection& c, const std::string& sql, const std::string& column) {
        Query qy(c);
        qy.setSql({sql});
        qy.open();
        return qy.field(column).asString();
    }
    static void exec(Connection& c, const std::string& sql) { db::exec(c, sql); }
    static std::string errorOf(Connection& c, const std::string& sql, bool rows) {
        Query qy(c);
        qy.setSql({sql});
        try {
            rows ? qy.open() : qy.execSql();
        } catch (const DatabaseError& e) {
            return e.what();
        }
        return "(no error)";
    }
    // Open transactions of the attachment with the given id, seen by another
    // attachment.
    static int openTransactions(Connection& observer, const std::string& attachmentId) {
        return std::stoi(
            one(observer,
                "select count(*) as n from mon$transactions where mon$attachment_id = " + attachmentId, "n"));
    }

    test::TestFolder folder;
    std::string tablet, main;
};

TEST_F(DataTest, QuotesAndHighBytesTravelUnchanged) {
    Connection c(tablet, kUser, kPassword);
    const std::string name = "Feij\xE3o d'\xC1gua \x80\x9F\xFF";
    Query qy(c);
    qy.setSql({"insert into mesa (id, mesa, Nomep, Texto) values (1, " + q("000012") + ",",
               q(name) + ", " + q("'") + ")"});
    EXPECT_EQ(qy.sqlText(),
              "insert into mesa (id, mesa, Nomep, Texto) values (1, '000012',\n'Feij\xE3o d''\xC1gua "
              "\x80\x9F\xFF', '''')\n");
    qy.execSql();

    qy.setSql({"select * from mesa where Nomep = " + q(name)});
    qy.open();
    ASSERT_EQ(qy.rowCount(), 1u);
    EXPECT_EQ(qy.field("NOMEP").asString(), name);
    EXPECT_EQ(qy.field("nomep").asString(), name);
    EXPECT_EQ(qy.field("Texto").asString(), "'");
    EXPECT_EQ(qy.field("id").asInteger(), 1);
    // The server stored exactly these bytes: its own length agrees.
    EXPECT_EQ(one(c, "select octet_length(Nomep) as n from mesa", "n"), std::to_string(name.size()));
}

TEST_F(DataTest, QueryStepsThroughAllRowsAndJoinsLines) {
    Connection c(tablet, kUser, kPassword);
    for (int i = 1; i <= 3; ++i)
        exec(c, "insert into mesa (id, mesa) values (" + q(std::to_string(i)) + ", " +
                    q("m" + std::to_string(i)) + ")");
    Query qy(c);
    qy.setSql({"select id, mesa", "from mesa", "order by id desc"});
    qy.setLineBreakCrLf(true);
    EXPECT_EQ(qy.sqlText(), "select id, mesa\r\nfrom mesa\r\norder by id desc\r\n");
    qy.open();
    EXPECT_TRUE(qy.active());
    EXPECT_FALSE(qy.isEmpty());
    EXPECT_NO_THROW(qy.field("ID"));
    EXPECT_NO_THROW(qy.field("MESA"));
    EXPECT_THROW(qy.field("COZINHA"), DatabaseError);  // not selected
    std::vector<std::string> seen;
    for (; !qy.eof(); qy.next()) seen.push_back(qy.field("mesa").asString());
    EXPECT_EQ(seen, (std::vector<std::string>{"m3", "m2", "m1"}));
    EXPECT_THROW(qy.field("mesa"), DatabaseError);  // past the last row
    qy.first();
    EXPECT_EQ(qy.field("ID").asInteger(), 3);

    qy.setSql({"select * from mesa where mesa = 'EXCLUIR'"});
    EXPECT_FALSE(qy.active());
    qy.open();
    EXPECT_TRUE(qy.isEmpty());
    EXPECT_TRUE(qy.eof());
    EXPECT_EQ(qy.rowCount(), 0u);
    qy.close();
    EXPECT_FALSE(qy.active());
    EXPECT_EQ(qy.rowCount(), 0u);
}

TEST_F(DataTest, GeneratorValuesAreDrawnThroughASelect) {
    Connection c(main, kUser, kPassword);
    EXPECT_EQ(one(c, "SELECT GEN_ID(MESA,1) AS teste FROM GeraID ", "teste"), "1");
    EXPECT_EQ(one(c, "SELECT GEN_ID(MESA,1) AS teste FROM GeraID ", "TESTE"), "2");
    // Drawn values stay drawn: another connection continues from them.
    Connection other(main, kUser, kPassword);
    EXPECT_EQ(one(other, "SELECT GEN_ID(MESA,1) AS teste FROM GeraID ", "teste"), "3");
}

// A query a transaction runs over and over is prepared once and freed with
// the transaction: another attachment may change the table right after.
TEST_F(DataTest, ARepeatedQueryIsPreparedOnceAndFreedWithItsTransaction) {
    Connection c(main, kUser, kPassword);
    Connection observer(main, kUser, kPassword);
    const std::string id = one(c, "select current_connection as id from rdb$database", "id");
    auto prepared = [&](const std::string& like) {
        return std::stoi(one(observer,
                             "select count(*) as n from mon$statements where mon$attachment_id = " + id +
                                 " and mon$sql_text like '" + like + "%'",
                             "n"));
    };
    {
        db::Transaction tx(c);
        test::StatementCounter counter(c);
        for (int expected = 1; expected <= 3; ++expected)
            EXPECT_EQ(
                tx.queryRepeated("SELECT GEN_ID(MESA,1) AS teste FROM GeraID ").at(0, "teste").asInteger(),
                expected);
        EXPECT_EQ(counter.count(), 3);
        EXPECT_EQ(prepared("SELECT GEN_ID"), 1);
        // Another text in its place: the first is freed.
        EXPECT_EQ(tx.queryRepeated("select 10 + cast(? as integer) as n from rdb$database", {db::intParam(5)})
                      .at(0, "n")
                      .asInteger(),
                  15);
        EXPECT_EQ(tx.queryRepeated("select 10 + cast(? as integer) as n from rdb$database", {db::intParam(7)})
                      .at(0, "n")
                      .asInteger(),
                  17);
        EXPECT_EQ(prepared("SELECT GEN_ID"), 0);
        EXPECT_EQ(prepared("select 10"), 1);
        tx.commit();
    }
    EXPECT_EQ(prepared("select 10"), 0);
    {
        db::Transaction tx(c);
        tx.queryRepeated("SELECT GEN_ID(MESA,1) AS teste FROM GeraID ");
    }  // rolled back: freed all the same
    EXPECT_EQ(prepared("SELECT GEN_ID"), 0);
    exec(observer, "drop table GeraID");
    EXPECT_EQ(
        one(observer, "select count(*) as n from rdb$relations where rdb$relation_name = 'GERAID'", "n"),
        "0");
}

TEST_F(DataTest, AStatementIsSeenByAnotherConnectionAsSoonAsItReturns) {
    Connection writer(tablet, kUser, kPassword);
    Connection reader(tablet, kUser, kPassword);
    reader.connect();
    EXPECT_EQ(one(reader, "select count(*) as n from mesa", "n"), "0");
    exec(writer, "insert into mesa (id, mesa, COZINHA) values ('7', '12', '7')");
    EXPECT_EQ(one(reader, "select count(*) as n from mesa", "n"), "1");
    exec(writer, "update  mesa set mesa = 'EXCLUIR' where id = " + q("7"));
    EXPECT_EQ(one(reader, "select mesa from mesa", "mesa"), "EXCLUIR");
    exec(writer, "delete from  mesa  where mesa = 'EXCLUIR'");
    EXPECT_EQ(one(reader, "select count(*) as n from mesa", "n"), "0");
    // The writer keeps no transaction open between statements.
    std::string writerId = one(writer, "select current_connection as id from rdb$database", "id");
    EXPECT_EQ(openTransactions(reader, writerId), 0);
}

TEST_F(DataTest, AMissingColumnIsAnErrorNamingIt) {
    Connection c(main, kUser, kPassword);
    Query qy(c);
    qy.setSql({"select * from GeraID"});
    qy.open();
    try {
        qy.field("Nome_Inexistente");
        FAIL() << "no error";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("Nome_Inexistente"), std::string::npos) << e.what();
    }
}

TEST_F(DataTest, AFailedStatementCarriesTheServerTextAndLeavesNothingOpen) {
    Connection c(tablet, kUser, kPassword);
    Connection observer(tablet, kUser, kPassword);
    std::string id = one(c, "select current_connection as id from rdb$database", "id");

    std::string syntax = errorOf(c, "selec * from mesa", true);
    EXPECT_NE(syntax.find("Token unknown"), std::string::npos) << syntax;
    std::string table = errorOf(c, "select * from TABELA_SUMIDA", true);
    EXPECT_NE(table.find("Table unknown"), std::string::npos) << table;
    EXPECT_NE(table.find("TABELA_SUMIDA"), std::string::npos) << table;
    EXPECT_EQ(openTransactions(observer, id), 0);

    // A statement that fails while it runs, after it has changed rows, leaves
    // none of its changes behind.
    exec(c, "insert into mesa (id, mesa) values ('1', 'a')");
    exec(c, "insert into mesa (id, mesa) values ('2', 'b')");
    // Row 1 is changed, row 2 divides by zero.
    std::string key = errorOf(c, "update mesa set mesa = 'changed', id = 1 / (2 - id)", false);
    EXPECT_NE(key.find("divide by zero"), std::string::npos) << key;
    EXPECT_EQ(openTransactions(observer, id), 0);
    EXPECT_EQ(one(observer, "select count(*) as n from mesa where mesa = 'changed'", "n"), "0");

    // The connection stays usable, on the same attachment.
    EXPECT_TRUE(c.connected());
    EXPECT_EQ(one(c, "select count(*) as n from mesa", "n"), "2");
    EXPECT_EQ(one(c, "select current_connection as id from rdb$database", "id"), id);
}

TEST_F(DataTest, OpenOnAStatementWithoutRowsRunsNothing) {
    Connection c(tablet, kUser, kPassword);
    std::string err = errorOf(c, "insert into mesa (id, mesa) values ('5', 'x')", true);
    EXPECT_NE(err, "(no error)");
    EXPECT_EQ(one(c, "select count(*) as n from mesa", "n"), "0");
}

TEST_F(DataTest, AnUnreachableDatabaseFailsWithTheClientText) {
    struct Case {
        std::string database;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1/3059:/x.fdb", "Unable to complete network request"},
        {"127.0.0.1:" + folder.file("nao_existe.fdb"), "nao_existe.fdb"},
        {folder.file("nem_este.fdb"), "nem_este.fdb"},
    };
    for (const auto& k : cases) {
        Connection c(k.database, kUser, kPassword);
        try {
            c.connect();
            ADD_FAILURE() << k.database << " connected";
        } catch (const DatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find(k.expected), std::string::npos) << e.what();
        }
        EXPECT_FALSE(c.connected());
        // A query on the closed connection tries to connect and fails alike.
        EXPECT_NE(errorOf(c, "select * from rdb$database", true).find(k.expected), std::string::npos);
    }
    Connection wrong(tablet, kUser, "senha_errada");
    EXPECT_THROW(wrong.connect(), DatabaseError);
}

TEST_F(DataTest, APlainPathReachesTheRunningServer) {
    const std::string plain = folder.file("tablet.fdb");
    auto protocol = [](Connection& c) {
        return one(c,
                   "select mon$remote_protocol as p from mon$attachments where mon$attachment_id = "
                   "current_connection",
                   "p");
    };
    // Alone on the database: still through the server's network layer, so
    // the server's own connections are not locked out of the file.
    {
        Connection local(plain, kUser, kPassword);
        EXPECT_NE(protocol(local), "");
        Connection server(tablet, kUser, kPassword);
        exec(server, "insert into mesa (id, mesa) values ('1', 'aberta')");
        EXPECT_EQ(one(local, "select mesa from mesa", "mesa"), "aberta");
    }
    // While the server holds the file open.
    Connection server(tablet, kUser, kPassword);
    server.connect();
    Connection local(plain, kUser, kPassword);
    EXPECT_NE(protocol(local), "");
    exec(local, "update mesa set mesa = 'local'");
    EXPECT_EQ(one(server, "select mesa from mesa", "mesa"), "local");
}

TEST_F(DataTest, AClosedConnectionIsOpenedByTheNextQuery) {
    Connection c(tablet, kUser, kPassword);
    EXPECT_FALSE(c.connected());
    test::StatementCounter counter(c);
    EXPECT_EQ(one(c, "select count(*) as n from mesa", "n"), "0");
    EXPECT_TRUE(c.connected());
    EXPECT_EQ(counter.count(), 1);

    // A new text is used by the next connect, not by the open connection.
    c.setDatabaseText("127.0.0.1/3059:/x.fdb");
    c.connect();
    EXPECT_EQ(one(c, "select count(*) as n from mesa", "n"), "0");
    c.disconnect();
    EXPECT_FALSE(c.connected());
    EXPECT_THROW(c.connect(), DatabaseError);
    c.setDatabaseText(tablet);
    EXPECT_EQ(one(c, "select count(*) as n from mesa", "n"), "0");
    EXPECT_TRUE(c.connected());
    EXPECT_EQ(counter.count(), 3);  // a failed attach runs no statement
}

TEST_F(DataTest, AConnectionCutByTheServerIsOpenedAgainOnNextUse) {
    Connection c(tablet, kUser, kPassword);
    Connection admin(tablet, kUser, kPassword);
    std::string id = one(c, "select current_connection as id from rdb$database", "id");
    exec(admin, "delete from mon$attachments where mon$attachment_id = " + id);
    EXPECT_NE(errorOf(c, "select count(*) as n from mesa", true), "(no error)");
    EXPECT_FALSE(c.connected());
    EXPECT_EQ(one(c, "select count(*) as n from mesa", "n"), "0");
    EXPECT_NE(one(c, "select current_connection as id from rdb$database", "id"), id);
}

// A Transaction groups the statements run through it: committed together, or
// rolled back together when it goes; a statement run on its own beside it is
// no part of it; a statement refused inside it undoes
// only itself, and says whether its own values were at fault.
TEST_F(DataTest, ATransactionCommitsOrRollsBackItsStatementsTogether) {
    Connection c(tablet, kUser, kPassword);
    Connection other(tablet, kUser, kPassword);
    {
        db::Transaction tx(c);
        tx.exec("insert into mesa (id, mesa) values (1, 'A')");
        try {
            tx.exec("insert into mesa (id, mesa) values (2, '" + std::string(30, 'x') + "')");
            ADD_FAILURE() << "a text longer than its column went in";
        } catch (const DatabaseError& e) {
            EXPECT_TRUE(e.isDataException()) << e.what() << " " << e.sqlState();
            EXPECT_FALSE(e.connectionLost());
        }
        tx.exec("insert into mesa (id, mesa) values (3, 'C')");
        EXPECT_EQ(one(other, "select count(*) as n from mesa", "n"), "0");  // not yet committed
        EXPECT_THROW(db::Transaction second(c), DatabaseError);
        tx.commit();
    }
    EXPECT_EQ(one(other, "select list(id) as ids from mesa", "ids"), "1,3");
    {
        db::Transaction tx(c);
        tx.exec("delete from mesa");
        exec(c, "insert into mesa (id, mesa) values (5, 'E')");  // on its own: committed at once
    }                                                            // no commit
    EXPECT_EQ(one(other, "select list(id) as ids from mesa", "ids"), "1,3,5");
    const auto unknownTable = errorOf(c, "insert into nothing (id) values (1)", false);
    EXPECT_NE(unknownTable.find("NOTHING"), std::string::npos) << unknownTable;
}

// The connection lost inside a Transaction: the statements after it do not
// run on their own, and the commit fails; the next Transaction works.
TEST_F(DataTest, ATransactionLostWithItsConnectionRunsNothingMore) {
    Connection c(tablet, kUser, kPassword);
    Connection admin(tablet, kUser, kPassword);
    {
        db::Transaction tx(c);
        tx.exec("insert into mesa (id, mesa) values (1, 'A')");
        const std::string id = one(c, "select current_connection as id from rdb$database", "id");
        exec(admin, "delete from mon$attachments where mon$attachment_id = " + id);
        EXPECT_THROW(tx.exec("insert into mesa (id, mesa) values (2, 'B')"), DatabaseError);
        EXPECT_THROW(tx.exec("insert into mesa (id, mesa) values (3, 'C')"), DatabaseError);
        EXPECT_THROW(tx.commit(), DatabaseError);
    }
    EXPECT_EQ(one(admin, "select count(*) as n from mesa", "n"), "0");
    {
        db::Transaction tx(c);
        tx.exec("insert into mesa (id, mesa) values (4, 'D')");
        tx.commit();
    }
    EXPECT_EQ(one(admin, "select list(id) as ids from mesa", "ids"), "4");
}

// A server behind a link that goes silent (a pulled cable, a frozen
// computer: nothing refused, nothing answered) holds no caller longer than
// the limits: a statement, a commit, a transaction's start and an attach
// each fail as a lost connection, and the first use after the link answers
// again attaches anew and works. What the cut transaction wrote is gone.
TEST_F(DataTest, ASilentServerNeverHoldsACallerPastItsLimit) {
    using namespace std::chrono;
    test::SilentLink link;
    const std::string viaLink = link.databaseText(folder.file("tablet.fdb"));
    enum class Cut { Statement, Commit, Start, Attach };
    struct Case {
        const char* name;
        Cut cut;
    };
    const Case cases[] = {{"statement", Cut::Statement},
                          {"commit", Cut::Commit},
                          {"start", Cut::Start},
                          {"attach", Cut::Attach}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Rows of its own: a cut commit may still reach the server later.
        const std::string first = std::to_string(10 * (&k - cases) + 1);
        const std::string second = std::to_string(10 * (&k - cases) + 2);
        Connection c(viaLink, kUser, kPassword);
        c.setCallLimit(seconds(2));
        c.setConnectTimeout(seconds(2));
        if (k.cut != Cut::Attach) exec(c, "insert into mesa (id, mesa) values (" + first + ", 'A')");
        std::string error;
        bool lost = false;
        const auto started = steady_clock::now();
        try {
            if (k.cut == Cut::Statement) {
                link.goSilent();
                one(c, "select count(*) as n from mesa", "n");
            } else if (k.cut == Cut::Attach) {
                link.goSilent();
                c.connect();
            } else if (k.cut == Cut::Start) {
                link.goSilent();
                db::Transaction tx(c);
            } else {
                db::Transaction tx(c);
                tx.exec("insert into mesa (id, mesa) values (" + second + ", 'B')");
                link.goSilent();
                tx.commit();
            }
        } catch (const DatabaseError& e) {
            error = e.what();
            lost = e.connectionLost();
        }
        const auto waited = steady_clock::now() - started;
        link.answerAgain();
        EXPECT_TRUE(lost) << error;
        EXPECT_NE(error, "");
        if (k.cut != Cut::Attach) {
            EXPECT_NE(error.find("O servidor n\xE3o respondeu em 2 s"), std::string::npos) << error;
        }
        // Held about the limit, never until the network gives up.
        EXPECT_GE(waited, milliseconds(1900));
        EXPECT_LE(waited, seconds(10));
        EXPECT_FALSE(c.connected());
        // The next use attaches again through the link, now answering. A cut
        // commit's outcome is unknown to the caller (it may have reached the
        // server before the link went silent): both rows or the first only.
        const std::string rows =
            one(c, "select count(*) as n from mesa where id in (" + first + ", " + second + ")", "n");
        if (k.cut == Cut::Commit)
            EXPECT_TRUE(rows == "1" || rows == "2") << rows;
        else
            EXPECT_EQ(rows, k.cut == Cut::Attach ? "0" : "1");
        EXPECT_TRUE(c.connected());
    }
}

// A row another program holds is waited for, but not forever: after the
// lock time-out the statement fails as an update conflict, the connection
// stays usable.
TEST_F(DataTest, ALockHeldByAnotherProgramIsWaitedForAtMostTenSeconds) {
    using namespace std::chrono;
    Connection c(tablet, kUser, kPassword);
    Connection holder(tablet, kUser, kPassword);
    exec(c, "insert into mesa (id, mesa) values (1, 'A')");
    db::Transaction held(holder);
    held.exec("update mesa set mesa = 'B' where id = 1");
    std::string error;
    const auto started = steady_clock::now();
    try {
        exec(c, "update mesa set mesa = 'C' where id = 1");
    } catch (const DatabaseError& e) {
        error = e.what();
        EXPECT_FALSE(e.connectionLost());
    }
    const auto waited = steady_clock::now() - started;
    EXPECT_NE(error.find("update conflicts with concurrent update"), std::string::npos) << error;
    EXPECT_GE(waited, seconds(9));
    EXPECT_LE(waited, seconds(14));
    held.commit();
    EXPECT_EQ(one(c, "select mesa from mesa where id = 1", "mesa"), "B");
}

class FieldTest : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        conn = std::make_unique<Connection>(main, kUser, kPassword, RegionalSettings::fixed());
        exec(*conn,
             "create table tipos (i integer, s smallint, b bigint, n numeric(15,2), m numeric(4,3), d double "
             "precision, f float, t time, dt date, ts timestamp, c char(5), v varchar(20), x integer, "
             "bo boolean, tb blob sub_type text)");
        exec(*conn,
             "insert into tipos values (42, -7, 9000000000, 12.50, -1.005, 1.5, 0.25, '13:45:10', "
             "'2024-03-05', "
             "'2024-03-05 08:09:07', 'ab', '12', null, true, 'texto longo')");
        qy = std::make_unique<Query>(*conn);
        qy->setSql({"select * from tipos"});
        qy->open();
    }
    const Field& f(const char* name) { return qy->field(name); }
    std::unique_ptr<Connection> conn;
    std::unique_ptr<Query> qy;
};

TEST_F(FieldTest, ColumnsReadAsText) {
    struct Case {
        const char* column;
        std::string text;
    };
    const Case cases[] = {
        {"i", "42"},
        {"s", "-7"},
        {"b", "9000000000"},
        {"n", "12,5"},
        {"m", "-1,005"},
        {"d", "1,5"},
        {"f", "0,25"},
        {"t", "13:45:10"},
        {"dt", "05/03/2024"},
        {"ts", "05/03/2024 08:09:07"},
        {"c", "ab   "},
        {"v", "12"},
        {"x", ""},
        {"tb", "texto longo"},
    };
    for (const auto& k : cases) EXPECT_EQ(f(k.column).asString(), k.text) << k.column;
    EXPECT_TRUE(f("x").isNull());
    EXPECT_FALSE(f("i").isNull());
}

TEST_F(FieldTest, ColumnsReadAsNumbers) {
    EXPECT_EQ(f("i").asInteger(), 42);
    EXPECT_EQ(f("v").asInteger(), 12);
    EXPECT_EQ(f("x").asInteger(), 0);
    EXPECT_EQ(f("x").asFloat(), 0.0);
    EXPECT_EQ(f("n").asInteger(), 13);  // 12.5 rounds away from zero
    EXPECT_EQ(f("m").asInteger(), -1);
    EXPECT_EQ(f("d").asInteger(), 2);
    EXPECT_EQ(f("d").asFloat(), 1.5);
    EXPECT_EQ(f("n").asFloat(), 12.5);
    EXPECT_EQ(f("m").asFloat(), -1.005);
    EXPECT_EQ(f("v").asFloat(), 12.0);
    EXPECT_EQ(f("bo").asInteger(), 1);
    EXPECT_THROW(f("b").asInteger(), DatabaseError);  // beyond 32 bits
}

TEST_F(FieldTest, TextsReadAsNumbers) {
    struct Case {
        std::string stored;
        std::optional<int32_t> integer;
        std::optional<double> number;
    };
    const Case cases[] = {
        {"12", 12, 12.0},
        {" 12 ", 12, 12.0},
        {"-3", -3, -3.0},
        {"1,5", std::nullopt, 1.5},
        {"1.5", std::nullopt, 1.5},
        {"x", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"12abc", std::nullopt, std::nullopt},
    };
    for (const auto& k : cases) {
        exec(*conn, "update tipos set v = " + q(k.stored));
        qy->open();
        const Field& v = f("v");
        if (k.integer) {
            EXPECT_EQ(v.asInteger(), *k.integer) << k.stored;
        } else {
            try {
                v.asInteger();
                ADD_FAILURE() << "'" << k.stored << "' read as integer";
            } catch (const DatabaseError& e) {
                EXPECT_NE(std::string(e.what()).find("V"), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find("'" + k.stored + "'"), std::string::npos) << e.what();
            }
        }
        if (k.number) {
            EXPECT_EQ(v.asFloat(), *k.number) << k.stored;
        } else {
            EXPECT_THROW(v.asFloat(), DatabaseError) << k.stored;
        }
    }
}

}  // namespace
