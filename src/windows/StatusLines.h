#pragma once
// The two lines along the bottom of the main window, composed from the
// relay's view: what wants looking after (a backlog, the main database
// away, a destination's failure or note, bills and rows waiting, the order
// event's warning and the other parts' warning, each on a line of its own),
// and the relay's status (its role, paused or the last cycle, the
// databases, what waits).
#include <string>

#include "host/RelayView.h"
#include "platform/Regional.h"

namespace gustel {

// The lines of what wants looking after; "" when nothing does. warning: the
// program's other parts' ("" for none), last.
std::string attentionLines(const RelayView& view, const RegionalSettings& regional, const std::string& warning);

// The connections as the status line names them.
struct ConnectionStates {
    std::string mainText;  // the main database's text, as it is opened
    bool mainLocal = false;  // the local path (shown as "local")
    bool mainSilent = false, mainConnected = false;
    bool tabletConnected = false;
};

// The relay's status, two lines. failureHeadline: the headline of the last
// cycle's error (as the failure box says it); retryAt: the time of the next
// try, "HH:mm:ss"; startupCompleted: the tablet database opened at the
// start.
std::string relayStatusLines(const RelayView& view, const ConnectionStates& connections, bool startupCompleted,
                             const std::string& failureHeadline, const std::string& retryAt);

}  // namespace gustel
