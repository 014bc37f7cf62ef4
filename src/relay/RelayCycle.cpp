#include "relay/RelayCycle.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/Statements.h"
#include "platform/Log.h"
#include "relay/BillCheck.h"
#include "relay/CycleProgress.h"
#include "relay/CycleTexts.h"
#include "relay/CycleTransfer.h"
#include "relay/Journal.h"
#include "relay/JournalRecovery.h"
#include "relay/KitchenBatches.h"
#include "relay/MainLists.h"
#include "relay/OrderBatch.h"
#include "relay/OrderSettling.h"
#include "relay/OrderTransfer.h"
#include "relay/PendingOrders.h"
#include "relay/TicketRecords.h"
#include "relay/TransferPace.h"

namespace gustel {

// The cycle's pieces, in the order the steps take them: the program's tables
// (a first cycle), the journal's tickets, the look at the pending rows and
// a piece per order batch it found (new orders noticed meanwhile first),
// then the copies into the main database, the clean-up and the bills.
struct RelayCycleRun::State {
    State(RelayParts p, RelayState& r) : parts(std::move(p)), relay(r) {}
    RelayParts parts;
    RelayState& relay;
    CycleProgress progress;
    std::chrono::steady_clock::time_point started;
    // The kitchen's work (tickets) goes before the rest (transfers, then
    // the clean-up and the bills).
    Pieces tickets, transfers;
    TransferQueue queue;
    size_t transferRows = kFirstTransferRows;
    std::optional<std::set<std::string>> openTableKeys;
    bool begun = false;
    // The cycle's look at the pending rows: taken, up to which id, when; and
    // the batches left for a later look.
    bool looked = false;
    int32_t lookedUpTo = 0;
    std::chrono::steady_clock::time_point lastLook;
    std::vector<BatchKey> deferred;
    size_t backlogTenths = 0;  // tenths of the backlog logged
    // The ticket a batch piece sent: recorded with the next batch's claim,
    // or on its own before any other piece and at the end of a step.
    std::optional<SentTickets> sent;
    // The pending rows of the table whose batches the pieces take now, read
    // once for all of them; kept while younger than kSettle and no order
    // notice came after the read. A table with more rows than kMostTableRows
    // is read a batch at a time (whole false).
    struct TableRead {
        std::string table;
        bool whole = true;
        OrderBatch rows;
        std::chrono::steady_clock::time_point at;
    };
    static constexpr size_t kMostTableRows = 500;
    std::optional<TableRead> tableRead;

