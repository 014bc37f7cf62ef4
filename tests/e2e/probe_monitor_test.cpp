// Kitchen monitor rows once. Printer slot 1 goes to "Monitor Cozinha": a
// ticket of five items writes five rows into the main database's cozinha2.
// The table refuses the third row of the first sending (a trigger counting
// with a sequence, which no rollback takes back); the sending is tried again
// and every item ends up in cozinha2 exactly once: a ticket's rows go in one
// transaction, or only the missing ones are sent again.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Programs.h"
#include "RelayInstall.h"

using namespace gustel;

TEST(KitchenMonitor, ASendingFailedHalfwayLeavesEachItemOnce) {
    constexpr int kItems = 5;
    test::RelayInstall install;
    install.selectors[1] = test::kMonitorDestination;
    install.writeSettings();
    test::runIsql(install.mainText,
                  "CREATE SEQUENCE PROBE_MONITOR_ROWS;\n"
                  "CREATE EXCEPTION PROBE_MONITOR_REFUSED 'linha do monitor recusada';\n"
                  "SET TERM ^ ;\n"
                  "CREATE TRIGGER PROBE_MONITOR_THIRD FOR cozinha2 ACTIVE BEFORE INSERT POSITION 0 AS\n"
                  "BEGIN\n"
                  "  IF (GEN_ID(PROBE_MONITOR_ROWS, 1) = 3) THEN EXCEPTION PROBE_MONITOR_REFUSED;\n"
                  "END^\n"
                  "SET TERM ; ^");
    std::vector<test::OrderRow> rows;
    for (int i = 1; i <= kItems; ++i)
        rows.push_back({install.nextTabletId(), "000012", "1", "1", "M" + std::to_string(i),
                        "Prato M" + std::to_string(i), "10"});
    install.write(rows);

    test::Program program(install.file("program.log"), install.env());
    auto monitorRows = [&] { return test::count(install.main, "select count(*) as n from cozinha2"); };
    auto waiting = [&] {
        return test::count(install.tablet, "select count(*) as n from GUSTEL_TICKETS where STATE = 'W'");
    };
    // The refusal happened, and the ticket no longer waits.
    const bool refused = test::waitFor(
        [&] {
            return test::count(install.main, "select gen_id(PROBE_MONITOR_ROWS, 0) as n from rdb$database") >=
                   3;
        },
        30);
    const bool settled =
        refused && test::waitFor([&] { return monitorRows() >= kItems && waiting() == 0; }, 30);
    EXPECT_TRUE(install.completeCycles(1, 20));

    std::string figures;
    int once = 0;
    for (int i = 1; i <= kItems; ++i) {
        const std::string name = "Prato M" + std::to_string(i);
        const long n =
            test::count(install.main, "select count(*) as n from cozinha2 where produto = '" + name + "'");
        figures += " " + name + ": " + std::to_string(n) + ";";
        if (n == 1) ++once;
    }
    std::printf("cozinha2 rows: %ld for %d items;%s tickets waiting: %ld\n", monitorRows(), kItems,
                figures.c_str(), waiting());
    EXPECT_TRUE(refused) << install.log();
    EXPECT_TRUE(settled) << install.log();
    EXPECT_EQ(once, kItems);
    EXPECT_EQ(monitorRows(), kItems);
    EXPECT_EQ(install.mainCodes().size(), static_cast<size_t>(kItems));
}
