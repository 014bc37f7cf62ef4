// The built program while the main database fails and orders keep coming:
// its GeraID table gone for 20 s, or the whole database shut down by the
// server (gfix -shut full -force 0) and brought back online. The kitchen
// does not wait: every order's ticket goes out during the outage, the
// status says the items wait; once the database is back the relay copies
// them by itself, without a restart, every order once.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Counts.h"
#include "InstallFolder.h"
#include "Programs.h"
#include "Query.h"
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

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// GET path from the program's web server on 127.0.0.1:port; the reply's
// body, "" when none came.
std::string httpGet(int port, const std::string& path) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return {};
    timeval timeout{3, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0) {
        const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    const size_t body = reply.find("\r\n\r\n");
    return body == std::string::npos ? std::string() : reply.substr(body + 4);
}

int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
    socklen_t length = sizeof at;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
    ::close(fd);
    return ntohs(at.sin_port);
}

// The main database's status as /status gives it.
std::string mainStatus(int port) {
    const std::string body = httpGet(port, "/status");
    const size_t at = body.find("\"banco_principal\"");
    if (at == std::string::npos) return {};
    const size_t open = body.find('"', body.find(':', at) + 1);
    const size_t close = body.find('"', open + 1);
    return open == std::string::npos || close == std::string::npos ? std::string()
                                                                    : body.substr(open + 1, close - open - 1);
}

// The install folder of a program whose main database is reached through a
// link of the test's own, with its web server on a port of the test's.
struct LinkedInstall : Install {
    test::SilentLink link;
    int webPort = freePort();
    LinkedInstall() {
        test::writeLines(f.file("VelmClientServ.ini"), {"127.0.0.1/" + std::to_string(link.port()), "Bar"});
        test::writeLines(f.file("gustel-tablet.ini"), {"[tela]", "porta=" + std::to_string(webPort)});
    }
};

// A first order, relayed into the main database as usual.
void firstOrderRelayed(Install& install, test::Program& program) {
    install.order("L");
    ASSERT_TRUE(test::waitFor([&] { return count(install.main, "select count(*) as n from mesa") == 1; }, 30))
        << program.output();
}

// What a minute of orders, one every 2 s, came to while the main database
// was away: when each was written, and when its line reached the kitchen.
struct Minute {
    std::map<std::string, Clock::time_point> orderedAt;
    std::optional<double> logSaidAfter, statusSaidAfter;  // seconds into the outage
};

// Writes an order every 2 s for 60 s; meanwhile watches the program's log
// and /status for the main database's state (`said` in either; nothing
// watched when empty).
Minute aMinuteOfOrders(Install& install, test::Program& program, int webPort, const std::string& said) {
    Minute m;
    const auto from = Clock::now();
    auto next = from;
    while (Clock::now() - from < std::chrono::seconds(60)) {
        if (Clock::now() >= next) {
            install.order("L");
            m.orderedAt["L" + std::to_string(install.orders)] = Clock::now();
            next += std::chrono::seconds(2);
        }
        if (said.empty()) {
        } else if (!m.logSaidAfter && program.output().find(said) != std::string::npos)
            m.logSaidAfter = seconds(Clock::now() - from);
        if (!said.empty() && !m.statusSaidAfter && mainStatus(webPort).find(said) != std::string::npos)
            m.statusSaidAfter = seconds(Clock::now() - from);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return m;
}

// Every order of the minute on a kitchen ticket once, each soon after it
// was written; the delays printed (mean, 95th percentile, longest).
void expectEveryTicketSoon(const Minute& m, test::TicketPipe& k1, const char* what) {
    std::map<std::string, Clock::time_point> printedAt;
    // The last order, written a moment ago, may still be on its way.
    test::waitFor(
        [&] {
            printedAt.clear();
            for (const auto& chunk : k1.chunks())
                for (const auto& [code, n] : test::itemLineCounts(chunk.text)) printedAt.emplace(code, chunk.at);
            return std::all_of(m.orderedAt.begin(), m.orderedAt.end(),
                               [&](const auto& order) { return printedAt.count(order.first) > 0; });
        },
        10);
    std::vector<double> delays;
    for (const auto& [code, at] : m.orderedAt) {
        const auto out = printedAt.find(code);
        ASSERT_NE(out, printedAt.end()) << code << " never reached the kitchen";
        delays.push_back(seconds(out->second - at));
    }
    std::sort(delays.begin(), delays.end());
    double sum = 0;
    for (double d : delays) sum += d;
    const double p95 = delays[std::min(delays.size() - 1, delays.size() * 95 / 100)];
    std::printf("%s: %zu orders, delay to the kitchen mean %.2f s, p95 %.2f s, longest %.2f s\n", what,
                delays.size(), sum / static_cast<double>(delays.size()), p95, delays.back());
    // The kitchen does not wait for the main database: the goal is 1 s; the
    // bound here leaves room for a busy machine, far below the seconds a
    // wait on the main database would take (its limits are 10 s and 15 s).
    for (double d : delays) EXPECT_LT(d, 3.0);
}

// The items of every order in the main database once each, within 30 s of
// its coming back, and every order's line printed once.
void expectEveryItemOnce(Install& install, test::Program& program, test::TicketPipe& k1,
                         Clock::time_point backAt) {
    ASSERT_TRUE(
        test::waitFor([&] { return count(install.tablet, "select count(*) as n from mesa") == 0; }, 30))
        << program.output();
    std::printf("every item copied %.1f s after the main database answered again\n",
                seconds(Clock::now() - backAt));
    ASSERT_TRUE(program.running());
    std::map<std::string, int> codes;
    db::Query q(install.main);
    q.setSql({"select codigo from mesa"});
    q.open();
    for (; !q.eof(); q.next()) ++codes[q.field("codigo").asString()];
    EXPECT_EQ(codes.size(), static_cast<size_t>(install.orders));
    for (const auto& [code, n] : codes) EXPECT_EQ(n, 1) << code;
    const auto lines = test::itemLineCounts(k1.text());
    EXPECT_EQ(lines.size(), static_cast<size_t>(install.orders)) << program.output();
    for (const auto& [code, n] : lines) EXPECT_EQ(n, 1) << code;
}

// A minute of orders while the main database's link is silent; then it
// answers again: every order's ticket went out soon after it was written,
// and every item reaches the main database once, without a restart.
Minute silentMinute(LinkedInstall& install, test::Program& program, test::TicketPipe& k1, const char* what) {
    const Minute m = aMinuteOfOrders(install, program, install.webPort, "Banco principal sem resposta");
    install.link.answerAgain();
    const auto backAt = Clock::now();
    expectEveryTicketSoon(m, k1, what);
    expectEveryItemOnce(install, program, k1, backAt);
    return m;
}

}  // namespace

