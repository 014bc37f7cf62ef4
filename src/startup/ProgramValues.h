#pragma once
// The program-wide values set during start-up and read afterwards: one
// value of main's, lent to whom needs a part of it. Each lives for the whole
// run and starts as the empty text (or false).
#include <atomic>
#include <string>

namespace gustel {

struct ProgramValues {
    // After every network check either empty or, trimmed, at least 6
    // characters long; stored untrimmed.
    std::string serverAddress;
    // Set once while the main window is created.
    std::string establishmentName;
    // Set by "Abortar" in the connection error window: start-up runs to its
    // end and the program then ends instead of entering its event loop.
    std::atomic<bool> endRequested{false};  // read on the relay's thread too

    ProgramValues() = default;
    ProgramValues(const ProgramValues& o)
        : serverAddress(o.serverAddress), establishmentName(o.establishmentName), endRequested(o.endRequested.load()) {}
    ProgramValues& operator=(const ProgramValues& o) {
        serverAddress = o.serverAddress;
        establishmentName = o.establishmentName;
        endRequested = o.endRequested.load();
        return *this;
    }
};


}  // namespace gustel
