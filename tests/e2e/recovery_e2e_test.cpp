// The built program recovering by itself: started without its tablet
// database, and sending kitchen tickets to an address whose folder is
// missing for a while.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Counts.h"
#include "InstallFolder.h"
#include "Programs.h"
#include "TestDatabases.h"
#include "data/Firebird.h"
#include "platform/Files.h"

using namespace gustel;

using test::count;

namespace {

int order(const std::vector<std::string>& env, const std::string& code) {
    return test::runToEnd({test::binaryDir() + "/tablet-sim", "order", "--table", "000012", "--waiter", "1",
                           "--slot", "1", "--code", code, "--name", "Item"},
                          env);
}

}  // namespace

// Without VELMPALMS.FDB the program still starts with its saved settings and
// its title (a second start ends at once); once the database is there, the
// side tables are made and tickets go to the saved destination.
TEST(Recovery, StartedWithoutTheTabletDatabase) {
    test::TestFolder f;
    std::string mainText;
    const auto env = test::prepareInstallFolder(f, f.file("k1.txt"), mainText);
    const std::string settings = files::readAll(f.file("ImpPalm.INI"));

    test::Program program(f.file("program.log"), env);
    ASSERT_TRUE(
        test::waitFor([&] { return program.output().find("VELMPALMS.FDB") != std::string::npos; }, 20))
        << program.output();
    ASSERT_TRUE(program.running());
    {
        test::Program second(f.file("second.log"), env);
        ASSERT_TRUE(test::waitFor([&] { return !second.running(); }, 15));
        EXPECT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 0);
    }

    const std::string tabletText = test::createDatabase("tablet", f.file("VELMPALMS.FDB"));
    ASSERT_EQ(0, order(env, "A1"));
    // The pause grows while the database is missing: at most a minute.
    ASSERT_TRUE(test::waitFor([&] { return files::exists(f.file("k1.txt")); }, 75)) << program.output();
    EXPECT_NE(files::readAll(f.file("k1.txt")).find("1     A1\r\n"), std::string::npos);
    db::Connection tablet(tabletText, test::kUser, test::kPassword);
    EXPECT_EQ(count(tablet,
                    "select count(*) as n from rdb$relations where rdb$relation_name in ('FECHAR', "
                    "'CONFIG', 'PROMOCAO', 'GUSTEL_JOURNAL', 'GUSTEL_TICKETS')"),
              5);
    EXPECT_EQ(files::readAll(f.file("ImpPalm.INI")), settings);
    const std::string log = files::readAll(f.file("gustel-tablet.log"));
    EXPECT_NE(log.find("Programa iniciado"), std::string::npos) << log;
    EXPECT_NE(log.find("Ticket de cozinha da mesa 000012, gar\xE7om Ana, impressora 1 enviado"),
              std::string::npos)
        << log;
}

// Slot 1 writes to a named pipe in a folder that does not exist yet: the
// tickets wait; once the folder and the pipe are there, every waiting ticket
// comes out once, oldest first.
TEST(Recovery, TicketsWaitForAMissingFolder) {
    test::TestFolder f;
    std::string mainText;
    const std::string pipe = f.file("cozinha/k1.pipe");
    const auto env = test::prepareInstallFolder(f, pipe, mainText);
    test::createDatabase("tablet", f.file("VELMPALMS.FDB"));
    test::Program program(f.file("program.log"), env);
    db::Connection main(mainText, test::kUser, test::kPassword);
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(0, order(env, "W" + std::to_string(i)));
        ASSERT_TRUE(test::waitFor([&] { return count(main, "select count(*) as n from mesa") == i; }, 30))
            << program.output();
    }

    ::mkdir(f.file("cozinha").c_str(), 0777);
    ::mkfifo(pipe.c_str(), 0666);
    const int fd = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::string received;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    static const std::regex item("1     (W\\d)\\r\\n");
    std::vector<std::string> codes;
    while (std::chrono::steady_clock::now() < until && codes.size() < 3) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) > 0) {
            char buf[4096];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) received.append(buf, static_cast<size_t>(n));
        }
        codes.clear();
        for (std::sregex_iterator it(received.begin(), received.end(), item), end; it != end; ++it)
            codes.push_back((*it)[1].str());
    }
    // A little longer: nothing comes twice.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) received.append(buf, static_cast<size_t>(n));
    ::close(fd);
    codes.clear();
    for (std::sregex_iterator it(received.begin(), received.end(), item), end; it != end; ++it)
        codes.push_back((*it)[1].str());
    EXPECT_EQ(codes, (std::vector<std::string>{"W1", "W2", "W3"})) << program.output();
    EXPECT_EQ(count(main, "select count(*) as n from mesa"), 3);
}
