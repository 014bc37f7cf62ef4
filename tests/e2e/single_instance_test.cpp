// Two starts of the built program: the second start, while the first runs
// with its title set, ends at once without touching the library, a file or a
// database; before the title is set (tablet database unreachable) a further
// start is not kept out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Programs.h"
#include "TestDatabases.h"
#include "platform/Files.h"

using namespace gustel;

namespace {

using test::Program;
using test::waitFor;
using test::writeLines;

class TwoStarts : public ::testing::Test {
protected:
    test::TestFolder first;   // install folder of the running program
    test::TestFolder second;  // install folder of the further start
    test::TestFolder run;     // the session's runtime folder (socket)
    std::string socket;

    void SetUp() override {
        ::chmod(run.path().c_str(), 0700);
        socket = run.file("Interface_Gustel_Tablet");
        writeLines(first.file("VelmClientServ.ini"), {"nil", "Bar Um"});
        test::createDatabase("main", first.file("VELMGUSTEL16.FDB"));
        // Had the further start run its network check, this answer would
        // create SetupRede.Ini here.
        writeLines(second.file("VelmClientServ.ini"), {"127.0.0.1", "Bar Dois"});
        test::createDatabase("main", second.file("VELMGUSTEL16.FDB"));
        test::createDatabase("tablet", second.file("VELMPALMS.FDB"));
    }
    std::vector<std::string> env(const test::TestFolder& folder) {
        return {"VELMORA_BARES=" + folder.path(), "XDG_RUNTIME_DIR=" + run.path(),
                "QT_QPA_PLATFORM=offscreen"};
    }
};

TEST_F(TwoStarts, SecondStartEndsAtOnceAndTheFirstKeepsRunning) {
    test::createDatabase("tablet", first.file("VELMPALMS.FDB"));
    Program one(first.file("one.log"), env(first));
    // Listening once the main window's creation has set the title.
    ASSERT_TRUE(waitFor([&] { return access(socket.c_str(), F_OK) == 0; }, 60)) << one.output();
    ASSERT_TRUE(one.running()) << one.output();

    Program two(second.file("two.log"), env(second));
    ASSERT_TRUE(waitFor([&] { return !two.running(); }, 10)) << "the second start keeps running";
    ASSERT_TRUE(WIFEXITED(two.status)) << two.status;
    EXPECT_EQ(WEXITSTATUS(two.status), 0);
    EXPECT_FALSE(files::exists(second.file("SetupRede.Ini")));
    EXPECT_EQ(two.output(), "");

    EXPECT_TRUE(one.running()) << one.output();
    // Ended from outside, the first leaves its socket behind no more.
    kill(one.pid, SIGTERM);
    ASSERT_TRUE(waitFor([&] { return !one.running(); }, 15));
    EXPECT_TRUE(WIFEXITED(one.status)) << one.status;
    EXPECT_NE(access(socket.c_str(), F_OK), 0);
}

// Without its tablet database the first start still takes its title and
// listens: a second relay on the same computer would print and copy the
// same orders twice.
TEST_F(TwoStarts, WithoutTheTabletDatabaseTheFirstStillKeepsOthersOut) {
    Program one(first.file("one.log"), env(first));
    ASSERT_TRUE(waitFor([&] { return one.output().find("VELMPALMS.FDB") != std::string::npos; }, 60))
        << one.output();
    EXPECT_TRUE(one.running());
    EXPECT_TRUE(waitFor([&] { return access(socket.c_str(), F_OK) == 0; }, 30)) << one.output();

    Program two(second.file("two.log"), env(second));
    ASSERT_TRUE(waitFor([&] { return !two.running(); }, 15)) << "the second start keeps running";
    EXPECT_TRUE(WIFEXITED(two.status) && WEXITSTATUS(two.status) == 0) << two.status;
    EXPECT_FALSE(files::exists(second.file("SetupRede.Ini")));
    EXPECT_TRUE(one.running());
}

}  // namespace
