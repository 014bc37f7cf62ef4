/*
 * Turns what the tablet journal holds at the start of a cycle into the cycle's work. journalWork
 * first records, through recordPrintedBatches, the batches printed earlier and still unrecorded,
 * and runs kJournalForgetVanished. It then sorts each entry by state: set-aside rows go into
 * progress.setAside; 'B' rows are regrouped into their batches and become ticket pieces that send
 * again with the repeat marker; 'P' ids go to queue.earlier; any other entry is completed by
 * completeEntry, in transfer pieces. The pieces keep references to parts, progress and
 * openTableKeys, so these must outlive the pieces. reportKeylessRows logs the keyless rows
 * whenever their count changes.
 */
#include "relay/JournalRecovery.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include "platform/Log.h"
#include "relay/CycleTexts.h"
#include "relay/Journal.h"
#include "relay/KitchenBatches.h"
#include "relay/MainLists.h"
#include "relay/PendingOrders.h"

namespace gustel {

namespace {

// The rows of journal entries, grouped into their batches (table, slot,
// waiter as stored), in the order of their ids.
std::vector<OrderBatch> entryBatches(db::Connection& tablet, const std::vector<JournalEntry>& entries) {
    // The ids are sorted ascending before the rows are read.
    std::vector<int32_t> ids;
    for (const JournalEntry& entry : entries) ids.push_back(entry.tabletId);
    std::sort(ids.begin(), ids.end());
    std::vector<OrderBatch> batches;
    std::map<std::string, size_t> index;
    // Ids with no row read back are forgotten after the loop.
    std::set<int32_t> found;
    for (OrderRow& row : sql::readTabletRows(tablet, ids)) {
        found.insert(row.id);
        // The separator keeps fields from running together: table "12" with slot "3" and table "1"
        // with slot "23" give different keys.
        const std::string key = row.mesa + '\x1F' + row.imp + '\x1F' + row.vend.asString();
        // emplace keeps the index of a key already seen, so keys A, B, A give two batches, [A, A]
        // and [B].
        auto [it, added] = index.emplace(key, batches.size());
        if (added) batches.emplace_back();
        batches[it->second].push_back(std::move(row));
    }
    // Gone, or relayed already: nothing left to do.
    for (int32_t id : ids)
        if (!found.count(id)) db::exec(tablet, sql::journalForget(id));
    // The entries of vanished rows have been forgotten already, each in its own statement outside
    // any transaction.
    return batches;
}

}  // namespace

// Counts and reports rows without a usable key; the rows are read only when keyless holds ids.
void reportKeylessRows(RelayState& relay, const sql::KeylessIds& keyless, db::Connection& tablet,
                       Clock& clock) {
    std::vector<OrderRow> rows;
    if (!keyless.empty()) rows = sql::readKeylessRows(tablet);
    // Every row is logged again when the count differs from the last one reported. If 3 were
    // reported and 1 is fixed, the remaining 2 are logged anew. A drop to zero logs nothing but
    // resets the count.
    if (rows.size() != relay.keylessReported)
        for (const OrderRow& row : rows) logLine(clock.now(), keylessRowText(row));
    relay.keylessReported = rows.size();
}

void journalWork(const RelayParts& parts, RelayState& relay, CycleProgress& progress, Pieces& tickets,
                 Pieces& transfers, TransferQueue& queue,
                 std::optional<std::set<std::string>>& openTableKeys) {
    db::Connection& tablet = parts.tabletDb;
    // This must run before the journal is read. Batches it records show up as 'P' entries, and
    // those it cannot record fill printedUnrecorded, which the 'B' case below checks.
    recordPrintedBatches(parts, relay, progress);
    db::exec(tablet, sql::kJournalForgetVanished);
    std::vector<JournalEntry> beingSent, onTheirWay;
    std::vector<int32_t> printed;
    for (const JournalEntry& entry : sql::readJournal(tablet)) {
        switch (entry.state) {
            case 'X':
            case 'Y': progress.setAside[entry.tabletId] = entry.error; break;
            case 'B':
                // Such a row was printed and waits in memory for its record, so sending it again
                // would print it twice.
                if (!progress.printedUnrecorded.count(entry.tabletId)) beingSent.push_back(entry);
                progress.inJournal.insert(entry.tabletId);
                break;
            case 'P':
                printed.push_back(entry.tabletId);
                progress.inJournal.insert(entry.tabletId);
                break;
            // Any other state counts as an item on its way and goes to completeEntry.
            default:
                progress.inJournal.insert(entry.tabletId);
                onTheirWay.push_back(entry);
                break;
        }
    }
    // Items on their way when the relay stopped: completed first.
    constexpr size_t kEntriesAPiece = 20;
    // Pieces of 20 entries: 45 entries give pieces of 20, 20 and 5.
    for (size_t at = 0; at < onTheirWay.size(); at += kEntriesAPiece) {
        std::vector<JournalEntry> entries(onTheirWay.begin() + static_cast<std::ptrdiff_t>(at),
                                          onTheirWay.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                   onTheirWay.size(), at + kEntriesAPiece)));
        // The entries are moved into the piece; everything else is captured by reference.
        transfers.push_back([&parts, &progress, &openTableKeys, entries = std::move(entries)] {
            for (const JournalEntry& entry : entries) {
                // Once any piece has noted a main database failure, the rest of each piece is
                // skipped.
                if (progress.mainError) return;
                try {
                    // openTableKeys is shared by all pieces, so the open tables are read from the
                    // main database once at most while it stays filled.
                    if (auto error = completeEntry(transferParts(parts), entry, openTableKeys))
                        progress.setAside[entry.tabletId] = *error;
                } catch (const MainDatabaseError& e) {
                    mainDown(progress, e);
                }
            }
        });
    }
    // Rows whose ticket may have gone out before the relay stopped: sent
    // again, marked, then transferred.
    for (const OrderBatch& batch : entryBatches(tablet, beingSent))
        tickets.push_back([&parts, &relay, &progress, &queue, batch] {
            const OrderRow& first = batch.front();
            // A slot is one digit from 0 to 5: imp "3" gives slot 3, while "12", "7" or "" give 0.
            const int slot =
                first.imp.size() == 1 && first.imp[0] >= '0' && first.imp[0] <= '5' ? first.imp[0] - '0' : 0;
            const std::string table = normalisedTableNumber(first.mesa, parts.outputs.regional);
            const std::vector<sql::TicketInsert> sent =
                sendTickets(parts, relay, progress, table, slot,
                            waiterName(parts, relay, progress, first.vend.asString()), batch, true);
            // With no item ids the rows are recorded as 'P'. Only a successful record queues the
            // batch for transfer now; on failure it stays in memory, unrecorded.
            if (recordTickets(parts, relay, progress, batch, sent, {})) queueTransfer(queue.now, batch);
        });
    // Rows printed, waiting for the main database.
    std::sort(printed.begin(), printed.end());
    // assign replaces what queue.earlier held with the printed ids, in ascending order.
    queue.earlier.assign(printed.begin(), printed.end());
}

}  // namespace gustel
