// Two copies of the built program on one pair of databases, as on two
// computers of a bar: one relays, the other stands by. Orders come every
// second. The active one killed (SIGKILL) at random moments of its cycles:
// the other relays within 15 s of the kill, every item reaches the main
// database once and the kitchen at least once, and a ticket that may repeat
// one sent before says so. The active one frozen (SIGSTOP) for 30 s: the
// other takes over, and the frozen one, woken, sends nothing and stands by.
// The active one closed: the other is active within 6 s.
//
// Every other kill falls within 5 ms of one of the active relay's tickets
// coming out, inside its cycle; the others at a random moment.
//
// GUSTEL_STANDBY_KILLS (default 3) sets the number of kills; the long run is
//   GUSTEL_STANDBY_KILLS=20 build/tests/e2e/e2e_standby_test
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Programs.h"
#include "TwoRelays.h"

using namespace gustel;
using test::Clock;
using test::secondsBetween;

namespace {

constexpr const char* kStandbyWords = "Repasse em espera";
constexpr const char* kActiveWords = "Repasse ativo neste computador";

// Starts relay 0, waits until it holds the lease, then relay 1, and waits
// until it stands by.
void startPair(test::TwoRelays& two, std::unique_ptr<test::Program> programs[2]) {
    programs[0] = two.start(0, "relay0-start.log");
    ASSERT_TRUE(test::waitFor([&] { return two.leaseHolder() == programs[0]->pid; }, 30))
        << programs[0]->output();
    programs[1] = two.start(1, "relay1-start.log");
    ASSERT_TRUE(test::waitFor([&] { return test::logSays(*programs[1], kStandbyWords); }, 30))
        << programs[1]->output();
}

void expectWholeRun(const test::TwoRelays::Figures& f) {
    EXPECT_EQ(f.lost, 0);
    EXPECT_EQ(f.doubled, 0);
    EXPECT_EQ(f.unprinted, 0);
    EXPECT_EQ(f.unmarkedRepeats, 0);
}

}  // namespace

TEST(Standby, KilledActiveRelayIsReplacedWithinFifteenSecondsNothingLostOrDoubled) {
    const int kills = test::setting("GUSTEL_STANDBY_KILLS", 3);
    std::mt19937 rng(static_cast<unsigned>(test::setting("GUSTEL_STANDBY_SEED", 20261213)));
    test::TwoRelays two;
    std::unique_ptr<test::Program> programs[2];
    startPair(two, programs);
    if (HasFatalFailure()) return;
    two.startOrders(rng());
    int active = 0;
    std::vector<double> takeovers, firstItems;
    int killsInCycle = 0;
    for (int k = 0; k < kills; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k + 1));
        // A kill at a random moment of the active relay's cycles: every
        // other kill a few milliseconds after one of its tickets came out
        // (inside the cycle, between the sending and its records), the
        // others once an item written from now on is in the main database
        // and a random share of the cycle period later.
        if (k % 2 == 0) {
            const size_t printed = two.pipes[active]->size();
            const auto giveUp = Clock::now() + std::chrono::seconds(30);
            while (two.pipes[active]->size() == printed && Clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            ASSERT_GT(two.pipes[active]->size(), printed) << programs[active]->output();
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 5000));
        } else {
            const int from = two.nextItem();
            ASSERT_TRUE(test::waitFor([&] { return two.relayedFrom(from); }, 30))
                << programs[active]->output();
            std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 5000));
        }
        const int itemAtKill = two.nextItem();
        const auto killedAt = Clock::now();
        const long standbyPid = programs[1 - active]->pid;
        test::killNow(*programs[active]);
        // Work of the cycle left unfinished: an open journal entry, or rows
        // relayed and not yet cleaned up.
        if (two.journal() > 0 ||
            test::count(two.tablet, "select count(*) as n from mesa where mesa = 'EXCLUIR'") > 0)
            ++killsInCycle;
        ASSERT_TRUE(test::waitFor([&] { return two.leaseHolder() == standbyPid; }, 30))
            << programs[1 - active]->output();
        takeovers.push_back(secondsBetween(killedAt, Clock::now()));
        ASSERT_TRUE(test::waitFor([&] { return two.relayedFrom(itemAtKill); }, 30))
            << programs[1 - active]->output();
        firstItems.push_back(secondsBetween(killedAt, Clock::now()));
        EXPECT_TRUE(test::logSays(*programs[1 - active], kActiveWords));
        // The killed computer comes back, and stands by.
        programs[active] =
            two.start(active, "relay" + std::to_string(active) + "-" + std::to_string(k) + ".log");
        ASSERT_TRUE(test::waitFor([&] { return test::logSays(*programs[active], kStandbyWords); }, 30))
            << programs[active]->output();
        active = 1 - active;
    }
    two.stopOrders();
    ASSERT_TRUE(two.allRelayed(60)) << programs[active]->output();
    const auto f = two.figures();
    const double worstTakeover = *std::max_element(takeovers.begin(), takeovers.end());
    const double worstFirst = *std::max_element(firstItems.begin(), firstItems.end());
    double sum = 0;
    for (double t : firstItems) sum += t;
    std::printf(
        "standby kills: %d (%d inside a cycle), items: %d, lost: %d, doubled: %d, never printed: %d, item "
        "lines printed again: "
        "%d "
        "on %d tickets, tickets marked as possible repeats: %d, repeats without the mark: %d; lease taken "
        "over "
        "%.1f s after the kill at worst, first new item relayed %.1f s at worst (%.1f s on average)\n",
        kills, killsInCycle, f.items, f.lost, f.doubled, f.unprinted, f.repeatedLines, f.repeatTickets,
        f.markedTickets, f.unmarkedRepeats, worstTakeover, worstFirst,
        sum / static_cast<double>(firstItems.size()));
    expectWholeRun(f);
    EXPECT_LE(worstFirst, 15.0);
    // A ticket comes out again only when a kill fell between its sending and
    // its record.
    EXPECT_LE(f.repeatTickets, kills);
}

