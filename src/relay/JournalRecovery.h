#pragma once
// What the journal holds at the start of a cycle, sorted into the cycle's
// work; and the rows without a usable key, reported.
#include <optional>
#include <set>
#include <string>

#include "data/Firebird.h"
#include "data/Statements.h"
#include "platform/Clock.h"
#include "relay/CycleProgress.h"
#include "relay/Relay.h"
#include "relay/TransferPace.h"

namespace gustel {

// Batches printed and not recorded (in memory) are recorded now; rows being
// sent when the relay stopped are sent again with the repeat marker (pieces
// added to tickets); rows printed wait for the transfer (queued), after the
// items on their way are completed (pieces added to transfers). A failure of
// the main database stops only the transfers.
void journalWork(const RelayParts& parts, RelayState& relay, CycleProgress& progress, Pieces& tickets,
                 Pieces& transfers, TransferQueue& queue,
                 std::optional<std::set<std::string>>& openTableKeys);

// Rows without a usable key are reported, each with its reason, when their
// count changes.
void reportKeylessRows(RelayState& relay, const sql::KeylessIds& keyless, db::Connection& tablet,
                       Clock& clock);

}  // namespace gustel
