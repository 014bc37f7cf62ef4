#include "relay/OrderEvent.h"

#include <exception>

#include "data/Statements.h"

namespace gustel {

namespace {

bool triggerPresent(db::Connection& tablet) {
    db::Query check(tablet);
    check.setSql({sql::triggerNamed(sql::kOrderEventTrigger)});
    check.open();
    return !check.isEmpty();
}

}  // namespace

OrderEventTrigger ensureOrderEventTrigger(db::Connection& tablet) {
    OrderEventTrigger result;
    try {
        if (triggerPresent(tablet)) {
            result.state = OrderEventTrigger::State::Present;
            return result;
        }
        db::Query create(tablet);
        create.setLineBreakCrLf(true);
        create.setSql(sql::orderEventTriggerCreate());
        create.execSql();
        result.state = OrderEventTrigger::State::Created;
    } catch (const std::exception& e) {
        result.state = OrderEventTrigger::State::Failed;
        result.error = e.what();
        // Created meanwhile by another program: there all the same.
        try {
            if (triggerPresent(tablet)) result = {OrderEventTrigger::State::Present, {}};
        } catch (const std::exception&) {
        }
    }
    return result;
}

}  // namespace gustel
