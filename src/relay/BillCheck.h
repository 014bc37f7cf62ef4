#pragma once
// Bill checks: composing one as a ticket value and answering the bill
// requests of the tablet database (phase B of the relay cycle).
#include <ctime>
#include <string>
#include <vector>

#include "data/Firebird.h"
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
                              const std::string& persons);

// Phase B: every bill request is composed, its table marked, the bill check
// sent and the request removed. Throws on any error, leaving what was done.
void handleBillRequests(const RelayParts& parts, RelayState& relay);

}  // namespace gustel
