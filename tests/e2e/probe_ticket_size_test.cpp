// A kitchen ticket that waits is kept whole: an order of 150 items with long
// complements (some 60 KB of ticket text) goes to an address whose folder
// does not exist yet; once the folder and the pipe are there, the ticket
// sent after waiting carries every one of the 150 items, once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Programs.h"
#include "RelayInstall.h"
#include "TicketPipe.h"

using namespace gustel;

TEST(TicketSize, AWaitingTicketOf150ItemsIsSentWhole) {
    constexpr int kItems = 150;
    test::RelayInstall install;
    const std::string pipe = install.file("cozinha/k1.pipe");
    install.sendTo(1, pipe);
    // 300 characters of complement: nine printed lines each.
    std::string complement;
    while (complement.size() < 300) complement += "sem cebola, molho a parte, bem passado; ";
    complement.resize(300);
    std::vector<test::OrderRow> rows;
    for (int i = 1; i <= kItems; ++i)
        rows.push_back({install.nextTabletId(), "000012", "1", "1", "L" + std::to_string(i),
                        "Prato " + std::to_string(i), "10", "1", complement});
    install.write(rows);

    test::Program program(install.file("program.log"), install.env());
    ASSERT_TRUE(test::waitFor(
        [&] {
            return install.mainCodes().size() == kItems &&
                   test::count(install.tablet,
                               "select count(*) as n from GUSTEL_TICKETS where STATE = 'W'") == 1;
        },
        40))
        << install.log();

    ::mkdir(install.file("cozinha").c_str(), 0777);
    test::TicketPipe k1(pipe);
    test::waitFor(
        [&] {
            return k1.size() > 0 &&
                   test::count(install.tablet,
                               "select count(*) as n from GUSTEL_TICKETS where STATE = 'W'") == 0;
        },
        30);
    // One more cycle: nothing else is on its way.
    EXPECT_TRUE(install.completeCycles(1, 20));
    const auto received = test::itemLineCounts(k1.text());
    int once = 0, more = 0;
    for (int i = 1; i <= kItems; ++i) {
        const int n = test::countOf(received, "L" + std::to_string(i));
        if (n == 1) ++once;
        if (n > 1) ++more;
    }
    std::printf(
        "items of the order: %d, received once: %d, more than once: %d, missing: %d; bytes received: %zu\n",
        kItems, once, more, kItems - once - more, k1.size());
    EXPECT_EQ(once, kItems);
    EXPECT_EQ(more, 0);
}