    void begin();
    OrderBatch batchRows(db::Transaction& tx, const BatchKey& key);
    void look();
    void lookAtNewOrders();
    void queueBatches(const PendingOrders& pending, bool first);
    void queueKeys(const std::vector<BatchKey>& keys, bool first);
    void batchAlone(const BatchKey& key);
    void batchPiece(const BatchKey& key);
    void sendBatch(const BatchKey& key, TakenBatch taken);
    void recordSent();
    void transferPiece();
    void noteBacklog();
    void finish();
};

void RelayCycleRun::State::begin() {
    started = std::chrono::steady_clock::now();
    RelayStatus& status = relay.status;
    status.current = {};
    status.backlog = {};
    fenced(relay);
    // A main database that does not answer at once (a pulled cable, a frozen
    // computer) is left alone for this cycle, and the look at it goes on by
    // itself: the kitchen goes on with the lists kept, the items wait.
    if (auto silent = parts.mainDb.check(kMainAnswer)) progress.mainError = *silent;
    // A first cycle creates the program's tables and indexes on the tablet
    // database: a piece of its own, before the journal's.
    if (!status.journalReady) tickets.push_back([this] { ensureSideTables(parts.tabletDb); });
    tickets.push_back([this] {
        ensureJournal(parts.tabletDb, relay.status);
        progress.keyless = sql::readKeylessIds(parts.tabletDb);
        reportKeylessRows(relay, progress.keyless, parts.tabletDb, parts.outputs.clock);
        progress.heldSlots = resendWaitingTickets(parts.tabletDb, parts.outputs, parts.destinations, relay);
    });
    tickets.push_back([this] {
        journalWork(parts, relay, progress, tickets, transfers, queue, openTableKeys);
        relay.status.rowsSetAside = progress.setAside.size() + relay.keylessReported;
        transfers.push_back([this] { transferPiece(); });
        transfers.push_back([this] { finish(); });
    });
    tickets.push_back([this] { look(); });
}

// One look at the pending order rows decides which batch queries can find
// anything; rows written after it wait for a later look.
void RelayCycleRun::State::look() {
    PendingOrders pending;
    pending.load(parts.tabletDb);
    relay.status.batchesDeferred = 0;
    keepLook(relay, pending.maxId());
    looked = true;
    lookedUpTo = pending.maxId();
    lastLook = std::chrono::steady_clock::now();
    if (pending.any()) queueBatches(pending, false);
    if (pending.rows() > RelayStatus::kBacklogRows && !progress.mainError) {
        relay.status.backlog.total = pending.rows();
        logLine(parts.outputs.clock.now(), backlogText(relay.status.backlog, parts.outputs.regional));
    }
}

// New orders noticed since the last look (the order event), and batches
// left by an earlier step: they go first, before what only waits for its
// transfer.
void RelayCycleRun::State::lookAtNewOrders() {
    if (!looked) return;
    if (!deferred.empty()) {
        queueKeys(deferred, true);
        deferred.clear();
    }
    if (!relay.settle.lastNotice) return;
    const auto notice = relay.settle.lastNotice();
    if (!notice || *notice <= lastLook) return;
    lastLook = std::chrono::steady_clock::now();
    PendingOrders fresh;
    fresh.loadAfter(parts.tabletDb, lookedUpTo);
    if (fresh.rows() == 0) return;
    lookedUpTo = std::max(lookedUpTo, fresh.maxId());
    keepLook(relay, lookedUpTo);
    queueBatches(fresh, true);
}

// The batch of every open table, waiter and slot with pending rows, in the
// lists' order; first: before the work queued already.
void RelayCycleRun::State::queueBatches(const PendingOrders& pending, bool first) {
    // The waiter list is read once per cycle, when the first open table with
    // pending rows comes up; a waiter added or removed during the cycle
    // counts from the next one.
    std::vector<BatchKey> keys;
    for (const std::string& mesa : openTables(parts, relay, progress)) {
        const std::string table = normalisedTableNumber(mesa, parts.outputs.regional);
        const PendingOrders::Waiters* waiterKeys = pending.forTable(table);
        if (!waiterKeys) continue;
        for (const sql::Waiter& waiter : waiters(parts, relay, progress)) {
            const PendingOrders::Slots* slots = PendingOrders::forWaiter(*waiterKeys, waiter.codigo);
            if (!slots) continue;
            for (int slot = 0; slot <= 5; ++slot)
                if (slots->count(slotText(slot))) keys.push_back({table, slot, waiter.codigo, waiter.nome});
        }
    }
    queueKeys(keys, first);
}

void RelayCycleRun::State::queueKeys(const std::vector<BatchKey>& keys, bool first) {
    Pieces found;
    for (const BatchKey& key : keys) found.push_back({[this, key] { batchPiece(key); }, true});
    if (first)
        tickets.insert(tickets.begin(), std::make_move_iterator(found.begin()),
                       std::make_move_iterator(found.end()));
    else
        tickets.insert(tickets.end(), std::make_move_iterator(found.begin()),
                       std::make_move_iterator(found.end()));
}

// One batch in one transaction of the tablet database: its rows read (from
// its table's read, shared by the table's batches), the ticket the piece
// before sent recorded and its rows claimed (one statement); then its ticket
// sent. One commit a ticket, and a stop leaves at most one ticket in doubt
// (batches claimed together and sent one by one would all be in doubt, and
// all marked as possible repeats when sent again). Any failure of that
// transaction undoes it: the ticket before is recorded on its own and the
// batch is taken again alone, its errors ending the cycle as ever.
void RelayCycleRun::State::batchPiece(const BatchKey& key) {
    // Under this table number the batch query would find rows already
    // copied and marked by a cycle that ended before its clean-up.
    if (key.table == sql::kRelayedMark) return recordSent();
    TakenBatch taken;
    try {
        taken = takeOrderBatch(
            parts, relay, progress, [&](db::Transaction& tx) { return batchRows(tx, key); },
            sent ? &*sent : nullptr);
    } catch (const db::DatabaseError&) {
        tableRead.reset();
        recordSent();
        batchAlone(key);
        return;
    } catch (...) {
        recordSent();
        throw;
    }
    if (sent) {
        noteWaiting(relay, sent->tickets, taken.recorded);
        queueTransfer(queue.now, sent->rows);
        sent.reset();
    }
    sendBatch(key, std::move(taken));
}

// A batch on its own, its query asked afresh, its ticket recorded as soon
// as it is sent.
void RelayCycleRun::State::batchAlone(const BatchKey& key) {
    OrderBatch found = sql::readOrderBatch(parts.tabletDb, key.table, key.slot, key.code);
    if (found.empty()) return;
    sendBatch(key, takeOrderBatch(
                       parts, relay, progress, [&](db::Transaction&) { return std::move(found); }, nullptr));
    recordSent();
}

void RelayCycleRun::State::sendBatch(const BatchKey& key, TakenBatch taken) {
    if (taken.deferred) {
        // Its order may still be coming in: the next step looks again.
        ++relay.status.batchesDeferred;
        deferred.push_back(key);
    }
    if (taken.rows.empty()) return;
    for (const OrderRow& row : taken.rows) progress.inJournal.insert(row.id);
    std::vector<sql::TicketInsert> tickets =
        sendTickets(parts, relay, progress, key.table, key.slot, key.name, taken.rows, false);
    sent = SentTickets{std::move(taken.rows), std::move(tickets)};
}

OrderBatch RelayCycleRun::State::batchRows(db::Transaction& tx, const BatchKey& key) {
    const auto now = std::chrono::steady_clock::now();
    bool kept = tableRead && tableRead->table == key.table && now - tableRead->at < RelayState::kSettle;
    if (kept && relay.settle.lastNotice) {
        const auto notice = relay.settle.lastNotice();
        kept = !notice || *notice < tableRead->at;
    }
    if (!kept) {
        tableRead.reset();
        OrderBatch rows = sql::readTableOrders(tx, key.table, kMostTableRows + 1);
        const bool whole = rows.size() <= kMostTableRows;
        if (!whole) rows.clear();
        tableRead = TableRead{key.table, whole, std::move(rows), now};
    }
    if (!tableRead->whole) return sql::readOrderBatch(tx, key.table, key.slot, key.code);
    OrderBatch batch;
    for (const OrderRow& row : tableRead->rows)
        if (sql::inOrderBatch(row, key.slot, key.code)) batch.push_back(row);
    return batch;
}

void RelayCycleRun::State::recordSent() {
    if (!sent) return;
    SentTickets s = std::move(*sent);
    sent.reset();
    if (recordTickets(parts, relay, progress, s.rows, s.tickets, {})) queueTransfer(queue.now, s.rows);
}

void RelayCycleRun::State::transferPiece() {
    const bool more = transferSome(parts, relay, progress, queue, transferRows);
    // A long copy cleans up as it goes, a piece at a time.
    if (more) cleanUpRelayedRows(parts.tabletDb);
    if (more) transfers.push_front([this] { transferPiece(); });
}

void RelayCycleRun::State::noteBacklog() {
    RelayStatus::Backlog& backlog = relay.status.backlog;
    if (!backlog.total) return;
    backlog.done = static_cast<size_t>(relay.status.current.items);
    const size_t tenths = std::min<size_t>(10, backlog.done * 10 / backlog.total);
    if (tenths > backlogTenths && tenths < 10) {
        backlogTenths = tenths;
        logLine(parts.outputs.clock.now(), backlogText(backlog, parts.outputs.regional));
    }
}

void RelayCycleRun::State::finish() {
    const Outputs& out = parts.outputs;
    RelayStatus& status = relay.status;
    status.rowsSetAside = progress.setAside.size() + relay.keylessReported;
    cleanUpRelayedRows(parts.tabletDb);
    countTickets(parts.tabletDb, status);
    // Bill checks need the main database: they wait for it.
    if (!progress.mainError) {
        fenced(relay);
        handleBillRequests(parts, relay, BillHolds{progress.setAside, progress.keyless});
    } else {
        status.billsHeld.clear();
        for (const sql::BillRequest& request : sql::readBillRequests(parts.tabletDb))
            status.billsHeld.push_back(
                {request.mesa, false, parts.destinations.billDestination(), "aguardando o banco principal"});
    }
    reportMainDatabase(parts, relay, progress);

    RelayStatus::Cycle& done = status.current;
    done.end = out.clock.now();
    done.ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count());
    if (status.backlog.total) {
        logLine(done.end, backlogDoneText(done, status.backlog.total, out.regional));
        status.backlog = {};
    }
    if (done.items || done.tickets || done.bills) logLine(done.end, cycleText(done));
    status.lastCycle = done;
    status.cycleDone = true;
    // Tickets printed and not recorded: the cycle did what it could, and
    // says why the rest waits.
    if (!progress.recordError.empty())
        throw db::DatabaseError(std::string(kRecordsWaiting) + ": " + progress.recordError);
}

