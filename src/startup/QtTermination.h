#pragma once
// Ending the program on a termination request from the system (SIGTERM,
// SIGINT, SIGHUP): the request is taken over by the event loop, which then ends as
// if "Abortar" had been pressed: a start-up under way runs to its end
// without waiting in any window, and the event loop is left, so the
// connections are closed and the single-instance socket removed.

#include <atomic>

namespace gustel {

// Installs the handlers; call once, after the QApplication exists. A request
// sets endRequested (which must outlive the event loop).
void endOnTerminationSignals(std::atomic<bool>& endRequested);
// Installs them again once installed (a library may have taken the signals
// since); does nothing before endOnTerminationSignals. Any thread.
void keepTerminationSignals();

}  // namespace gustel
