// Two copies of the built program relaying the same tablet database at
// once, built without the lease (gustel-tablet-unleased) and the main database
// 150 ms away (a proxy holds every packet back 75 ms each way), so that each
// relay finds the other's batches half done: every item still reaches the
// main database exactly once. The journal alone keeps them apart: a row is
// claimed for its ticket in a transaction that conflicts with the other
// relay's claim, and the entry "row R becomes item N" is held from before the
// insert until the row is marked.
//
// GUSTEL_RACE_RUNS (default 1) and GUSTEL_RACE_ITEMS (default 80) set the
// size; the long run is
//   GUSTEL_RACE_RUNS=10 GUSTEL_RACE_ITEMS=200 build/tests/e2e/e2e_standby_race_test
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TwoRelays.h"

using namespace gustel;

TEST(StandbyRace, TwoRelaysAtOnceNeverDoubleAnItem) {
    const int runs = test::setting("GUSTEL_RACE_RUNS", 1);
    const int items = test::setting("GUSTEL_RACE_ITEMS", 80);
    test::SlowProxy proxy(3050, 75);
    test::TwoRelays two("127.0.0.1/" + std::to_string(proxy.port()));
    auto a = two.start(0, "relay0.log", {}, "gustel-tablet-unleased");
    auto b = two.start(1, "relay1.log", {}, "gustel-tablet-unleased");
    // Both running before the first orders.
    ASSERT_TRUE(test::waitFor(
        [&] {
            return test::logSays(*a, "Banco do tablet aberto") && test::logSays(*b, "Banco do tablet aberto");
        },
        30));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::mt19937 rng(20261213);
    int lost = 0, doubled = 0, total = 0, byBoth = 0;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        const int from = two.nextItem();
        // Orders of one to five items, written one after the other: both
        // relays wake to them.
        for (int left = items; left > 0;) {
            const int n = std::min(left, 1 + static_cast<int>(rng() % 5));
            std::vector<int> order;
            for (int i = 0; i < n; ++i) order.push_back(two.allocate(1));
            two.writeOrder(two.tablet, two.tables[rng() % two.tables.size()], order);
            left -= n;
        }
        ASSERT_TRUE(two.allRelayed(240)) << a->output() << b->output();
        const auto f = two.figures(from);
        lost += f.lost;
        doubled += f.doubled;
        total += f.items;
        // Both relays did relay in this run.
        std::set<int> senders;
        for (const auto& t : two.tickets()) senders.insert(t.relay);
        if (senders.size() == 2) ++byBoth;
    }
    // The race took place: a relay found rows it had printed or recorded
    // already completed, or being completed, by the other.
    auto times = [](const std::string& log, const std::string& words) {
        int n = 0;
        for (size_t at = log.find(words); at != std::string::npos; at = log.find(words, at + 1)) ++n;
        return n;
    };
    const int stopped = times(a->output() + b->output(), "por outro repasse");
    std::printf(
        "two relays at once, main database 150 ms away: %d runs, %d items, lost: %d, doubled: %d; tickets "
        "from "
        "both relays in %d runs; batches stopped because the other relay had their items: %d\n",
        runs, total, lost, doubled, byBoth, stopped);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(doubled, 0);
    // Both relayed at once.
    EXPECT_GT(byBoth + stopped, 0) << a->output() << b->output();
    EXPECT_TRUE(a->running());
    EXPECT_TRUE(b->running());
}
