// The built program while the main database fails and orders keep coming:
// its GeraID table gone for 20 s, or the whole database shut down by the
// server (gfix -shut full -force 0) and brought back online. The kitchen
// does not wait: every order's ticket goes out during the outage, the
// status says the items wait; once the database is back the relay copies
// them by itself, without a restart, every order once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Counts.h"
#include "InstallFolder.h"
#include "Programs.h"
#include "SilentLink.h"
#include "TestDatabases.h"
#include "TicketPipe.h"
#include "TicketText.h"
#include "data/Firebird.h"
#include "platform/Text.h"

using namespace gustel;

using test::count;

// An install folder with its databases, and the tablet simulator writing
// orders of one item to it, coded by a prefix and the order's number.
struct Install {
    test::TestFolder f;
    std::string mainText;
    std::vector<std::string> env = test::prepareInstallFolder(f, f.file("k1.txt"), mainText);
    std::string tabletText = test::createDatabase("tablet", f.file("VELMPALMS.FDB"));
    db::Connection main{mainText, test::kUser, test::kPassword};
    db::Connection tablet{tabletText, test::kUser, test::kPassword};
    int orders = 0;

    void order(const std::string& prefix) {
        ++orders;
        ASSERT_EQ(0, test::runToEnd(
                         {test::binaryDir() + "/tablet-sim", "order", "--table", "000012", "--waiter", "1",
                          "--slot", "1", "--code", prefix + std::to_string(orders), "--name", "Item"},
                         env));
    }
};

TEST(Outage, RelayResumesByItselfAfterTheMainDatabaseComesBack) {
    Install install;
    test::TestFolder& f = install.f;
    const std::string& mainText = install.mainText;
    const std::vector<std::string>& env = install.env;
    db::Connection& main = install.main;
    db::Connection& tablet = install.tablet;
    int& orders = install.orders;
    auto order = [&] { install.order("O"); };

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
    // The kitchen got every order during the outage, each once; the log said
    // what waited and why.
    const std::string log = program.output();
    EXPECT_NE(log.find("GERAID"), std::string::npos) << log;
    EXPECT_NE(log.find("tickets continuam, itens aguardando"), std::string::npos) << log;
    size_t tickets = 0;
    for (size_t at = log.find("Ticket de cozinha da mesa 000012"); at != std::string::npos;
         at = log.find("Ticket de cozinha da mesa 000012", at + 1))
        ++tickets;
    EXPECT_EQ(tickets, static_cast<size_t>(orders)) << log;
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

}  // namespace

