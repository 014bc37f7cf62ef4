// When the next relay cycle starts, from tables of notification and cycle
// sequences; and the bound on cycles a second under a stream of
// notifications.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "relay/CycleWake.h"

namespace gustel {
namespace {

using Ms = CycleWake::Ms;

// n<t>: notification received at t; s<t>: cycle started at t; e<t>: cycle
// ended cleanly at t; f<k>@<t>: cycle ended at t, the k-th failure in a row.
struct Step {
    char kind;
    Ms t;
    int failures = 0;
};
Step n(Ms t) { return {'n', t}; }
Step s(Ms t) { return {'s', t}; }
Step e(Ms t) { return {'e', t}; }
Step f(int k, Ms t) { return {'f', t, k}; }
// l<t>: the cycle that ran left a batch for later, the newest notification at t.
Step l(Ms t) { return {'l', t}; }

void play(CycleWake& w, const std::vector<Step>& steps) {
    for (const Step& st : steps) {
        switch (st.kind) {
            case 'n': w.notified(st.t); break;
            case 's': w.cycleStarted(st.t); break;
            case 'e': w.cycleEnded(st.t, 0); break;
            case 'f': w.cycleEnded(st.t, st.failures); break;
            case 'l': w.leftForLater(st.t); break;
        }
    }
}

struct Case {
    const char* what;
    std::vector<Step> steps;
    std::optional<Ms> eventStart;
    std::optional<Ms> pollStart;
};

const std::optional<Ms> none;

TEST(CycleWake, NextStartFromTheSequence) {
    const std::vector<Case> cases = {
        {"nothing yet", {}, none, none},
        {"one notification, no cycle before: after the quiet time", {n(1000)}, 1150, none},
        {"items one by one: quiet time after the last", {n(1000), n(1050), n(1090)}, 1240, none},
        {"notifications that never stop: at most 250 ms after the first",
         {n(1000), n(1100), n(1200), n(1300), n(1400), n(1500), n(1600)},
         1250,
         none},
        {"received out of order: first and last by their times", {n(1100), n(1000)}, 1250, none},
        {"quiet time over long after the last cycle", {s(0), e(100), n(1000)}, 1150, 5100},
        {"a batch left for later: quiet time after the newest notification, no spacing",
         {n(1000), n(1100), s(1250), n(1260), e(1280), l(1260)},
         1410,
         6280},
        {"a batch left for later, its order still coming in: quiet time after its last row",
         {s(1250), n(1260), e(1280), l(1260), n(1300), n(1350)},
         1500,
         6280},
        {"a batch left for later, quiet already: at the cycle's end",
         {s(1250), e(1500), l(1200)},
         1500,
         6500},
        {"a batch left for later after a failed cycle: the pause holds",
         {s(1250), f(1, 1300), l(1260)},
         6300,
         6300},
        {"a cycle started 100 ms before: 250 ms between starts", {s(950), e(980), n(1000)}, 1200, 5980},
        {"while a cycle runs: nothing", {s(1000), n(1100)}, none, none},
        {"during a long cycle: right after it ends", {s(1000), n(1100), e(1400)}, 1400, 6400},
        {"during a short cycle: quiet time, and 250 ms after its start",
         {s(1000), n(1010), e(1030)},
         1250,
         6030},
        {"during a cycle, received after its end: still one cycle", {s(1000), e(1300), n(1200)}, 1350, 6300},
        {"received before the cycle's start: that cycle found the rows",
         {n(990), s(1000), e(1100)},
         none,
         6100},
        {"stamped before the start but handed over after the end: answered",
         {s(1000), e(1100), n(990)},
         none,
         6100},
        {"before and during a cycle: one cycle after it",
         {n(900), n(950), s(1000), n(1050), e(1400)},
         1400,
         6400},
        {"a woken cycle takes everything before its start", {n(1000), n(1050), s(1200), e(1240)}, none, 6240},
        {"first failure: the notification waits for the poll's pause",
         {s(1000), f(1, 1100), n(1200)},
         6100,
         6100},
        {"second failure in a row: 10 s", {s(1000), f(2, 1100), n(1200)}, 11100, 11100},
        {"after a clean cycle again: back to the quiet time",
         {s(1000), f(1, 1100), s(6100), e(6200), n(7000)},
         7150,
         11200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CycleWake w;
        play(w, c.steps);
        EXPECT_EQ(w.eventStart(), c.eventStart);
        EXPECT_EQ(w.pollStart(), c.pollStart);
        std::optional<Ms> next = c.eventStart ? c.eventStart : c.pollStart;
        if (c.eventStart && c.pollStart) next = std::min(*c.eventStart, *c.pollStart);
        EXPECT_EQ(w.nextStart(), next);
    }
}

// A driver that starts a cycle whenever nextStart says so, each cycle taking
// `length` ms, under notifications every `every` ms for `span` ms. Returns the
// start times.
std::vector<Ms> drive(Ms every, Ms span, Ms length, int failuresFrom = -1) {
    CycleWake w;
    std::vector<Ms> starts;
    Ms nextNote = 0;
    Ms runningUntil = -1;
    int failures = 0;
    for (Ms t = 0; t <= span + 10000; ++t) {
        if (runningUntil == t) {
            const bool fails = failuresFrom >= 0 && static_cast<int>(starts.size()) > failuresFrom;
            failures = fails ? failures + 1 : 0;
            w.cycleEnded(t, failures);
            runningUntil = -1;
        }
        if (t == nextNote && t <= span) {
            w.notified(t);
            nextNote += every;
        }
        if (runningUntil < 0) {
            const auto at = w.nextStart();
            if (at && *at <= t) {
                EXPECT_EQ(*at, t) << "a start was missed";
                w.cycleStarted(t);
                starts.push_back(t);
                runningUntil = t + length;
            }
        }
    }
    return starts;
}

TEST(CycleWake, AtMostFourCyclesASecondHoweverManyNotifications) {
    struct Load {
        Ms every, span, length;
    };
    for (const Load& load : {Load{1, 3000, 20}, Load{10, 3000, 5}, Load{100, 3000, 60}, Load{2, 100, 30}}) {
        SCOPED_TRACE("every " + std::to_string(load.every) + " ms, cycles of " + std::to_string(load.length));
        const std::vector<Ms> starts = drive(load.every, load.span, load.length);
        ASSERT_FALSE(starts.empty());
        for (size_t i = 1; i < starts.size(); ++i)
            EXPECT_GE(starts[i] - starts[i - 1], CycleWake::kSpacingMs);
        // The last notification (at span) answered by a woken cycle, not by
        // the poll.
        EXPECT_TRUE(std::any_of(starts.begin(), starts.end(), [&](Ms t) {
            return t >= load.span && t <= load.span + CycleWake::kGatherMs;
        }));
    }
    // A burst of 50 notifications within 100 ms: one cycle for all of them,
    // then the poll 5 s after it.
    const std::vector<Ms> burst = drive(2, 98, 30);
    ASSERT_GE(burst.size(), 1u);
    EXPECT_EQ(burst[0], 248);
    ASSERT_GE(burst.size(), 2u);
    EXPECT_EQ(burst[1], 248 + 30 + 5000);
}

TEST(CycleWake, FailingCyclesAreNotRepeatedAtEveryNotification) {
    // From the second cycle on every cycle fails; notifications keep coming
    // every 50 ms: the cycles follow the growing pause, not the notifications.
    const std::vector<Ms> starts = drive(50, 20000, 10, 1);
    // Never quiet for 150 ms: 250 ms after the first notification, then 250
    // ms after the first one the second cycle has to answer.
    EXPECT_EQ(starts, (std::vector<Ms>{250, 500, 5510, 15520}));
}

}  // namespace
}  // namespace gustel
