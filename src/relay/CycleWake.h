#pragma once
// When the next relay cycle starts, given the tablet database's order
// notifications and the cycles that ran. Plain bookkeeping over times in
// milliseconds of one steady clock; the main window drives a timer from it.
//
// - A notification starts a cycle once the notifications have been quiet
//   for kQuietMs (the rows of one order, inserted one by one, go out on one
//   ticket), and at most kGatherMs after the first one of the lot (an order
//   still coming in then is left for the next cycle by the relay itself).
// - Never while a cycle runs. A notification that came while a cycle ran
//   gives one cycle after it; one received before the running or last cycle
//   started is already answered by that cycle.
// - At least kSpacingMs between cycle starts: at most four cycles a second,
//   however many notifications come.
// - A cycle that left a batch for later (its order still coming in) gets the
//   next cycle once the notifications have been quiet for kQuietMs, without
//   the spacing: the order goes out as soon as it is whole.
// - After a failed cycle the notifications wait for the same pause as the
//   poll (cyclePauseMs), so that an error is not repeated at every insert.
// - The poll: a cycle also starts cyclePauseMs after the last one ended,
//   notifications or not.
#include <cstdint>
#include <optional>

namespace gustel {

class CycleWake {
public:
    using Ms = int64_t;
    static constexpr Ms kQuietMs = 150;
    static constexpr Ms kGatherMs = 250;
    static constexpr Ms kSpacingMs = 250;

    // A notification received at t.
    void notified(Ms t);
    void cycleStarted(Ms t);
    // consecutiveFailures: 0 when the cycle ended cleanly, otherwise how many
    // cycles in a row ended by the same error (as cyclePauseMs counts them).
    void cycleEnded(Ms t, int consecutiveFailures);
    // The cycle that ran left a batch for later; lastNotice: the newest
    // notification received.
    void leftForLater(Ms lastNotice);

    bool running() const { return running_; }
    // When a cycle should start for the notifications waiting; none while a
    // cycle runs or when none waits.
    std::optional<Ms> eventStart() const;
    // When the poll starts the next cycle; none before a first cycle ended
    // and while a cycle runs.
    std::optional<Ms> pollStart() const;
    // The earlier of the two.
    std::optional<Ms> nextStart() const;

private:
    bool running_ = false;
    std::optional<Ms> lastStart_, lastEnd_;
    Ms pause_ = 0;  // after lastEnd_, before the poll and any notification's cycle
    bool failed_ = false;
    std::optional<Ms> first_, last_;  // notifications waiting for a cycle
    std::optional<Ms> later_;         // when a batch left for later is taken
};

}  // namespace gustel