TEST(Outage, MainDatabaseShutDownByTheServerAndBackOnline) {
    Install install;
    test::TestFolder& f = install.f;
    const std::string& mainText = install.mainText;
    const std::vector<std::string>& env = install.env;
    db::Connection& main = install.main;
    db::Connection& tablet = install.tablet;
    int& orders = install.orders;
    auto order = [&] { install.order("S"); };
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

    // The test's own attachment goes with the others; it attaches again
    // when the database is back.
    main.disconnect();
    online.shut = true;
    ASSERT_EQ(0, runGfix({"-shut", "full", "-force", "0"}, mainText));
    // Orders keep coming for 20 s: each one's ticket goes out meanwhile.
    auto ticketsLogged = [&] {
        const std::string log = program.output();
        size_t n = 0;
        for (size_t at = log.find("Ticket de cozinha da mesa 000012"); at != std::string::npos;
             at = log.find("Ticket de cozinha da mesa 000012", at + 1))
            ++n;
        return n;
    };
    for (int s = 0; s < 10; ++s) {
        order();
        ASSERT_TRUE(test::waitFor([&] { return ticketsLogged() == static_cast<size_t>(orders); }, 10))
            << program.output();
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    EXPECT_EQ(count(tablet, "select count(*) as n from mesa where mesa = '000012'"), orders - 1);
    EXPECT_NE(program.output().find("tickets continuam, itens aguardando"), std::string::npos)
        << program.output();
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

    EXPECT_NE(program.output().find("Banco principal de volta"), std::string::npos) << program.output();
    std::printf("orders: %d, each ticket out during the outage, relayed once each %zu\n", orders,
                codes.size());
}

// The main database behind a link that stops answering for 60 s (a pulled
// cable, a frozen cashier's computer: nothing refused, nothing answered)
// while an order comes every 2 s. The relay's waits on it are bounded, so it
// goes on: every order reaches the kitchen once, and once the link answers
// again every item reaches the main database once, without a restart. The
// figures printed: each order's delay to its kitchen ticket.
TEST(Outage, MainDatabaseThatStopsAnswering) {
    using Clock = std::chrono::steady_clock;
    Install install;
    test::SilentLink link;
    // The server address the client library gives: the link's.
    test::writeLines(install.f.file("VelmClientServ.ini"),
                     {"127.0.0.1/" + std::to_string(link.port()), "Bar"});
    test::TicketPipe k1(install.f.file("k1.txt"));
    test::Program program(install.f.file("program.log"), install.env);
    auto printed = [&] { return test::itemLineCounts(k1.text()); };
    install.order("L");
    ASSERT_TRUE(test::waitFor([&] { return count(install.main, "select count(*) as n from mesa") == 1; }, 30))
        << program.output();
    ASSERT_GT(link.accepted(), 0) << "the program reached the main database without the link";

    link.goSilent();
    const auto silentAt = Clock::now();
    std::map<std::string, Clock::time_point> orderedAt;
    auto nextOrder = Clock::now();
    while (Clock::now() - silentAt < std::chrono::seconds(60)) {
        if (Clock::now() >= nextOrder) {
            install.order("L");
            orderedAt["L" + std::to_string(install.orders)] = Clock::now();
            nextOrder += std::chrono::seconds(2);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const bool saidSilent = program.output().find("Banco principal indispon") != std::string::npos;
    const size_t printedDuringSilence = printed().size() - 1;  // the first order's came before it
    link.answerAgain();
    const auto answeredAt = Clock::now();

    ASSERT_TRUE(
        test::waitFor([&] { return count(install.tablet, "select count(*) as n from mesa") == 0; }, 90))
        << program.output();
    const double copiedAfter = std::chrono::duration<double>(Clock::now() - answeredAt).count();
    ASSERT_TRUE(program.running());

    std::map<std::string, int> codes;
    db::Query q(install.main);
    q.setSql({"select codigo from mesa"});
    q.open();
    for (; !q.eof(); q.next()) ++codes[q.field("codigo").asString()];
    EXPECT_EQ(codes.size(), static_cast<size_t>(install.orders));
    for (const auto& [code, n] : codes) EXPECT_EQ(n, 1) << code;
    const auto lines = printed();
    EXPECT_EQ(lines.size(), static_cast<size_t>(install.orders)) << program.output();
    for (const auto& [code, n] : lines) EXPECT_EQ(n, 1) << code;
    EXPECT_TRUE(saidSilent) << program.output();
    // The kitchen did not wait for the link: most orders written during the
    // silence were on a ticket before it ended.
    EXPECT_GE(printedDuringSilence * 2, orderedAt.size()) << program.output();

    // When each order's line reached the kitchen.
    std::map<std::string, Clock::time_point> printedAt;
    for (const auto& chunk : k1.chunks())
        for (const auto& [code, n] : test::itemLineCounts(chunk.text)) printedAt.emplace(code, chunk.at);
    double longest = 0, sum = 0;
    for (const auto& [code, at] : orderedAt) {
        const auto out = printedAt.find(code);
        const double delay =
            std::chrono::duration<double>((out == printedAt.end() ? Clock::now() : out->second) - at).count();
        longest = std::max(longest, delay);
        sum += delay;
    }
    std::printf(
        "silent 60 s: %zu orders during the silence, %zu of them in the kitchen before it ended, delay to "
        "the kitchen mean %.1f s, longest %.1f s; "
        "every item copied once %.1f s after the link answered\n",
        orderedAt.size(), printedDuringSilence, orderedAt.empty() ? 0.0 : sum / orderedAt.size(), longest,
        copiedAfter);
}
