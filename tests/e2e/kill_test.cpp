// The built program killed with SIGKILL at random moments of its relay
// cycles and started again, while the tablets go on writing orders (the
// tablet simulator, run from a thread, one order of one to five items at a
// time): no item may be lost or doubled in the main database, every item of
// a printing slot must be on at least one kitchen ticket, the journal must
// be empty at the end, and a ticket may come out a second time only when a
// kill fell between its sending and its record: at most one per kill.
// Kitchen tickets go to named pipes read by the test, so that every ticket
// sent is seen.
//
// A kill counts as fallen inside a cycle when the program left the cycle's
// work unfinished: an item it printed not yet in the main database, a
// journal entry still open, or relayed rows ('EXCLUIR') not yet cleaned up.
// Every other kill follows a ticket closely, the others fall at random
// points of a cycle's copy; at least half of the kills must be inside.
//
// GUSTEL_KILL_TRIALS (default 3) and GUSTEL_KILL_ITEMS (default 300) set the
// size; GUSTEL_KILL_BACKLOG (default 0) items pending before the first start
// make the kills fall while a backlog drains. The long run (30 trials and
// more) is
//   GUSTEL_KILL_TRIALS=30 build/tests/e2e/e2e_kill_test
// and on a backlog
//   GUSTEL_KILL_TRIALS=5 GUSTEL_KILL_BACKLOG=2000 build/tests/e2e/e2e_kill_test
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Counts.h"
#include "Programs.h"
#include "Query.h"
#include "TestDatabases.h"
#include "TicketPipe.h"
#include "TicketText.h"
#include "data/Firebird.h"

using namespace gustel;

using test::count;
using test::TicketPipe;

namespace {

int setting(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

struct Figures {
    int trials = 0, kills = 0, killsInCycle = 0, items = 0, lost = 0, doubled = 0, unprinted = 0,
        reprintedItems = 0, reprintedTickets = 0, markedTickets = 0, unmarkedRepeats = 0;
};

// One order as the tablet simulator writes it: table, waiter, slot and the
// numbers of its items (product codes K<n>), then a pause.
struct PlannedOrder {
    std::string table, waiter;
    int slot = 0;
    std::vector<int> items;
    int pauseMs = 0;
};

// backlog: items pending before the first start (orders of up to 50 items,
// as after a long outage), then items written while the kills go on.
void runTrial(std::mt19937& rng, int backlog, int items, Figures& figures) {
    test::TestFolder f;
    const std::string mainText = test::createDatabase("main", f.file("VELMGUSTEL16.FDB"));
    const std::string tabletText = test::createDatabase("tablet", f.file("VELMPALMS.FDB"));
    const std::vector<std::string> tables = {"000012", "000015", "000020"};
    std::string sql;
    for (const auto& t : tables)
        sql += "INSERT INTO CabMesa (mesa, vendedor, STATUS) VALUES ('" + t + "', 1, 0);";
    sql +=
        "INSERT INTO vendedor (codigo, Nome) VALUES (1, 'Ana'); INSERT INTO vendedor (codigo, Nome) VALUES "
        "(2, 'Bruno');";
    test::runIsql(mainText, sql);

    // Slots 1 and 2 print to the pipes; slot 0 never prints; slot 3 goes
    // nowhere.
    TicketPipe k1(f.file("k1.pipe")), k2(f.file("k2.pipe"));
    test::writeLines(f.file("VelmClientServ.ini"), {"nil", "Bar"});
    // Lines: ComboBox1, ComboBox2, two feed-line texts, ComboBox3 to ComboBox5,
    // ..., Edit29 to Edit33 on lines 14 to 18.
    test::writeLines(f.file("ImpPalm.INI"), {"Nao Imprimir", "Informar Porta", "7", "7", "Informar Porta",
                                             "Nao Imprimir", "Nao Imprimir", "N", "", "", "", "", "", "9", "",
                                             f.file("k1.pipe"), f.file("k2.pipe"), "", ""});

    // The kills, and the orders written meanwhile, planned here so that a
    // seed gives the same run. A start takes some 7.5 s to its first cycle;
    // the orders, one to five items each, are spread over the kills and go
    // on while the last start relays them.
    const int kills = 1 + static_cast<int>(rng() % 3);
    std::vector<PlannedOrder> plan;
    std::map<int, int> slotOf;
    std::vector<PlannedOrder> before;
    for (int id = 1; id <= backlog + items;) {
        PlannedOrder o;
        o.table = tables[rng() % tables.size()];
        o.waiter = std::to_string(1 + rng() % 2);
        o.slot = static_cast<int>(rng() % 4);
        const bool early = id <= backlog;
        const int n = 1 + static_cast<int>(rng() % (early ? 50 : 5));
        for (int i = 0; i < n && id <= (early ? backlog : backlog + items); ++i, ++id) {
            o.items.push_back(id);
            slotOf[id] = o.slot;
        }
        (early ? before : plan).push_back(std::move(o));
    }
    items += backlog;
    // A run of the simulator takes some 140 ms.
    const int spreadMs = kills * 7500 + 2000;
    const int pauseMs = std::max(0, spreadMs / static_cast<int>(plan.size()) - 140);
    for (PlannedOrder& o : plan) o.pauseMs = pauseMs ? static_cast<int>(rng() % (2 * pauseMs)) : 0;

    const std::string sim = test::binaryDir() + "/tablet-sim";
    std::atomic<int> simFailures{0};
    auto write = [&](const PlannedOrder& o) {
        std::vector<std::string> args = {sim,        "order",   "--table", o.table,
                                         "--waiter", o.waiter,  "--slot",  std::to_string(o.slot),
                                         "--db",     tabletText};
        for (int id : o.items) {
            args.insert(args.end(), {"--code", "K" + std::to_string(id), "--name",
                                     "Item " + std::to_string(id), "--text", "sem sal", "--price", "2.5"});
        }
        if (test::runToEnd(args, {}) != 0) ++simFailures;
    };
    for (const PlannedOrder& o : before) write(o);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        for (const PlannedOrder& o : plan) {
            write(o);
            std::this_thread::sleep_for(std::chrono::milliseconds(o.pauseMs));
        }
        written = true;
    });
    struct Join {
        std::thread& t;
        ~Join() {
            if (t.joinable()) t.join();
        }
    } join{writer};

