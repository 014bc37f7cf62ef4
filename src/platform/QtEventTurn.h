#pragma once
// A turn of the program's event loop while the relay waits on the server: a
// commit that takes long lets the timers, the status line and the order
// event go on, as they would between two steps of a cycle.
#include <functional>

class QObject;

namespace gustel {

// Handles the events waiting on the main thread, user input left for later
// (a click must not open a window inside the wait, which would hold the
// cycle until it closed). On another thread it does nothing.
void turnEventLoop();

// True while turnEventLoop handles events: what runs then waits on a commit
// of a transaction that may still be open on the same connection, so work
// that opens transactions of its own (a relay cycle) comes after it.
bool insideEventTurn();

// Work that uses the relay's databases (a cycle, its next step, a look at
// the pending rows, the lease): inside a turn it is put off to just after
// it (later, run a few milliseconds on in context's thread) and this returns
// true; otherwise it returns false and the caller goes on.
bool putOffWhileTurning(QObject* context, std::function<void()> later);

}  // namespace gustel
