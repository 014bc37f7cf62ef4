#pragma once
// The tablet database's order event: the trigger that posts it when a tablet
// writes a kitchen order or a bill request (see sql::kOrderEvent).
#include <string>

#include "data/Firebird.h"

namespace gustel {

struct OrderEventTrigger {
    enum class State {
        Created,  // it was missing and is there now
        Present,  // a trigger of that name was there already and is left as it is
        Failed,   // it is missing and cannot be created: the relay goes by its timer alone
    };
    State state = State::Failed;
    std::string error;  // why it failed
};

// Creates the trigger in the tablet database when no trigger of its name is
// there. Never throws: an error (no right, object in use, no database) comes
// back as State::Failed with the server's text.
OrderEventTrigger ensureOrderEventTrigger(db::Connection& tablet);

}  // namespace gustel