    const std::vector<std::string> env = {"VELMORA_BARES=" + f.path(), "QT_QPA_PLATFORM=offscreen",
                                          "XDG_RUNTIME_DIR=" + f.path()};
    db::Connection main(mainText, test::kUser, test::kPassword);
    db::Connection tablet(tabletText, test::kUser, test::kPassword);
    auto pending = [&] { return count(tablet, "select count(*) as n from mesa where mesa <> 'EXCLUIR'"); };
    auto relayed = [&] { return count(main, "select count(*) as n from mesa"); };
    auto mainCodes = [&] {
        std::set<std::string> codes;
        db::Query q(main);
        q.setSql({"select codigo from mesa"});
        q.open();
        for (; !q.eof(); q.next()) codes.insert(q.field("codigo").asString());
        return codes;
    };
    auto journal = [&](const char* where) {
        // The program makes its journal in its first cycle.
        if (count(tablet,
                  "select count(*) as n from rdb$relations where rdb$relation_name = 'GUSTEL_JOURNAL'") == 0)
            return 0L;
        return count(tablet, std::string("select count(*) as n from GUSTEL_JOURNAL") + where);
    };

    // Polls every millisecond: a cycle's work takes some tens of them.
    auto closely = [](auto cond, int seconds) {
        return test::waitFor(cond, seconds, std::chrono::milliseconds(1));
    };
    int killed = 0;
    for (int k = 0; k < kills; ++k) {
        const long before = relayed();
        const size_t before1 = k1.size(), before2 = k2.size();
        test::Program program(f.file("program" + std::to_string(k) + ".log"), env);
        // Every other kill falls up to 2 ms after a ticket of this start
        // comes out (its items wait for their copy then). The others fall at
        // a random point of a cycle's progress: the cycle has begun once a
        // ticket or an item comes out, and relays its rows in a few tens of
        // milliseconds; the kill comes up to 2 ms after a random share (up
        // to three quarters) of the rows pending now is in the main
        // database.
        const bool atTicket =
            killed % 2 == 0 && closely([&] { return k1.size() > before1 || k2.size() > before2; }, 10);
        if (!atTicket) {
            const bool active =
                closely([&] { return k1.size() > before1 || k2.size() > before2 || relayed() > before; }, 40);
            ASSERT_TRUE(active) << program.output();
            const long target =
                relayed() + static_cast<long>(rng() % static_cast<unsigned>(std::max(1L, pending() * 3 / 4)));
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (relayed() < target && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 2000));
        ::kill(program.pid, SIGKILL);
        ::waitpid(program.pid, nullptr, 0);
        program.pid = -1;
        ++killed;
        // Work of the cycle left unfinished: an item printed by this start
        // and not yet in the main database, an open journal entry, or rows
        // relayed and not yet cleaned up.
        bool unfinished = journal(" where STATE = 'S'") > 0 ||
                          count(tablet, "select count(*) as n from mesa where mesa = 'EXCLUIR'") > 0;
        const auto copied = mainCodes();
        for (const auto& [code, n] :
             test::itemLineCounts(k1.text().substr(before1) + k2.text().substr(before2)))
            if (!copied.count(code)) unfinished = true;
        if (unfinished) ++figures.killsInCycle;
    }
    figures.kills += killed;

