/*
 * Integration tests for the FECHAR, PROMOCAO and CONFIG side tables and the flag reads and writes
 * on them, each run against a fresh tablet database. The fixture builds that database in a
 * temporary folder and connects in SetUp. Its helpers read the system tables for table existence
 * and column order, and list a column's values. Each test calls ensureSideTables before readFlag
 * or writeFlag, except the one that checks the error raised when the tables are absent.
 */
#include <gtest/gtest.h>

#include "Query.h"
#include "TestDatabases.h"
#include "data/Firebird.h"
#include "relay/PolicyFlags.h"

using namespace gustel;

namespace {

class PolicyFlags : public ::testing::Test {
protected:
    test::TestFolder folder;
    // Members are initialised in declaration order, so the folder exists before the database is
    // created in it, and dbText is set before conn uses it.
    std::string dbText = test::createDatabase("tablet", folder.file("VELMPALMS.FDB"));
    db::Connection conn{dbText, test::kUser, test::kPassword};

    void SetUp() override { conn.connect(); }

    std::vector<std::string> rows(const std::string& sql, const std::string& column) {
        db::Query q(conn);
        q.setSql({sql});
        q.open();
        std::vector<std::string> out;
        for (; !q.eof(); q.next())
            out.push_back(q.field(column).isNull() ? "<null>" : q.field(column).asString());
        return out;
    }

    bool tableExists(const std::string& name) {
        db::Query q(conn);
        // rdb$relation_name holds names as stored, so callers pass them in upper case.
        q.setSql({"select 1 from rdb$relations where rdb$relation_name = " + db::q(name)});
        q.open();
        return !q.isEmpty();
    }

    std::vector<std::string> columnsOf(const std::string& name) {
        db::Query q(conn);
        // rdb$field_name is padded with blanks, hence the trim; ordering by position gives columns
        // in declaration order.
        q.setSql({"select trim(rdb$field_name) as F from rdb$relation_fields where rdb$relation_name = " +
                  db::q(name) + " order by rdb$field_position"});
        q.open();
        std::vector<std::string> out;
        for (; !q.eof(); q.next()) out.push_back(q.field("F").asString());
        return out;
    }
};

}  // namespace

TEST_F(PolicyFlags, MissingSideTablesAreCreatedEmpty) {
    ASSERT_FALSE(tableExists("FECHAR"));
    ensureSideTables(conn);
    EXPECT_EQ(columnsOf("FECHAR"), std::vector<std::string>{"FECHAR"});
    EXPECT_EQ(columnsOf("PROMOCAO"), std::vector<std::string>{"PROMOCAO"});
    EXPECT_EQ(columnsOf("CONFIG"), (std::vector<std::string>{"COVER", "SERV", "VLRCOVER", "VLRSERV"}));
    EXPECT_TRUE(rows("select * from FECHAR", "FECHAR").empty());
    EXPECT_TRUE(rows("select * from PROMOCAO", "PROMOCAO").empty());
    EXPECT_TRUE(rows("select * from CONFIG", "COVER").empty());
    // A second check changes nothing and reports nothing.
    writeFlag(conn, "FECHAR", "S");
    // Calling it again while FECHAR holds a row must neither throw nor empty the table.
    EXPECT_NO_THROW(ensureSideTables(conn));
    EXPECT_EQ(rows("select * from FECHAR", "FECHAR"), std::vector<std::string>{"S"});
}

TEST_F(PolicyFlags, ExistingTablesAreLeftAsTheyAre) {
    // CONFIG already exists with a foreign column and a row, so ensureSideTables must not add
    // COVER's siblings or drop the data.
    test::runIsql(dbText,
                  "CREATE TABLE CONFIG (OUTRA INTEGER, COVER VARCHAR(1));"
                  "INSERT INTO CONFIG VALUES (5, 'S');");
    ensureSideTables(conn);
    EXPECT_EQ(columnsOf("CONFIG"), (std::vector<std::string>{"OUTRA", "COVER"}));
    EXPECT_EQ(rows("select * from CONFIG", "OUTRA"), std::vector<std::string>{"5"});
    // The tables around it were still created.
    EXPECT_TRUE(tableExists("FECHAR"));
    EXPECT_TRUE(tableExists("PROMOCAO"));
}

TEST_F(PolicyFlags, OneFailingTableDoesNotStopTheOthers) {
    // A procedure of the same name makes CREATE TABLE CONFIG fail.
    test::runIsql(dbText,
                  "SET TERM ^;\n"
                  "CREATE PROCEDURE CONFIG RETURNS (X INTEGER) AS BEGIN X = 1; SUSPEND; END^\n"
                  "SET TERM ;^");
    // Creating CONFIG fails, but the error is not raised and FECHAR and PROMOCAO are still
    // created.
    EXPECT_NO_THROW(ensureSideTables(conn));
    EXPECT_TRUE(tableExists("FECHAR"));
    EXPECT_FALSE(tableExists("CONFIG"));
    EXPECT_TRUE(tableExists("PROMOCAO"));
}

TEST_F(PolicyFlags, ReadAndWriteTheFirstRow) {
    ensureSideTables(conn);
    EXPECT_EQ(readFlag(conn, "FECHAR"), "");  // no row
    writeFlag(conn, "FECHAR", "N");           // adds the row
    EXPECT_EQ(rows("select * from FECHAR", "FECHAR"), std::vector<std::string>{"N"});
    writeFlag(conn, "FECHAR", "S");  // updates it, no second row
    EXPECT_EQ(rows("select * from FECHAR", "FECHAR"), std::vector<std::string>{"S"});
    EXPECT_EQ(readFlag(conn, "FECHAR"), "S");

    // A row inserted directly with a NULL value; writeFlag must update this row rather than add a
    // second one.
    test::runIsql(dbText, "INSERT INTO PROMOCAO VALUES (NULL);");
    EXPECT_EQ(readFlag(conn, "PROMOCAO"), "");  // null reads empty
    writeFlag(conn, "PROMOCAO", "N");
    EXPECT_EQ(rows("select * from PROMOCAO", "PROMOCAO"), std::vector<std::string>{"N"});
}

// ensureSideTables is not called, so both tables are missing and the error message must name the
// table.
TEST_F(PolicyFlags, MissingTableRaisesTheDatabaseError) {
    try {
        readFlag(conn, "FECHAR");
        FAIL() << "no error";
    } catch (const db::DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("FECHAR"), std::string::npos) << e.what();
    }
    EXPECT_THROW(writeFlag(conn, "PROMOCAO", "S"), db::DatabaseError);
}