RelayCycleRun::RelayCycleRun(RelayParts parts, RelayState& relay)
    : s_(std::make_unique<State>(std::move(parts), relay)) {}
RelayCycleRun::~RelayCycleRun() = default;

bool RelayCycleRun::step(std::chrono::milliseconds budget) {
    State& s = *s_;
    const auto deadline = std::chrono::steady_clock::now() + budget;
    if (!s.begun) {
        s.begun = true;
        s.begin();
    } else {
        s.lookAtNewOrders();
    }
    // A piece is not begun when the one before it, taking as long again,
    // would end past the budget: a step takes about its budget, or one piece.
    // A copy piece may take up to twice kTransferPiece: after other pieces,
    // it begins a step of its own unless the budget holds that much more.
    for (bool first = true;; first = false) {
        Pieces& from = !s.tickets.empty() ? s.tickets : s.transfers;
        if (from.empty()) {
            s.recordSent();
            return true;
        }
        const bool copyPiece = &from == &s.transfers;
        if (!first && copyPiece && std::chrono::steady_clock::now() + 2 * kTransferPiece > deadline) {
            s.recordSent();
            return false;
        }
        auto piece = std::move(from.front());
        from.pop_front();
        const auto started = std::chrono::steady_clock::now();
        if (!piece.batch) s.recordSent();
        piece.run();
        s.noteBacklog();
        const auto now = std::chrono::steady_clock::now();
        if (s.tickets.empty() && s.transfers.empty()) {
            s.recordSent();
            return true;
        }
        // Between steps no ticket waits for its record.
        if (now + (now - started) >= deadline) {
            s.recordSent();
            return false;
        }
    }
}

}  // namespace gustel
