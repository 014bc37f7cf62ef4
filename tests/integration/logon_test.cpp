// Opening the main database at start against the real server: the server
// address, the connection error window and the one fall-back attempt on the
// local path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Doubles.h"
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
    test::RecordingMessages errors;
    std::vector<std::string> windowShownFor;  // server address of each error window
    std::string errorShown;                   // the client's error text it showed
    bool choose = false;                      // the window's answer: true = "Abortar"
    db::Connection logon{"", test::kUser, test::kPassword, RegionalSettings::fixed()};

    void SetUp() override { ::setenv("VELMORA_BARES", folder.path().c_str(), 1); }
    void TearDown() override { ::unsetenv("VELMORA_BARES"); }

    void createMainDatabase() { test::createDatabase("main", paths::mainDatabasePath()); }

    ConnectionErrorWindow window() {
        return [this](const std::string& address, const std::string& error) {
            windowShownFor.push_back(address);
            errorShown = error;
            // While the window is shown the connection is closed.
            EXPECT_FALSE(logon.connected());
            return choose;
        };
    }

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
        windowShownFor.clear();
        EXPECT_FALSE(openMainDatabase(logon, address, window(), errors));
        EXPECT_TRUE(logon.connected());
        EXPECT_EQ(logon.databaseText(), folder.file("VELMGUSTEL16.FDB"));
        EXPECT_TRUE(canQuery());
    }
    EXPECT_TRUE(windowShownFor.empty());
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(LogonTest, ReachableServerAddress) {
    createMainDatabase();
    EXPECT_FALSE(openMainDatabase(logon, "127.0.0.1", window(), errors));
    EXPECT_TRUE(logon.connected());
    EXPECT_EQ(logon.databaseText(), "127.0.0.1:" + folder.file("VELMGUSTEL16.FDB"));
    EXPECT_TRUE(windowShownFor.empty());
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(LogonTest, UnreachableServerThenConectarOpensTheLocalPath) {
    createMainDatabase();
    EXPECT_FALSE(openMainDatabase(logon, kDeadServer + " ", window(), errors));
    ASSERT_EQ(windowShownFor, std::vector<std::string>{kDeadServer + " "});  // untrimmed
    EXPECT_FALSE(errorShown.empty());  // the client's own text goes with it
    EXPECT_TRUE(logon.connected());
    EXPECT_EQ(logon.databaseText(), folder.file("VELMGUSTEL16.FDB"));
    EXPECT_TRUE(canQuery());
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(LogonTest, AbortarStillOpensTheLocalPathAndRequestsTheEnd) {
    createMainDatabase();
    choose = true;
    EXPECT_TRUE(openMainDatabase(logon, kDeadServer, window(), errors));
    EXPECT_EQ(windowShownFor.size(), 1u);
    EXPECT_TRUE(logon.connected());
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(LogonTest, BothFailingShowsTheClientErrorAndLeavesLogonClosed) {
    // No main database in the install folder.
    EXPECT_FALSE(openMainDatabase(logon, kDeadServer, window(), errors));
    EXPECT_EQ(windowShownFor.size(), 1u);
    EXPECT_FALSE(logon.connected());
    EXPECT_EQ(logon.databaseText(), folder.file("VELMGUSTEL16.FDB"));
    ASSERT_EQ(errors.texts.size(), 1u);
    // What failed and what to try, then the client's own text about the local
    // path on a line below.
    EXPECT_EQ(errors.texts[0].rfind("N\xE3o foi poss\xEDvel abrir o banco principal: " +
                                        folder.file("VELMGUSTEL16.FDB") + ". Verifique se o arquivo existe",
                                    0),
              0u)
        << errors.texts[0];
    const size_t below = errors.texts[0].find("\n\n");
    ASSERT_NE(below, std::string::npos) << errors.texts[0];
    EXPECT_NE(errors.texts[0].find("VELMGUSTEL16.FDB", below), std::string::npos) << errors.texts[0];
}

TEST_F(LogonTest, LocalFailureWithoutServerAddressIsSilent) {
    EXPECT_FALSE(openMainDatabase(logon, "", window(), errors));
    EXPECT_FALSE(logon.connected());
    EXPECT_TRUE(windowShownFor.empty());
    EXPECT_TRUE(errors.texts.empty());
}

}  // namespace
}  // namespace gustel
