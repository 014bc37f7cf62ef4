/*
 * Moves queued tablet rows into the main database a batch at a time: transferSome takes ids off
 * the queue, rowsToTransfer reads their rows from the tablet database, and transfer hands them to
 * transferBatch. Once the progress records a main database error, nothing more is transferred in
 * the cycle and the queue is emptied, so the rows wait for a later cycle.
 */
#include "relay/CycleTransfer.h"

#include <chrono>
#include <map>
#include <utility>

#include "data/Statements.h"
#include "relay/Journal.h"

namespace gustel {

namespace {

// The rows of ids, in their order; the journal entries of those no longer
// pending are forgotten.
OrderBatch rowsToTransfer(db::Connection& tablet, const std::vector<int32_t>& ids) {
    // Keyed by id, so the batch follows the order of ids whatever order the read returns them in.
    std::map<int32_t, OrderRow> found;
    for (OrderRow& row : sql::readTabletRows(tablet, ids)) {
        const int32_t id = row.id;
        found.emplace(id, std::move(row));
    }
    OrderBatch rows;
    for (int32_t id : ids) {
        auto it = found.find(id);
        // An id the read did not return is no longer pending: its journal entry is dropped and it
        // is left out of the batch.
        if (it == found.end())
            db::exec(tablet, sql::journalForget(id));
        else
            rows.push_back(std::move(it->second));
    }
    return rows;
}

}  // namespace

void transfer(const RelayParts& parts, RelayState& relay, CycleProgress& progress, const OrderBatch& batch,
              std::vector<int32_t> itemIds) {
    if (batch.empty() || progress.mainError) return;
    fenced(relay);
    try {
        const auto refused =
            transferBatch(transferParts(parts), batch, progress.lastItemId, std::move(itemIds));
        for (auto& [id, error] : refused) progress.setAside[id] = error;
        // Only the rows not refused count as transferred; each refused one is kept in setAside
        // with its error.
        relay.status.current.items += static_cast<int>(batch.size() - refused.size());
    } catch (const MainDatabaseError& e) {
        mainDown(progress, e);
    }
}

bool transferSome(const RelayParts& parts, RelayState& relay, CycleProgress& progress, TransferQueue& queue,
                  size_t& rows) {
    if (progress.mainError) queue.clear();
    if (queue.empty()) return false;
    const auto started = std::chrono::steady_clock::now();
    const std::vector<int32_t> ids = queue.take(rows);
    const OrderBatch batch = rowsToTransfer(parts.tabletDb, ids);
    transfer(parts, relay, progress, batch);
    rows = nextTransferRows(rows, ids.size(), std::chrono::steady_clock::now() - started);
    if (progress.mainError) queue.clear();
    return !queue.empty();
}

}  // namespace gustel
