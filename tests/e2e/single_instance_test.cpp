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

#include "TestDatabases.h"
#include "platform/Files.h"

using namespace gustel;

namespace {

std::string binaryDir() {
    const char* v = std::getenv("GUSTEL_BINARY_DIR");
    return v ? v : ".";
}

// The program started with the install folder given; its output goes to log.
struct Program {
    pid_t pid = -1;
    int status = -1;
    std::string log;

    Program(const std::string& log_, const std::vector<std::string>& env) : log(log_) {
        pid = fork();
        if (pid == 0) {
            for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
            FILE* f = std::fopen(log.c_str(), "w");
            if (f) {
                dup2(fileno(f), 1);
                dup2(fileno(f), 2);
            }
            std::string exe = binaryDir() + "/gustel-tablet";
            execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    bool running() {
        if (pid <= 0) return false;
        int s = 0;
        pid_t r = waitpid(pid, &s, WNOHANG);
        if (r == 0) return true;
        if (r == pid) status = s;
        pid = -1;
        return false;
    }
    std::string output() const { return files::exists(log) ? files::readAll(log) : std::string(); }
    // Ends the program: SIGTERM, and SIGKILL when it does not end.
    ~Program() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        for (int i = 0; i < 150 && running(); ++i) usleep(100000);
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

template <class F>
bool waitFor(F cond, int seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return cond();
}

void writeLines(const std::string& path, const std::vector<std::string>& lines) {
    files::writeAllSafely(path, files::joinCrLf(lines));
}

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

TEST_F(TwoStarts, WithoutTheTabletDatabaseNoInstanceIsKeptOut) {
    // No tablet database for the first: its error is shown, the title stays
    // unset and nothing listens.
    Program one(first.file("one.log"), env(first));
    ASSERT_TRUE(waitFor([&] { return one.output().find("VELMPALMS.FDB") != std::string::npos; }, 60))
        << one.output();
    EXPECT_TRUE(one.running());
    EXPECT_NE(access(socket.c_str(), F_OK), 0);

    // A further start goes through its own start-up: its network check
    // creates SetupRede.Ini, and with its tablet database it sets its title
    // and listens.
    Program two(second.file("two.log"), env(second));
    EXPECT_TRUE(waitFor([&] { return access(socket.c_str(), F_OK) == 0; }, 60)) << two.output();
    EXPECT_TRUE(two.running()) << two.output();
    EXPECT_TRUE(files::exists(second.file("SetupRede.Ini")));
    EXPECT_TRUE(one.running());
}

}  // namespace
