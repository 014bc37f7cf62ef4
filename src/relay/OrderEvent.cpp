/*
 * Makes sure the order event trigger exists in the tablet database, and reports the outcome as a
 * state and error text instead of throwing.
 */
#include "relay/OrderEvent.h"

#include <exception>

#include "data/Statements.h"

namespace gustel {

OrderEventTrigger ensureOrderEventTrigger(db::Connection& tablet) {
    OrderEventTrigger result;
    try {
        if (sql::triggerExists(tablet, sql::kOrderEventTrigger)) {
            result.state = OrderEventTrigger::State::Present;
            return result;
        }
        // A failure while checking or creating is caught below and turns the result into Failed,
        // keeping the server's text.
        db::exec(tablet, db::joinLines(sql::orderEventTriggerCreate(), true));
        result.state = OrderEventTrigger::State::Created;
    } catch (const std::exception& e) {
        result.state = OrderEventTrigger::State::Failed;
        result.error = e.what();
        // Created meanwhile by another program: there all the same.
        try {
            // If the trigger is found now, the result becomes Present and the error text is
            // cleared. If this check fails too, Failed and the first error stay.
            if (sql::triggerExists(tablet, sql::kOrderEventTrigger))
                result = {OrderEventTrigger::State::Present, {}};
        } catch (const std::exception&) {
        }
    }
    return result;
}

}  // namespace gustel
