/*
 * Takes a batch of pending tablet rows, sends its kitchen tickets and records them in the journal.
 * takeOrderBatch reads and filters the rows in one tablet transaction. In that transaction it sets
 * aside the unusable rows, records the previous batch's tickets and claims the new rows.
 * sendTickets composes one ticket and sends it for each sending of the slot; a slot whose send
 * failed keeps its later tickets waiting. recordTickets and recordPrintedBatches write the
 * records. A batch the tablet refuses to record stays in relay.unrecorded and is tried again the
 * next time recordPrintedBatches runs, then transferred.
 */
#include "relay/KitchenBatches.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <utility>

#include "platform/Log.h"
#include "platform/Text.h"
#include "relay/CycleTexts.h"
#include "relay/CycleTransfer.h"
#include "relay/FailOver.h"
#include "relay/Journal.h"
#include "relay/Keywords.h"
#include "relay/KitchenTicket.h"
#include "relay/MainLists.h"
#include "relay/OrderSettling.h"
#include "relay/OrderTransfer.h"
#include "relay/Sendings.h"
#include "relay/TicketRecords.h"

namespace gustel {

namespace {

void keepUnrecorded(RelayState& relay, CycleProgress& progress, UnrecordedBatch batch,
                    const std::string& error, Clock& clock) {
    // Marking the rows printedUnrecorded keeps ticketRows and journalWork from printing them
    // again.
    for (const OrderRow& row : batch.rows) progress.printedUnrecorded.insert(row.id);
    // Only the first failure while recordError is empty is logged; later failures just replace the
    // stored error.
    if (progress.recordError.empty()) logLine(clock.now(), recordsWaitingText(batch.rows.size(), error));
    progress.recordError = error;
    relay.unrecorded.push_back(std::move(batch));
}

// The rows of a batch query that go on its ticket now. Rows set aside wait
// for the operator, and so do rows without a usable key; rows the journal
// holds are on their way already; a row that cannot be read as the transfer
// reads it, or whose values the main table cannot hold, is set aside (by
// setAside) before it reaches a ticket.
OrderBatch ticketRows(const RelayParts& parts, RelayState& relay, CycleProgress& progress, OrderBatch found,
                      const std::function<void(int32_t, const std::string&)>& setAside) {
    OrderBatch batch;
    // taken drops a second row with an id already taken in this query.
    std::set<int32_t> taken;
    for (OrderRow& row : found) {
        if (progress.keyless.has(row) || progress.setAside.count(row.id) ||
            progress.printedUnrecorded.count(row.id) || progress.inJournal.count(row.id) ||
            !taken.insert(row.id).second)
            continue;
        std::optional<std::string> error = unreadableRow(row);
        // The main table check runs only after the row reads cleanly, and only when mainColumns
        // returns columns.
        if (!error)
            if (const MainColumns* columns = mainColumns(parts, relay, progress))
                error = itemRefusal(itemInsertOf(row), *columns);
        if (error) {
            setAside(row.id, *error);
            continue;
        }
        batch.push_back(std::move(row));
    }
    return batch;
}

}  // namespace

TakenBatch takeOrderBatch(const RelayParts& parts, RelayState& relay, CycleProgress& progress,
                          const std::function<OrderBatch(db::Transaction&)>& rows,
                          const SentTickets* before) {
    TakenBatch out;
    std::vector<std::pair<int32_t, std::string>> setAside;
    db::Transaction tx(parts.tabletDb);
    OrderBatch found = rows(tx);
    // When unsettled holds, no rows are taken, but the previous batch's records below still go in.
    if (!found.empty() && unsettled(relay, found)) {
        out.deferred = true;
    } else if (!found.empty()) {
        out.rows =
            ticketRows(parts, relay, progress, std::move(found), [&](int32_t id, const std::string& error) {
                tx.exec(sql::journalSetAside(id, error, false));
                setAside.emplace_back(id, error);
            });
    }
    // fenced receives the transaction only when rows were taken.
    if (!out.rows.empty()) fenced(relay, &tx);
    if (before || !out.rows.empty()) {
        RecordedAndClaimed done = before ? recordAndClaim(tx, before->rows, before->tickets, out.rows)
                                         : recordAndClaim(tx, {}, {}, out.rows);
        out.recorded = std::move(done.recorded);
        const std::vector<int32_t>& claimed = done.claimed;
        // Rows another relay holds are its own.
        if (claimed.size() != out.rows.size())
            std::erase_if(out.rows, [&](const OrderRow& row) {
                return !std::binary_search(claimed.begin(), claimed.end(), row.id);
            });
    }
    tx.commit();
    // Memory and log are updated only after the commit, so a failed commit leaves neither claiming
    // a set-aside that did not happen.
    for (const auto& [id, error] : setAside) {
        progress.setAside[id] = error;
        logLine(parts.outputs.clock.now(), "Linha " + std::to_string(id) + " do tablet separada: " + error);
    }
    return out;
}

void noteWaiting(RelayState& relay, const std::vector<sql::TicketInsert>& tickets,
                 const std::vector<int32_t>& recorded) {
    const auto now = std::chrono::steady_clock::now();
    // Tickets and record ids pair by position. emplace keeps the first time of an id already
    // waiting.
    for (size_t i = 0; i < tickets.size() && i < recorded.size(); ++i)
        if (tickets[i].state == 'W') relay.waitingSince.emplace(recorded[i], now);
    if (!recorded.empty() && relay.ticketsRecorded) relay.ticketsRecorded();
}

std::vector<sql::TicketInsert> sendTickets(const RelayParts& parts, RelayState& relay,
                                           CycleProgress& progress, const std::string& table, int slot,
                                           const std::string& waiterName, const OrderBatch& batch,
                                           bool possibleRepeat) {
    const Outputs& out = parts.outputs;
    TicketBuffer ticket =
        composeKitchenTicket(KitchenHeader{table, waiterName, parts.establishmentName, out.clock.now()},
                             batch, parts.destinations.feedLines(), relay.memo2, out.regional);
    if (possibleRepeat) markPossibleRepeat(ticket);

    const KitchenBatch kitchen{table, batch, progress.lastItemId};
    std::vector<sql::TicketInsert> tickets;
    auto send = [&](int sending) {
        const KitchenSending to = kitchenSending(parts.destinations, slot, sending);
        const int key = slotKey(slot, sending);
        SendingResult result;
        // A key is per slot and sending. After a failed send, later batches of that key wait
        // instead of passing it.
        if (progress.heldSlots.count(key)) {
            // Older tickets of this slot still wait: this one waits behind them.
            result.destination = to.destination;
            result.attempted = false;
            result.error = "aguardando tickets anteriores deste destino";
        } else {
            fenced(relay);
            result = sendKitchenTicketOrBackup(out, parts.destinations, relay.failOver, ticket, to, kitchen);
            if (!result.sent) progress.heldSlots.insert(key);
            // Sends to the no-output destination are neither counted nor logged.
            if (result.sent && text::trim(to.destination) != keywords::kNoOutput) {
                ++relay.status.current.tickets;
                logLine(out.clock.now(), ticketSentText(table, waiterName, slot, result.destination,
                                                        batch.size(), possibleRepeat, result.note));
            }
        }
        // A record is added for each sending, whether it was sent, failed or waited.
        tickets.push_back(kitchenTicketRecord(ticket, table, waiterName, to, kitchen, result));
    };
    send(1);
    // Slot 5 is sent twice, as sendings 1 and 2, so it returns two records; other slots return
    // one.
    if (slot == 5) send(2);
    return tickets;
}

bool recordTickets(const RelayParts& parts, RelayState& relay, CycleProgress& progress,
                   const OrderBatch& rows, const std::vector<sql::TicketInsert>& tickets,
                   const std::vector<int32_t>& itemIds) {
    try {
        noteWaiting(relay, tickets, recordPrinted(parts.tabletDb, rows, tickets, itemIds));
    } catch (const db::DatabaseError& e) {
        // The batch is kept with its tickets and no item ids; the false result tells the caller
        // not to queue it.
        keepUnrecorded(relay, progress, UnrecordedBatch{rows, {}, tickets}, e.what(), parts.outputs.clock);
        return false;
    }
    return true;
}

void recordPrintedBatches(const RelayParts& parts, RelayState& relay, CycleProgress& progress) {
    const Outputs& out = parts.outputs;
    std::vector<UnrecordedBatch> waiting = std::move(relay.unrecorded);
    // The moved-from vector is cleared so that it refills from empty.
    relay.unrecorded.clear();
    for (UnrecordedBatch& batch : waiting) {
        // After one record has failed in this cycle, the remaining batches are not tried; they are
        // kept and their rows marked.
        if (!progress.recordError.empty()) {
            for (const OrderRow& row : batch.rows) progress.printedUnrecorded.insert(row.id);
            relay.unrecorded.push_back(std::move(batch));
            continue;
        }
        try {
            noteWaiting(relay, batch.tickets, recordPrinted(parts.tabletDb, batch.rows, batch.tickets));
        } catch (const db::DatabaseError& e) {
            keepUnrecorded(relay, progress, std::move(batch), e.what(), out.clock);
            continue;
        }
        logLine(out.clock.now(), "Tickets em espera registrados: " + itemsText(batch.rows.size()));
        // A batch is transferred only after its records are in.
        transfer(parts, relay, progress, batch.rows);
    }
}

}  // namespace gustel
