// Opening the main database at start against the real server: the server
// address, a server that does not answer, and the fall-back to the local
// path that "Conectar" asks for.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <string>
#include <vector>

#include "Doubles.h"
#include "Query.h"
#include "SilentLink.h"
#include "TestDatabases.h"
#include "data/Firebird.h"
#include "platform/Paths.h"
#include "startup/MainDatabase.h"

namespace gustel {
namespace {

// A server address where no server listens.
const std::string kDeadServer = "127.0.0.1/3059";

class LogonTest : public ::testing::Test {
protected:
    test::TestFolder folder;
    db::Connection logon{"", test::kUser, test::kPassword, RegionalSettings::fixed()};

    void SetUp() override { ::setenv("VELMORA_BARES", folder.path().c_str(), 1); }
    void TearDown() override { ::unsetenv("VELMORA_BARES"); }

    void createMainDatabase() { test::createDatabase("main", paths::mainDatabasePath()); }

    bool canQuery() {
        db::Query q(logon);
        q.setSql({"select count(*) as n from CabMesa"});
        q.open();
        return q.field("N").asInteger() == 0;
    }
};

TEST_F(LogonTest, LocalPathWithoutServerAddress) {
    createMainDatabase();
    for (const char* address : {"", "   "}) {
        EXPECT_FALSE(openMainDatabase(logon, address).has_value());
        EXPECT_TRUE(logon.connected());
        EXPECT_EQ(logon.databaseText(), folder.file("VELMGUSTEL16.FDB"));
        EXPECT_TRUE(canQuery());
    }
}

TEST_F(LogonTest, ReachableServerAddress) {
    createMainDatabase();
    EXPECT_FALSE(openMainDatabase(logon, "127.0.0.1").has_value());
    EXPECT_TRUE(logon.connected());
    EXPECT_EQ(logon.databaseText(), "127.0.0.1:" + folder.file("VELMGUSTEL16.FDB"));
}

// The server's failure comes back with the client's own text, the
// connection left on the server's text (untrimmed); "Conectar" then opens
// the local path.
TEST_F(LogonTest, UnreachableServerThenConectarOpensTheLocalPath) {
    createMainDatabase();
    const auto failure = openMainDatabase(logon, kDeadServer + " ");
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->empty());
    EXPECT_FALSE(logon.connected());
    EXPECT_EQ(logon.databaseText(), kDeadServer + " :" + folder.file("VELMGUSTEL16.FDB"));
    EXPECT_FALSE(fallBackToLocalPath(logon).has_value());
    EXPECT_TRUE(logon.connected());
    EXPECT_EQ(logon.databaseText(), folder.file("VELMGUSTEL16.FDB"));
    EXPECT_TRUE(canQuery());
}

TEST_F(LogonTest, BothFailingSaysWhatFailedAndLeavesLogonClosed) {
    // No main database in the install folder.
    ASSERT_TRUE(openMainDatabase(logon, kDeadServer).has_value());
    const auto box = fallBackToLocalPath(logon);
    ASSERT_TRUE(box.has_value());
    EXPECT_FALSE(logon.connected());
    EXPECT_EQ(logon.databaseText(), folder.file("VELMGUSTEL16.FDB"));
    // What failed and what to try, then the client's own text about the local
    // path on a line below.
    EXPECT_EQ(box->rfind("N\xE3o foi poss\xEDvel abrir o banco principal: " + folder.file("VELMGUSTEL16.FDB") +
                             ". Verifique se o arquivo existe",
                         0),
              0u)
        << *box;
    const size_t below = box->find("\n\n");
    ASSERT_NE(below, std::string::npos) << *box;
    EXPECT_NE(box->find("VELMGUSTEL16.FDB", below), std::string::npos) << *box;
}

TEST_F(LogonTest, LocalFailureWithoutServerAddressIsSilent) {
    EXPECT_FALSE(openMainDatabase(logon, "").has_value());
    EXPECT_FALSE(logon.connected());
}

// A server behind a link that stopped answering holds the start for the
// start's wait at most, not for the connect timeout: the connection stays
// held (every use fails at once) until its look ends, then the server is
// tried again by the next use.
TEST_F(LogonTest, ASilentServerHoldsTheStartForTheStartsWaitAtMost) {
    createMainDatabase();
    test::SilentLink link;
    link.goSilent();
    const auto started = std::chrono::steady_clock::now();
    const auto failure = openMainDatabase(logon, "127.0.0.1/" + std::to_string(link.port()), std::chrono::milliseconds(1000));
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("n\xE3o respondeu"), std::string::npos) << *failure;
    EXPECT_LT(waited, std::chrono::seconds(5));
    ASSERT_TRUE(logon.silence().has_value());
    EXPECT_THROW(canQuery(), db::DatabaseError);
    link.answerAgain();
    // The look ends by the connect timeout (or sooner, once the link
    // answers); the connection then opens at the server's text.
    for (int i = 0; i < 150 && logon.silence(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(logon.silence().has_value());
    EXPECT_TRUE(canQuery());
}

}  // namespace
}  // namespace gustel
