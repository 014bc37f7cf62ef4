#pragma once
// The relay cycle a GUI test gives the main window, through the stepped
// path the program runs (PalmsHooks::relayCycleSteps): the real cycle in
// the program's steps, or a test's own cycle as one step.
#include <functional>
#include <memory>

#include "relay/RelayCycle.h"
#include "windows/UnitPalms.h"

namespace gustel::test {

using CycleSteps = std::function<std::function<bool()>(const RelayParts&, RelayState&)>;

// The real cycle, in steps of the program's budget, as the program runs it.
inline CycleSteps realCycle(std::function<void()> starting = {}) {
    return [starting](const RelayParts& parts, RelayState& relay) -> std::function<bool()> {
        if (starting) starting();
        auto run = std::make_shared<RelayCycleRun>(parts, relay);
        return [run] { return run->step(kCycleStepBudget); };
    };
}

// A test's own cycle, run whole as the cycle's one step.
inline CycleSteps wholeCycle(std::function<void(const RelayParts&, RelayState&)> cycle) {
    return [cycle](const RelayParts& parts, RelayState& relay) -> std::function<bool()> {
        return [cycle, parts, &relay] {
            cycle(parts, relay);
            return true;
        };
    };
}

}  // namespace gustel::test
