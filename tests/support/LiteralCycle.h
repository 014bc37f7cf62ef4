#pragma once
// The relay cycle as a plain walk over every combination: for each open
// table (CabMesa row) the waiter list is read again, and for each waiter
// and printer slot 0 to 5 the order-batch query runs, whether or not any
// row is pending. It relays the same batches as runRelayCycle for the rows
// present when the cycle starts; the benchmark measures the cycle against
// it and the integration tests compare their effects. It is built from the
// cycle's own pieces, taken one at a time.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "WholeCycle.h"
#include "data/Firebird.h"
#include "data/Statements.h"
#include "relay/BillCheck.h"
#include "relay/CycleProgress.h"
#include "relay/CycleTransfer.h"
#include "relay/Journal.h"
#include "relay/JournalRecovery.h"
#include "relay/KitchenBatches.h"
#include "relay/OrderTransfer.h"
#include "relay/PendingOrders.h"
#include "relay/Relay.h"
#include "relay/TransferPace.h"

namespace gustel::test {

// Completes what the journal holds, every piece at once: batches printed
// and not recorded, rows being sent when the relay stopped (sent again with
// the repeat marker), items on their way, rows printed and not transferred.
inline void completeJournal(const RelayParts& parts, RelayState& relay, CycleProgress& progress) {
    Pieces tickets, transfers;
    TransferQueue queue;
    std::optional<std::set<std::string>> openTableKeys;
    journalWork(parts, relay, progress, tickets, transfers, queue, openTableKeys);
    for (Pieces* pieces : {&tickets, &transfers})
        while (!pieces->empty()) {
            auto piece = std::move(pieces->front());
            pieces->pop_front();
            piece.run();
        }
    for (size_t rows = kMostTransferRows; transferSome(parts, relay, progress, queue, rows);) {
    }
}

// One order batch: taken, its ticket sent (twice for slot 5), its rows'
// item ids drawn once the ticket is out and recorded with it, then the
// rows copied into the main database.
inline void relayOrderBatch(const RelayParts& parts, RelayState& relay, const BatchKey& key,
                            CycleProgress& progress) {
    if (key.table == sql::kRelayedMark) return;
    OrderBatch found = sql::readOrderBatch(parts.tabletDb, key.table, key.slot, key.code);
    if (found.empty()) return;
    TakenBatch taken = takeOrderBatch(
        parts, relay, progress, [&](db::Transaction&) { return std::move(found); }, nullptr);
    if (taken.rows.empty()) return;
    for (const OrderRow& row : taken.rows) progress.inJournal.insert(row.id);
    const std::vector<sql::TicketInsert> tickets =
        sendTickets(parts, relay, progress, key.table, key.slot, key.name, taken.rows, false);
    std::vector<int32_t> itemIds;
    if (!progress.mainError) try {
            itemIds = drawItemIds(parts.mainDb, taken.rows.size());
        } catch (const MainDatabaseError& e) {
            mainDown(progress, e);
        }
    if (recordTickets(parts, relay, progress, taken.rows, tickets, itemIds))
        transfer(parts, relay, progress, taken.rows, std::move(itemIds));
}

inline void runLiteralRelayCycle(const RelayParts& parts, RelayState& relay) {
    CycleProgress progress;
    ensureJournal(parts.tabletDb, relay.status);
    completeJournal(parts, relay, progress);
    for (const std::string& mesa : sql::readOpenTables(parts.mainDb)) {
        for (const sql::Waiter& waiter : sql::readWaiters(parts.mainDb)) {
            for (int slot = 0; slot <= 5; ++slot) {
                const std::string table = normalisedTableNumber(mesa, parts.outputs.regional);
                relayOrderBatch(parts, relay, BatchKey{table, slot, waiter.codigo, waiter.nome}, progress);
            }
        }
    }
    cleanUpRelayedRows(parts.tabletDb);
    handleBillRequests(parts, relay);
}

}  // namespace gustel::test
