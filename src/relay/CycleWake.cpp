#include "relay/CycleWake.h"

#include <algorithm>

#include "relay/RelayCycle.h"

namespace gustel {

void CycleWake::notified(Ms t) {
    // Received before the cycle that runs or ran last began: the rows were
    // committed before its queries, which saw them.
    if (lastStart_ && t < *lastStart_) return;
    if (!first_ || t < *first_) first_ = t;
    if (!last_ || t > *last_) last_ = t;
    // The order still coming in: quiet time after its newest row.
    if (later_) later_ = std::max(*later_, t + kQuietMs);
}

void CycleWake::leftForLater(Ms lastNotice) { later_ = lastNotice + kQuietMs; }

void CycleWake::cycleStarted(Ms t) {
    running_ = true;
    lastStart_ = t;
    later_.reset();
    // What came before this start is this cycle's to find.
    if (last_ && *last_ < t) first_.reset(), last_.reset();
    if (first_ && *first_ < t) first_ = t;
}

void CycleWake::cycleEnded(Ms t, int consecutiveFailures) {
    running_ = false;
    lastEnd_ = t;
    failed_ = consecutiveFailures > 0;
    pause_ = cyclePauseMs(consecutiveFailures);
}

std::optional<CycleWake::Ms> CycleWake::eventStart() const {
    if (running_ || (!first_ && !later_)) return std::nullopt;
    std::optional<Ms> at = later_;
    if (first_) {
        Ms woken = std::min(*last_ + kQuietMs, *first_ + kGatherMs);
        if (lastStart_) woken = std::max(woken, *lastStart_ + kSpacingMs);
        at = at ? std::min(*at, woken) : woken;
    }
    if (lastEnd_) at = std::max(*at, *lastEnd_);
    if (failed_ && lastEnd_) at = std::max(*at, *lastEnd_ + pause_);
    return at;
}

std::optional<CycleWake::Ms> CycleWake::pollStart() const {
    if (running_ || !lastEnd_) return std::nullopt;
    return *lastEnd_ + pause_;
}

std::optional<CycleWake::Ms> CycleWake::nextStart() const {
    const auto e = eventStart();
    const auto p = pollStart();
    if (e && p) return std::min(*e, *p);
    return e ? e : p;
}

}  // namespace gustel
