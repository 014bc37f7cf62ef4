// The built program killed with SIGKILL at random moments of its relay
// cycles and started again, until the tablet database is empty: no item may
// be lost or doubled in the main database, and every item of a printing slot
// must be on at least one kitchen ticket. Kitchen tickets go to named pipes
// read by the test, so that every ticket sent is seen.
//
// GUSTEL_KILL_TRIALS (default 3) and GUSTEL_KILL_ITEMS (default 300) set the
// size; the long run (30 trials and more) is
//   GUSTEL_KILL_TRIALS=30 build/tests/e2e_kill_test
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Counts.h"
#include "Programs.h"
#include "TestDatabases.h"
#include "TicketPipe.h"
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
        reprintedItems = 0;
};

void runTrial(std::mt19937& rng, int items, Figures& figures) {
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

    std::string orders;
    std::map<int, int> slotOf;
    for (int id = 1; id <= items; ++id) {
        const int slot = static_cast<int>(rng() % 4);
        slotOf[id] = slot;
        orders +=
            "INSERT INTO mesa (id, mesa, imp, COZINHA, vend, Codigo, Nomep, Texto, Valor, Quant) VALUES (" +
            std::to_string(id) + ", '" + tables[rng() % tables.size()] + "', '" + std::to_string(slot) +
            "', '9', '" + std::to_string(1 + rng() % 2) + "', 'K" + std::to_string(id) + "', 'Item " +
            std::to_string(id) + "', 'sem sal', 2.5, 1);\n";
    }
    test::runIsql(tabletText, orders);

    const std::vector<std::string> env = {"VELMORA_BARES=" + f.path(), "QT_QPA_PLATFORM=offscreen",
                                          "XDG_RUNTIME_DIR=" + f.path()};
    db::Connection main(mainText, test::kUser, test::kPassword);
    db::Connection tablet(tabletText, test::kUser, test::kPassword);
    auto pending = [&] { return count(tablet, "select count(*) as n from mesa where mesa <> 'EXCLUIR'"); };
    auto relayed = [&] { return count(main, "select count(*) as n from mesa"); };

    const int kills = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < kills && pending() > 0; ++k) {
        const long before = relayed();
        const size_t printedBefore = k1.size() + k2.size();
        test::Program program(f.file("program" + std::to_string(k) + ".log"), env);
        // The cycle has begun once a ticket or an item comes out; the kill
        // falls at a random moment of it.
        const bool active =
            test::waitFor([&] { return k1.size() + k2.size() > printedBefore || relayed() > before; }, 40);
        if (!active) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 250));
        ::kill(program.pid, SIGKILL);
        ::waitpid(program.pid, nullptr, 0);
        program.pid = -1;
        ++figures.kills;
        if (pending() > 0) ++figures.killsInCycle;
    }

    {
        test::Program program(f.file("program-last.log"), env);
        ASSERT_TRUE(test::waitFor([&] { return pending() == 0 && relayed() >= items; }, 90))
            << program.output();
        // Its journal entries are gone with the cycle that relayed the last row.
        test::waitFor([&] { return count(tablet, "select count(*) as n from GUSTEL_JOURNAL") == 0; }, 20);
    }

    std::map<std::string, int> inMain;
    db::Query q(main);
    q.setSql({"select codigo from mesa"});
    q.open();
    for (; !q.eof(); q.next()) ++inMain[q.field("codigo").asString()];

    std::map<std::string, int> printed;
    static const std::regex itemLine("\\r\\n1     (K\\d+)\\r\\n");
    for (const std::string& text : {k1.text(), k2.text()})
        for (std::sregex_iterator it(text.begin(), text.end(), itemLine), end; it != end; ++it)
            ++printed[(*it)[1].str()];

    for (int id = 1; id <= items; ++id) {
        const std::string code = "K" + std::to_string(id);
        const int n = inMain.count(code) ? inMain[code] : 0;
        if (n == 0) ++figures.lost;
        if (n > 1) figures.doubled += n - 1;
        const bool prints = slotOf[id] == 1 || slotOf[id] == 2;
        const int p = printed.count(code) ? printed[code] : 0;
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
    std::mt19937 rng(static_cast<unsigned>(setting("GUSTEL_KILL_SEED", 20261212)));
    Figures figures;
    for (int t = 0; t < trials; ++t) {
        SCOPED_TRACE("trial " + std::to_string(t + 1));
        runTrial(rng, items, figures);
        if (HasFatalFailure()) return;
    }
    std::printf(
        "kill trials: %d, items: %d, kills: %d (%d with rows still pending), lost: %d, doubled: %d, "
        "printed items never on a ticket: %d, item lines printed again: %d\n",
        figures.trials, figures.items, figures.kills, figures.killsInCycle, figures.lost, figures.doubled,
        figures.unprinted, figures.reprintedItems);
    EXPECT_EQ(figures.lost, 0);
    EXPECT_EQ(figures.doubled, 0);
    EXPECT_EQ(figures.unprinted, 0);
}
