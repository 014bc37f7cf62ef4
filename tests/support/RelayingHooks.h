#pragma once
// The main window's hooks for a GUI test on real databases: no network
// check, the establishment "Bar", the real relay cycle in the program's
// steps, errors to the
// function given.
#include <functional>
#include <string>
#include <utility>

#include "CycleHooks.h"
#include "windows/UnitPalms.h"

namespace gustel::test {

inline PalmsHooks relayingHooks(std::function<void(const std::string&)> showError) {
    PalmsHooks hooks;
    hooks.networkCheck = [] {};
    hooks.establishmentName = [] { return std::string("Bar"); };
    hooks.relayCycleSteps = realCycle();
    hooks.showError = std::move(showError);
    return hooks;
}

}  // namespace gustel::test
