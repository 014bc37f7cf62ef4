#pragma once
// What the relay's host shows the windows and the web server: values only,
// copied under the host's lock (host/QtRelayHost.h).
#include <array>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "relay/Lease.h"
#include "relay/Relay.h"

namespace gustel {

// The destinations as the settings screen shows them, as values: the texts
// of ComboBox1..ComboBox5, of the address boxes Edit29..Edit33 and of the
// feed lines Edit22 as their editing last finished.
struct DestinationValues {
    std::array<std::string, 5> selectors{};
    std::array<std::string, 5> addresses{};
    std::string feedLines;
    bool operator==(const DestinationValues&) const = default;
};

// A kitchen destination in use, as the sendings report it, with the error
// of its last failed sending ("" while it works).
struct DestinationState {
    std::string name;
    std::string error;
};

// What the relay is doing, as a value.
struct RelayView {
    RelayStatus status;
    int failures = 0;          // cycles in a row that ended by the same error
    std::string lastError;     // the last cycle's error, "" when it ended cleanly
    int pauseMs = 5000;        // the pause before the next cycle
    bool cycleArmed = false;   // the next cycle is timed (Timer2 armed)
    std::chrono::steady_clock::time_point nextCycle{};  // when it comes
    bool tabletConnected = false, mainConnected = false;
    bool leaseEnabled = false;
    RelayRole role = RelayRole::Active;
    std::string roleText;
    std::string wakeWarning;  // the order event's, "" while it works
    // The latest failure and note of each destination in use, oldest first.
    std::vector<std::pair<std::string, std::string>> sendingFailures, sendingNotes;
    std::vector<DestinationState> destinations;  // the kitchen destinations in use
};

}  // namespace gustel
