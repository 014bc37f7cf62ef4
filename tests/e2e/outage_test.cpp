// The built program while the main database fails and orders keep coming:
// its GeraID table gone for 20 s, or the whole database shut down by the
// server (gfix -shut full -force 0) and brought back online. The relay
// resumes by itself once it is back, without a restart, every order reaches
// the main database once, and the pauses between failed cycles grow as the
// log shows them: 5 s, 10, 20 ... while the same error repeats.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Counts.h"
#include "InstallFolder.h"
#include "Programs.h"
#include "TestDatabases.h"
#include "data/Firebird.h"
#include "platform/Text.h"

using namespace gustel;

using test::count;

TEST(Outage, RelayResumesByItselfAfterTheMainDatabaseComesBack) {
    test::TestFolder f;
    std::string mainText;
    const std::vector<std::string> env = test::prepareInstallFolder(f, f.file("k1.txt"), mainText);
    const std::string tabletText = test::createDatabase("tablet", f.file("VELMPALMS.FDB"));
    db::Connection main(mainText, test::kUser, test::kPassword);
    db::Connection tablet(tabletText, test::kUser, test::kPassword);
    const std::string sim = test::binaryDir() + "/tablet-sim";
    int orders = 0;
    auto order = [&] {
        ++orders;
        ASSERT_EQ(0, test::runToEnd({sim, "order", "--table", "000012", "--waiter", "1", "--slot", "1",
                                     "--code", "O" + std::to_string(orders), "--name", "Item"},
                                    env));
    };

    test::Program program(f.file("program.log"), env);
    order();
    ASSERT_TRUE(test::waitFor([&] { return count(main, "select count(*) as n from mesa") == 1; }, 30))
        << program.output();

    // The outage: 20 s without GeraID, an order every second.
    test::runIsql(mainText, "DROP TABLE GeraID;");
    for (int s = 0; s < 20; ++s) {
        order();
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    EXPECT_EQ(count(main, "select count(*) as n from mesa"), 1);
    test::runIsql(mainText, "CREATE TABLE GeraID (id INTEGER); INSERT INTO GeraID (id) VALUES (1);");
    const auto repaired = std::chrono::steady_clock::now();

    ASSERT_TRUE(test::waitFor([&] { return count(tablet, "select count(*) as n from mesa") == 0; }, 60))
        << program.output();
    const auto resumedAfter =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - repaired).count();
    ASSERT_TRUE(program.running());

    std::map<std::string, int> codes;
    db::Query q(main);
    q.setSql({"select codigo from mesa"});
    q.open();
    for (; !q.eof(); q.next()) ++codes[q.field("codigo").asString()];
    EXPECT_EQ(codes.size(), static_cast<size_t>(orders));
    for (const auto& [code, n] : codes) EXPECT_EQ(n, 1) << code;
    // The same error repeated during the outage: the pause grew, and each
    // failed cycle wrote its line.
    const std::string log = program.output();
    EXPECT_NE(log.find("GERAID"), std::string::npos) << log;
    std::printf("orders: %d, relayed once each %zu, resumed %lld s after the repair\n", orders, codes.size(),
                static_cast<long long>(resumedAfter));
}

namespace {

std::string gfix() {
    const std::string packaged = "/usr/lib/x86_64-linux-gnu/firebird/3.0/bin/gfix";
    return ::access(packaged.c_str(), X_OK) == 0 ? packaged : "/usr/bin/gfix";
}

int runGfix(const std::vector<std::string>& action, const std::string& databaseText) {
    std::vector<std::string> args = {gfix(), "-user", test::kUser, "-password", test::kPassword};
    args.insert(args.end(), action.begin(), action.end());
    args.push_back(databaseText);
    return test::runToEnd(args, {});
}

// A line of the program's log: seconds since the epoch and the text.
struct LogLine {
    long long at;
    std::string text;
};

std::vector<LogLine> logLines(const std::string& log) {
    static const std::regex stamped("(\\d{4})-(\\d\\d)-(\\d\\d) (\\d\\d):(\\d\\d):(\\d\\d) (.*)");
    std::vector<LogLine> lines;
    for (const std::string& line : text::splitLines(log)) {
        std::smatch m;
        if (!std::regex_match(line, m, stamped)) continue;
        std::tm tm{};
        tm.tm_year = std::stoi(m[1]) - 1900;
        tm.tm_mon = std::stoi(m[2]) - 1;
        tm.tm_mday = std::stoi(m[3]);
        tm.tm_hour = std::stoi(m[4]);
        tm.tm_min = std::stoi(m[5]);
        tm.tm_sec = std::stoi(m[6]);
        lines.push_back({static_cast<long long>(::timegm(&tm)), m[7]});
    }
    return lines;
}

}  // namespace

