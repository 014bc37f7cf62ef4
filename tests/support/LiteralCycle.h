#pragma once
// The relay cycle as a plain walk over every combination: for each open
// table (CabMesa row) the waiter list is read again, and for each waiter
// and printer slot 0 to 5 the order-batch query runs, whether or not any
// row is pending. It relays the same batches as runRelayCycle for the rows
// present when the cycle starts; the benchmark measures the cycle against
// it and the integration tests compare their effects.
#include <cstdint>
#include <string>

#include "data/Firebird.h"
#include "data/Statements.h"
#include "relay/BillCheck.h"
#include "relay/Journal.h"
#include "relay/OrderTransfer.h"
#include "relay/Relay.h"
#include "relay/RelayCycle.h"

namespace gustel::test {

inline void runLiteralRelayCycle(const RelayParts& parts, RelayState& relay) {
    CycleProgress progress;
    ensureJournal(parts.tabletDb, relay.status);
    completeJournal(parts, relay, progress);
    for (const std::string& mesa : sql::readOpenTables(parts.mainDb)) {
        for (const sql::Waiter& waiter : sql::readWaiters(parts.mainDb)) {
            for (int slot = 0; slot <= 5; ++slot) {
                const std::string table = normalisedTableNumber(mesa, parts.outputs.regional);
                relayOrderBatch(parts, relay, table, slot, waiter.codigo, waiter.nome, progress);
            }
        }
    }
    cleanUpRelayedRows(parts.tabletDb);
    handleBillRequests(parts, relay);
}

}  // namespace gustel::test
