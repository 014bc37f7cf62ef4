#pragma once
// The kitchen's part of a cycle: an order batch taken (its rows found, set
// aside or claimed), its ticket sent, and the ticket and its rows recorded.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/Firebird.h"
#include "data/Statements.h"
#include "relay/CycleProgress.h"
#include "relay/OrderBatch.h"
#include "relay/Relay.h"

namespace gustel {

// An order batch: table, slot, waiter's code and name.
struct BatchKey {
    std::string table;
    int slot = 0;
    std::string code, name;
};

// A batch's kitchen tickets sent, with its rows: recorded once sent.
struct SentTickets {
    OrderBatch rows;
    std::vector<sql::TicketInsert> tickets;
};

// What taking an order batch did.
struct TakenBatch {
    OrderBatch rows;                // claimed: their ticket goes out now (none: nothing to send)
    bool deferred = false;          // its order may still be coming in: left for a later look
    std::vector<int32_t> recorded;  // the records of the tickets before, when given
};

// One order batch in one transaction of the tablet database: its rows found
// (by rows, within the transaction, or read before it); those whose order may still be coming
// in left; those that cannot go set aside; the tickets sent before (when
// given) recorded and the rest claimed (one statement). Rows another relay
// holds are its own. An error undoes the whole transaction and leaves by an
// exception.
TakenBatch takeOrderBatch(const RelayParts& parts, RelayState& relay, CycleProgress& progress,
                          const std::function<OrderBatch(db::Transaction&)>& rows, const SentTickets* before);

// Sends a batch's ticket (twice for slot 5) and returns the ticket records
// to write. A ticket whose sending may have happened before (the rows were
// being sent when the relay stopped) carries the repeat marker.
std::vector<sql::TicketInsert> sendTickets(const RelayParts& parts, RelayState& relay,
                                           CycleProgress& progress, const std::string& table, int slot,
                                           const std::string& waiterName, const OrderBatch& batch,
                                           bool possibleRepeat);

// Records tickets sent and their rows as printed (with their item ids when
// given). Returns false when the records could not be written: the rows are
// kept in memory, printed, and recorded by a later cycle.
bool recordTickets(const RelayParts& parts, RelayState& relay, CycleProgress& progress,
                   const OrderBatch& rows, const std::vector<sql::TicketInsert>& tickets,
                   const std::vector<int32_t>& itemIds);

// Tickets recorded: one that waits begins to wait now, by the program's
// clock; the kitchen screen is told.
void noteWaiting(RelayState& relay, const std::vector<sql::TicketInsert>& tickets,
                 const std::vector<int32_t>& recorded);

// Batches printed earlier whose records could not be written: recorded and
// transferred now, oldest first; those that still cannot be recorded stay,
// and their rows are not printed again.
void recordPrintedBatches(const RelayParts& parts, RelayState& relay, CycleProgress& progress);

}  // namespace gustel