TEST(Outage, MainDatabaseShutDownByTheServerAndBackOnline) {
    test::TestFolder f;
    std::string mainText;
    const std::vector<std::string> env = test::prepareInstallFolder(f, f.file("k1.txt"), mainText);
    const std::string tabletText = test::createDatabase("tablet", f.file("VELMPALMS.FDB"));
    db::Connection main(mainText, test::kUser, test::kPassword);
    db::Connection tablet(tabletText, test::kUser, test::kPassword);
    const std::string sim = test::binaryDir() + "/tablet-sim";
    int orders = 0;
    auto order = [&] {
        ++orders;
        ASSERT_EQ(0, test::runToEnd({sim, "order", "--table", "000012", "--waiter", "1", "--slot", "1",
                                     "--code", "S" + std::to_string(orders), "--name", "Item"},
                                    env));
    };
    // Whatever happens below, the database is online again at the end.
    struct Online {
        std::string db;
        bool shut = false;
        ~Online() {
            if (shut) runGfix({"-online"}, db);
        }
    } online{mainText};

    test::Program program(f.file("program.log"), env);
    order();
    ASSERT_TRUE(test::waitFor([&] { return count(main, "select count(*) as n from mesa") == 1; }, 30))
        << program.output();

    // The failures the log tells of: the lines naming the main database.
    const std::string failure = "Banco de dados principal";
    auto failures = [&] {
        std::vector<LogLine> out;
        for (const LogLine& l : logLines(program.output()))
            if (l.text.rfind(failure, 0) == 0) out.push_back(l);
        return out;
    };
    // The test's own attachment goes with the others; it attaches again
    // when the database is back.
    main.disconnect();
    online.shut = true;
    ASSERT_EQ(0, runGfix({"-shut", "full", "-force", "0"}, mainText));
    // Orders keep coming until the same error has come back three times in a
    // row (the pauses 5 and 10 s behind it, 20 s ahead).
    auto sameThreeTimes = [&] {
        const auto l = failures();
        return l.size() >= 3 && l[l.size() - 1].text == l[l.size() - 2].text &&
               l[l.size() - 2].text == l[l.size() - 3].text;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!sameThreeTimes() && std::chrono::steady_clock::now() < until) {
        order();
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    ASSERT_TRUE(sameThreeTimes()) << program.output();
    EXPECT_EQ(count(tablet, "select count(*) as n from mesa where mesa = '000012'"), orders - 1);
    ASSERT_EQ(0, runGfix({"-online"}, mainText));
    online.shut = false;

    ASSERT_TRUE(test::waitFor([&] { return count(tablet, "select count(*) as n from mesa") == 0; }, 40))
        << program.output();
    ASSERT_TRUE(program.running());
    std::map<std::string, int> codes;
    db::Query q(main);
    q.setSql({"select codigo from mesa"});
    q.open();
    for (; !q.eof(); q.next()) ++codes[q.field("codigo").asString()];
    EXPECT_EQ(codes.size(), static_cast<size_t>(orders));
    for (const auto& [code, n] : codes) EXPECT_EQ(n, 1) << code;

    // The pause after each failed cycle, from the log: the time to the next
    // failure, or to the line of the cycle that worked again. While the same
    // error repeats it doubles from 5 s (a minute at most); another error
    // starts again at 5 s. The cycle itself takes a moment and the log
    // counts whole seconds: a second either way.
    const auto lines = logLines(program.output());
    std::vector<LogLine> events;
    for (const LogLine& l : lines)
        if (l.text.rfind(failure, 0) == 0 || l.text.rfind("Repasse retomado", 0) == 0) events.push_back(l);
    ASSERT_GE(events.size(), 4u) << program.output();
    ASSERT_EQ(events.back().text.rfind("Repasse retomado", 0), 0u) << program.output();
    std::string pauses;
    int repeated = 0;
    long long longest = 0;
    for (size_t i = 0; i + 1 < events.size(); ++i) {
        repeated = i > 0 && events[i].text == events[i - 1].text ? repeated + 1 : 1;
        long long expected = 5;
        for (int n = 1; n < repeated && expected < 60; ++n) expected *= 2;
        if (expected > 60) expected = 60;
        const long long pause = events[i + 1].at - events[i].at;
        pauses += (pauses.empty() ? "" : ", ") + std::to_string(pause);
        EXPECT_LE(std::llabs(pause - expected), 1) << "pause " << i + 1 << " after: " << events[i].text;
        if (pause > longest) longest = pause;
    }
    EXPECT_GE(longest, 19);
    std::printf("orders: %d, relayed once each %zu; pauses after the failed cycles: %s s\n", orders,
                codes.size(), pauses.c_str());
}
