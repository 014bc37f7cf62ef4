#pragma once
// One relay cycle run whole, every step of the program's RelayCycleRun one
// after the other (tests, benchmarks and tools that want a cycle's result
// at once; the program lets its other work in between two steps).
#include <chrono>

#include "relay/RelayCycle.h"

namespace gustel {

inline void runRelayCycle(const RelayParts& parts, RelayState& relay) {
    RelayCycleRun run(parts, relay);
    while (!run.step(std::chrono::hours(24))) {
    }
}

}  // namespace gustel
