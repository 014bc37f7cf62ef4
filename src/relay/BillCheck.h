#pragma once
// Bill checks: composing one as a ticket value and answering the bill
// requests of the tablet database (phase B of the relay cycle).
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "data/Firebird.h"
#include "data/Statements.h"
#include "output/Ticket.h"
#include "platform/Regional.h"
#include "relay/Relay.h"

namespace gustel {

// What a bill check prints besides the table's rows.
struct BillContext {
    std::string establishmentName;
    std::tm now{};
    RegionalSettings regional;
};

// Composes the bill check of table text T for person count P from the main
// database. Reads setup.INI into memo1 (when it exists) and fonte.INI.
// Throws on database and file errors.
TicketBuffer composeBillCheck(db::Connection& mainDb, std::vector<std::string>& memo1,
                              const BillContext& context, const std::string& table,
                              const std::string& persons, int pendingItems = 0);

// What a bill check waits for: its table's order rows still in the tablet
// database. Rows set aside (by the journal, or for want of a usable key)
// do not hold it; the bill check counts them as pending items.
struct BillHolds {
    const std::map<int32_t, std::string>& setAside;
    const sql::KeylessIds& keyless;
};

// Phase B: every bill request whose table has no order row on its way is
// composed, its table marked, the bill check sent and the request removed;
// the others wait for a later cycle (status.billsWaiting). A request without
// a usable key is left as it is. Throws on any error, leaving what was done.
void handleBillRequests(const RelayParts& parts, RelayState& relay, const BillHolds& holds);
// The same, with the rows set aside read from the journal.
void handleBillRequests(const RelayParts& parts, RelayState& relay);

}  // namespace gustel
