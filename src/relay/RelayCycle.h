#pragma once
// One relay cycle: kitchen tickets and order transfer for every pending
// order batch (phase A), the clean-up, then the bill requests (phase B).
// Its pieces live in files of their own (PendingOrders, OrderSettling,
// MainLists, KitchenBatches, JournalRecovery, CycleTransfer, CycleTexts);
// RelayCycleRun sequences them.
#include <chrono>
#include <memory>

#include "relay/CycleTexts.h"
#include "relay/OrderSettling.h"
#include "relay/Relay.h"

namespace gustel {

// One cycle worked in slices, so that a long one (a backlog of thousands of
// rows) never holds the program's events: each step does the cycle's work
// until its time is spent (at least one piece of it) and says whether the
// cycle is done; the caller lets its events in between two steps. New
// orders noticed meanwhile (the order event) go to the kitchen at the start
// of the next step, before older rows that only wait for their transfer.
// First the journal's unfinished entries are completed. A step's error that
// is not a row's own (database, files of phase B) ends the cycle by an
// exception; what was written stays written, and the journal lets the next
// cycle complete it.
class RelayCycleRun {
public:
    RelayCycleRun(RelayParts parts, RelayState& relay);
    ~RelayCycleRun();
    RelayCycleRun(const RelayCycleRun&) = delete;
    RelayCycleRun& operator=(const RelayCycleRun&) = delete;

    // Works until budget is spent or the cycle is done; true when done.
    bool step(std::chrono::milliseconds budget);

private:
    struct State;
    std::unique_ptr<State> s_;
};

// How long a step of a cycle worked in slices should take.
inline constexpr std::chrono::milliseconds kCycleStepBudget{30};

}  // namespace gustel
