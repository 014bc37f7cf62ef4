// A lasting failure after a kitchen ticket was sent does not reprint it in a
// loop. The ticket records table of the tablet database refuses every new
// kitchen ticket record for a while (a trigger raising an exception, as a
// full disk or a broken table would): the ticket is not sent again while
// its record cannot be written; once the table takes records again, it is
// recorded, its item is copied once, and it was printed exactly once in
// all.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "Programs.h"
#include "RelayInstall.h"
#include "TicketPipe.h"

using namespace gustel;

TEST(TicketRecord, ARecordThatCannotBeWrittenDoesNotReprintTheTicket) {
    test::RelayInstall install;
    test::TicketPipe k1(install.file("k1.pipe"));
    install.sendTo(1, install.file("k1.pipe"));

    test::Program program(install.file("program.log"), install.env());
    // The program makes its ticket records table in its first cycle.
    ASSERT_TRUE(install.completeCycles(1, 30)) << install.log();
    test::runIsql(install.tabletText,
                  "CREATE EXCEPTION PROBE_RECORD_REFUSED 'registro de ticket recusado';\n"
                  "SET TERM ^ ;\n"
                  "CREATE TRIGGER PROBE_RECORD_FAIL FOR GUSTEL_TICKETS ACTIVE BEFORE INSERT POSITION 0 AS\n"
                  "BEGIN\n"
                  "  IF (NEW.KIND = 'K') THEN EXCEPTION PROBE_RECORD_REFUSED;\n"
                  "END^\n"
                  "SET TERM ; ^");
    install.write({{install.nextTabletId(), "000012", "1", "1", "R1", "Item R1"}});

    // The fault lasts 30 s from the order: the order wakes a cycle at once,
    // and three cycles or more run, even when each one fails and the pause
    // grows (5, 10 s).
    auto printed = [&] { return test::countOf(test::itemLineCounts(k1.text()), "R1"); };
    std::this_thread::sleep_for(std::chrono::seconds(30));
    const int duringFault = printed();

    test::runIsql(install.tabletText, "DROP TRIGGER PROBE_RECORD_FAIL;");
    auto records = [&] {
        return test::count(install.tablet,
                           "select count(*) as n from GUSTEL_TICKETS where KIND = 'K' and MESA = '000012'");
    };
    const bool recorded = test::waitFor([&] { return records() > 0 && install.inMain("R1") > 0; }, 40);
    const bool cycles = recorded && install.completeCycles(2, 30);
    std::printf(
        "R1 printed %d times in the 30 s of the fault, %d in all; records of its ticket: %ld, copies: %ld\n",
        duringFault, printed(), records(), install.inMain("R1"));
    // Once at most while the record cannot be written (a program that
    // records before it sends may hold the ticket back), once in all.
    EXPECT_LE(duringFault, 1);
    EXPECT_TRUE(recorded) << install.log();
    EXPECT_TRUE(cycles);
    EXPECT_EQ(printed(), 1);
    EXPECT_EQ(records(), 1);
    EXPECT_EQ(install.inMain("R1"), 1);
    EXPECT_EQ(install.inTablet("R1"), 0);
}