// The main database behind a link that stops answering for 60 s (a pulled
// cable, a frozen cashier's computer: nothing refused, nothing answered)
// while an order comes every 2 s. The kitchen never waits for it: every
// order's ticket goes out soon after it is written; the log and /status say
// within 20 s that the main database does not answer; once the link answers
// again every item reaches the main database once, without a restart.
TEST(Outage, MainDatabaseThatStopsAnswering) {
    LinkedInstall install;
    test::TicketPipe k1(install.f.file("k1.txt"));
    test::Program program(install.f.file("program.log"), install.env);
    ASSERT_NO_FATAL_FAILURE(firstOrderRelayed(install, program));
    ASSERT_GT(install.link.accepted(), 0) << "the program reached the main database without the link";
    ASSERT_TRUE(test::waitFor([&] { return mainStatus(install.webPort) == "conectado"; }, 10))
        << httpGet(install.webPort, "/status");

    install.link.goSilent();
    const Minute m = silentMinute(install, program, k1, "main database silent 60 s");
    ASSERT_TRUE(m.logSaidAfter.has_value()) << program.output();
    ASSERT_TRUE(m.statusSaidAfter.has_value()) << httpGet(install.webPort, "/status");
    EXPECT_LE(*m.logSaidAfter, 20.0);
    EXPECT_LE(*m.statusSaidAfter, 20.0);
    std::printf("said so after %.1f s in the log, %.1f s in /status\n", *m.logSaidAfter, *m.statusSaidAfter);
}

// Started while the main database does not answer (the cashier's computer
// still off in the morning): the program does not wait for it nor for a
// person; the kitchen works with the lists kept by an earlier run, and the
// items reach the main database once it answers.
TEST(Outage, StartedWhileTheMainDatabaseDoesNotAnswer) {
    LinkedInstall install;
    test::TicketPipe k1(install.f.file("k1.txt"));
    {
        // An earlier run reads the lists (tables, waiters) and keeps them.
        test::Program earlier(install.f.file("earlier.log"), install.env);
        ASSERT_NO_FATAL_FAILURE(firstOrderRelayed(install, earlier));
    }
    install.link.goSilent();
    const auto startedAt = Clock::now();
    test::Program program(install.f.file("program.log"), install.env);
    // Up without anyone's click: its first cycle says why the items wait.
    ASSERT_TRUE(test::waitFor(
        [&] { return mainStatus(install.webPort).find("Banco principal sem resposta") != std::string::npos; }, 20))
        << program.output() << httpGet(install.webPort, "/status");
    std::printf("started with the main database silent: relaying, and saying so, %.1f s after the start\n",
                seconds(Clock::now() - startedAt));
    silentMinute(install, program, k1, "started with the main database silent");
}

// A row of CabMesa held by another program for 60 s (the cashier's system
// billing the table) while orders come and the table's bill is asked for:
// the kitchen does not wait for the row; the items reach the main database
// (they do not touch the row) and the bill check comes once it is let go.
TEST(Outage, ACabMesaRowHeldForAMinute) {
    LinkedInstall install;
    test::TicketPipe k1(install.f.file("k1.txt"));
    test::Program program(install.f.file("program.log"), install.env);
    ASSERT_NO_FATAL_FAILURE(firstOrderRelayed(install, program));

    db::Connection cashier{install.mainText, test::kUser, test::kPassword};
    auto held = std::make_unique<db::Transaction>(cashier);
    held->exec("update CabMesa set STATUS = STATUS where mesa = '000012'");
    ASSERT_EQ(0, test::runToEnd({test::binaryDir() + "/tablet-sim", "bill", "--table", "000012", "--persons", "2"}, install.env));
    const Minute m = aMinuteOfOrders(install, program, install.webPort, "");
    held.reset();
    const auto backAt = Clock::now();

    expectEveryTicketSoon(m, k1, "a CabMesa row held 60 s");
    // The bill request too has left the tablet database by then.
    expectEveryItemOnce(install, program, k1, backAt);
}