TEST(Standby, FrozenActiveRelaySendsNothingAfterItWakesAndStandsBy) {
    test::TwoRelays two;
    std::unique_ptr<test::Program> programs[2];
    startPair(two, programs);
    if (HasFatalFailure()) return;
    two.startOrders(7);
    const int from = two.nextItem();
    ASSERT_TRUE(test::waitFor([&] { return two.relayedFrom(from); }, 30)) << programs[0]->output();
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    ::kill(programs[0]->pid, SIGSTOP);
    const auto stoppedAt = Clock::now();
    const long standbyPid = programs[1]->pid;
    ASSERT_TRUE(test::waitFor([&] { return two.leaseHolder() == standbyPid; }, 25)) << programs[1]->output();
    const double takeover = secondsBetween(stoppedAt, Clock::now());
    const int afterTakeover = two.nextItem();
    ASSERT_TRUE(test::waitFor([&] { return two.relayedFrom(afterTakeover); }, 20)) << programs[1]->output();
    std::this_thread::sleep_until(stoppedAt + std::chrono::seconds(30));
    const auto wokenAt = Clock::now();
    ::kill(programs[0]->pid, SIGCONT);
    ASSERT_TRUE(test::waitFor([&] { return test::logSays(*programs[0], kStandbyWords); }, 15))
        << programs[0]->output();
    // Orders go on for a while with the woken relay on standby.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    two.stopOrders();
    ASSERT_TRUE(two.allRelayed(60)) << programs[1]->output();
    EXPECT_EQ(two.leaseHolder(), standbyPid);

    int sentAfterWaking = 0;
    for (const auto& t : two.tickets())
        if (t.relay == 0 && t.at >= wokenAt) ++sentAfterWaking;
    const auto f = two.figures();
    std::printf(
        "frozen 30 s: lease taken over after %.1f s; items: %d, lost: %d, doubled: %d, tickets sent by the "
        "woken relay: %d, tickets marked as possible repeats: %d\n",
        takeover, f.items, f.lost, f.doubled, sentAfterWaking, f.markedTickets);
    EXPECT_LE(takeover, 20.0);
    EXPECT_EQ(sentAfterWaking, 0);
    expectWholeRun(f);
}

TEST(Standby, ClosingTheActiveRelayHandsOverWithinSixSeconds) {
    test::TwoRelays two;
    std::unique_ptr<test::Program> programs[2];
    startPair(two, programs);
    if (HasFatalFailure()) return;
    const long standbyPid = programs[1]->pid;
    const auto closedAt = Clock::now();
    // Ended as the system ends it (SIGTERM). The database client closes its
    // attachments on that signal before the window can give the lease up:
    // the standby sees the active relay's attachment gone at its next look.
    ::kill(programs[0]->pid, SIGTERM);
    ASSERT_TRUE(test::waitFor([&] { return two.leaseHolder() == standbyPid; }, 15)) << programs[1]->output();
    const double handover = secondsBetween(closedAt, Clock::now());
    ASSERT_TRUE(test::waitFor([&] { return !programs[0]->running(); }, 15));
    std::printf("closed: the standby relay was active %.1f s later\n", handover);
    EXPECT_LE(handover, 6.0);
    // And relays.
    two.writeOrder(two.tablet, "000012", {two.allocate(1), two.allocate(1)});
    ASSERT_TRUE(two.allRelayed(20)) << programs[1]->output();
    const auto f = two.figures();
    expectWholeRun(f);
    for (const auto& t : two.tickets()) EXPECT_EQ(t.relay, 1);
}