    {
        // The last start relays everything, the orders still being written
        // included.
        test::Program program(f.file("program-last.log"), env);
        ASSERT_TRUE(test::waitFor([&] { return written && pending() == 0 && relayed() >= items; }, 90))
            << program.output();
        // Its journal entries are gone with the cycle that relayed the last row.
        ASSERT_TRUE(test::waitFor([&] { return journal("") == 0; }, 20)) << program.output();
    }
    writer.join();
    ASSERT_EQ(simFailures.load(), 0);

    std::map<std::string, int> inMain;
    db::Query q(main);
    q.setSql({"select codigo from mesa"});
    q.open();
    for (; !q.eof(); q.next()) ++inMain[q.field("codigo").asString()];

    // Item lines per code, and the tickets that repeat an item of an earlier
    // ticket.
    std::map<std::string, int> printed;
    for (const std::string& text : {k1.text(), k2.text()}) {
        std::set<std::string> seen;
        for (const std::string& ticket : test::splitTickets(text)) {
            bool repeats = false;
            for (const auto& [code, n] : test::itemLineCounts(ticket)) {
                printed[code] += n;
                if (!seen.insert(code).second) repeats = true;
            }
            if (repeats) ++figures.reprintedTickets;
            if (test::markedAsRepeat(ticket)) ++figures.markedTickets;
            if (repeats && !test::markedAsRepeat(ticket)) ++figures.unmarkedRepeats;
        }
    }

    for (int id = 1; id <= items; ++id) {
        const std::string code = "K" + std::to_string(id);
        const int n = inMain.count(code) ? inMain[code] : 0;
        if (n == 0) ++figures.lost;
        if (n > 1) figures.doubled += n - 1;
        const bool prints = slotOf[id] == 1 || slotOf[id] == 2;
        const int p = test::countOf(printed, code);
        if (prints && p == 0) ++figures.unprinted;
        if (p > 1) figures.reprintedItems += p - 1;
    }
    EXPECT_EQ(count(tablet, "select count(*) as n from mesa"), 0);
    figures.items += items;
    ++figures.trials;
}

}  // namespace

TEST(KillAtRandom, NoItemLostOrDoubledAndEveryItemPrinted) {
    const int trials = setting("GUSTEL_KILL_TRIALS", 3);
    const int items = setting("GUSTEL_KILL_ITEMS", 300);
    const int backlog = setting("GUSTEL_KILL_BACKLOG", 0);
    std::mt19937 rng(static_cast<unsigned>(setting("GUSTEL_KILL_SEED", 20261212)));
    Figures figures;
    for (int t = 0; t < trials; ++t) {
        SCOPED_TRACE("trial " + std::to_string(t + 1));
        runTrial(rng, backlog, items, figures);
        if (HasFatalFailure()) return;
    }
    std::printf(
        "kill trials: %d, items: %d, kills: %d (%d inside a cycle), lost: %d, doubled: %d, "
        "printed items never on a ticket: %d, item lines printed again: %d, on %d tickets; tickets marked as "
        "possible repeats: %d, repeats without the mark: %d\n",
        figures.trials, figures.items, figures.kills, figures.killsInCycle, figures.lost, figures.doubled,
        figures.unprinted, figures.reprintedItems, figures.reprintedTickets, figures.markedTickets,
        figures.unmarkedRepeats);
    ASSERT_GT(figures.kills, 0);
    EXPECT_GE(2 * figures.killsInCycle, figures.kills);
    EXPECT_EQ(figures.lost, 0);
    EXPECT_EQ(figures.doubled, 0);
    EXPECT_EQ(figures.unprinted, 0);
    // A ticket comes out again only when a kill fell between its sending and
    // its record.
    EXPECT_LE(figures.reprintedTickets, figures.kills);
    // And says so on its first line.
    EXPECT_EQ(figures.unmarkedRepeats, 0);
    EXPECT_LE(figures.markedTickets, figures.kills);
}
