// How long a kitchen ticket has waited is measured by the program's own
// monotonic clock while it runs, not by the database server's clock. A
// ticket waits for an address whose folder is missing; the server's clock
// jumps 16 minutes ahead (its record is shifted back by as much, which is
// the same to the program); a cycle runs; then the folder is there: the
// ticket, which has waited for some seconds, still goes out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "Programs.h"
#include "RelayInstall.h"
#include "TicketPipe.h"

using namespace gustel;

TEST(WaitingTicket, AServerClockJumpDoesNotExpireIt) {
    test::RelayInstall install;
    const std::string pipe = install.file("cozinha/k1.pipe");
    install.sendTo(1, pipe);
    install.write({{install.nextTabletId(), "000012", "1", "1", "C1", "Item C1"}});

    test::Program program(install.file("program.log"), install.env());
    auto state = [&](char s) {
        return test::count(
            install.tablet,
            std::string("select count(*) as n from GUSTEL_TICKETS where STATE = '") + s + "' and KIND = 'K'");
    };
    ASSERT_TRUE(test::waitFor([&] { return install.inMain("C1") == 1 && state('W') == 1; }, 30))
        << install.log();

    test::exec(install.tablet,
               "update GUSTEL_TICKETS set MOMENT = dateadd(-16 minute to MOMENT) where STATE = 'W'");
    ASSERT_TRUE(install.completeCycles(1, 20)) << install.log();
    const long failedAfterJump = state('F');

    ::mkdir(install.file("cozinha").c_str(), 0777);
    test::TicketPipe k1(pipe);
    auto received = [&] { return test::countOf(test::itemLineCounts(k1.text()), "C1"); };
    test::waitFor([&] { return received() > 0; }, 20);
    EXPECT_TRUE(install.completeCycles(1, 20));
    std::printf("after the clock jump: tickets failed %ld; C1 received %d times\n", failedAfterJump,
                received());
    EXPECT_EQ(failedAfterJump, 0);
    EXPECT_EQ(received(), 1);
}
