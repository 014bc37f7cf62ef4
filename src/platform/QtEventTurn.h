#pragma once
// A turn of the program's event loop while the relay waits on the server: a
// commit that takes long lets the timers, the status line and the order
// event go on, as they would between two steps of a cycle.
#include <functional>

namespace gustel {

// Handles the events waiting on the main thread, user input left for later
// (a click must not open a window inside the wait, which would hold the
// cycle until it closed). On another thread it does nothing.
void turnEventLoop();

}  // namespace gustel
