#include "relay/RelayCycle.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "data/Statements.h"
#include "output/TextHelpers.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "relay/BillCheck.h"
#include "relay/FailOver.h"
#include "relay/Journal.h"
#include "relay/Keywords.h"
#include "relay/KitchenTicket.h"
#include "relay/OrderBatch.h"
#include "relay/OrderTransfer.h"
#include "relay/Relay.h"
#include "relay/Sendings.h"
#include "relay/TicketRecords.h"

namespace gustel {

namespace {

std::string slotText(int slot) { return std::string(1, static_cast<char>('0' + slot)); }

// The order rows pending when the cycle starts: for each table key, the
// waiter keys, and for each of those the slot keys.
class PendingOrders {
public:
    using Slots = std::set<std::string>;
    using Waiters = std::map<std::string, Slots>;

    // A failure leaves what was added before it: the caller drops the whole.
    void load(db::Connection& tablet) {
        sql::readPendingOrders(tablet, [this](const sql::PendingOrder& row) { add(row); });
    }
    void loadAfter(db::Connection& tablet, int32_t afterId) {
        sql::readPendingOrdersAfter(tablet, afterId, [this](const sql::PendingOrder& row) { add(row); });
    }
    void add(const sql::PendingOrder& row) {
        tables_[pendingOrderKey(row.mesa)][pendingOrderKey(row.vend)].insert(pendingOrderKey(row.imp));
        maxId_ = std::max(maxId_, row.id);
        ++rows_;
    }
    // How many rows the looks found.
    size_t rows() const { return rows_; }
    // The highest id among the pending rows.
    int32_t maxId() const { return maxId_; }
    // The waiters with pending rows that could belong to table T; null when
    // there are none.
    const Waiters* forTable(const std::string& table) const {
        auto it = tables_.find(pendingOrderKey(table));
        return it == tables_.end() ? nullptr : &it->second;
    }
    static const Slots* forWaiter(const Waiters& waiters, const std::string& waiter) {
        auto it = waiters.find(pendingOrderKey(waiter));
        return it == waiters.end() ? nullptr : &it->second;
    }

    bool any() const { return !tables_.empty(); }

private:
    std::map<std::string, Waiters> tables_;
    int32_t maxId_ = 0;
    size_t rows_ = 0;
};

// Whether a cycle leaves a batch for the next one: its order may still be
// coming in. The tablets insert an order's items one by one; while order
// notifications came less than kSettleMs ago, a batch holding a row newer
// than every row seen by a look taken kSettleMs ago or earlier may be the
// first half of an order. The next cycle (woken kSettleMs later at most)
// takes it whole. Without notifications every batch found is taken.
bool unsettled(const RelayState& relay, const OrderBatch& batch) {
    if (!relay.settle.lastNotice) return false;
    const auto notice = relay.settle.lastNotice();
    const auto now = std::chrono::steady_clock::now();
    if (!notice || now - *notice >= RelayState::kSettle) return false;
    std::optional<int32_t> settledMax;
    for (const auto& [at, maxId] : relay.settle.looks)
        if (now - at >= RelayState::kSettle) settledMax = maxId;
    if (!settledMax) return false;
    for (const OrderRow& row : batch)
        if (row.id > *settledMax) return true;
    return false;
}

// Tickets recorded: one that waits begins to wait now, by the program's
// clock; the kitchen screen is told.
void noteWaiting(RelayState& relay, const std::vector<sql::TicketInsert>& tickets,
                 const std::vector<int32_t>& recorded) {
    const auto now = std::chrono::steady_clock::now();
    for (size_t i = 0; i < tickets.size() && i < recorded.size(); ++i)
        if (tickets[i].state == 'W') relay.waitingSince.emplace(recorded[i], now);
    if (!recorded.empty() && relay.ticketsRecorded) relay.ticketsRecorded();
}

void keepUnrecorded(RelayState& relay, CycleProgress& progress, UnrecordedBatch batch,
                    const std::string& error, Clock& clock) {
    for (const OrderRow& row : batch.rows) progress.printedUnrecorded.insert(row.id);
    if (progress.recordError.empty())
        logLine(clock.now(), std::string(kRecordsWaiting) + " (" + std::to_string(batch.rows.size()) +
                                 (batch.rows.size() == 1 ? " item" : " itens") + "): " + error);
    progress.recordError = error;
    relay.unrecorded.push_back(std::move(batch));
}

// Rows without a usable key are reported, each with its reason, when their
// count changes.
void reportKeylessRows(RelayState& relay, const sql::KeylessIds& keyless, db::Connection& tablet,
                       Clock& clock) {
    std::vector<OrderRow> rows;
    if (!keyless.empty()) rows = sql::readKeylessRows(tablet);
    if (rows.size() != relay.keylessReported)
        for (const OrderRow& row : rows)
            logLine(clock.now(), "Linha " + (row.idMissing ? std::string("sem id") : std::to_string(row.id)) +
                                     " do tablet separada: " + keylessReason(row) + " (mesa " + row.mesa +
                                     ", " + row.codigo + " " + row.nomep + ")");
    relay.keylessReported = rows.size();
}

// Before a write of the cycle: this relay must still be the active one.
void fenced(RelayState& relay, db::Transaction* within = nullptr) {
    if (relay.fence) relay.fence(within);
}

TransferParts transferParts(const RelayParts& parts) {
    return TransferParts{parts.mainDb, parts.tabletDb, parts.outputs.clock, parts.outputs.regional};
}

void mainDown(CycleProgress& progress, const db::DatabaseError& e) {
    if (!progress.mainError) progress.mainError = e.what();
}

// Copies printed rows into the main database, unless it failed already in
// this cycle; a failure there leaves them printed for a later cycle.
void transfer(const RelayParts& parts, RelayState& relay, CycleProgress& progress, const OrderBatch& batch,
              std::vector<int32_t> itemIds = {}) {
    if (batch.empty() || progress.mainError) return;
    fenced(relay);
    try {
        const auto refused =
            transferBatch(transferParts(parts), batch, progress.lastItemId, std::move(itemIds));
        for (auto& [id, error] : refused) progress.setAside[id] = error;
        relay.status.current.items += static_cast<int>(batch.size() - refused.size());
    } catch (const MainDatabaseError& e) {
        mainDown(progress, e);
    }
}

RelayState::KeptList keptListOf(const std::vector<std::string>& tables) {
    RelayState::KeptList out;
    for (const std::string& t : tables) out.emplace(t, "");
    return out;
}
RelayState::KeptList keptListOf(const std::vector<sql::Waiter>& waiters) {
    RelayState::KeptList out;
    for (const sql::Waiter& w : waiters) out.emplace(w.codigo, w.nome);
    return out;
}

// Writes a list read from the main database into the tablet database, by
// its changes since it was last written there. A failure leaves it for the
// next cycle that reads the list: the relay goes on without it.
void saveKeptList(db::Connection& tablet, char kind, std::optional<RelayState::KeptList>& saved,
                  RelayState::KeptList now) {
    if (saved && *saved == now) return;
    try {
        if (!saved)
            saved = kind == 'T' ? keptListOf(sql::readKeptTables(tablet))
                                : keptListOf(sql::readKeptWaiters(tablet));
        db::Transaction tx(tablet);
        for (const auto& [codigo, nome] : *saved)
            if (!now.count({codigo, nome})) tx.exec(sql::keptListRemove(kind, codigo, nome));
        for (const auto& [codigo, nome] : now)
            if (!saved->count({codigo, nome})) tx.exec(sql::keptListAdd(kind, codigo, nome));
        tx.commit();
        saved = std::move(now);
    } catch (const db::DatabaseError&) {
        saved.reset();
    }
}

// The lists the main database gives the cycle: read from it once a cycle,
// kept (in memory and in the tablet database), and the kept ones used while
// it cannot be read. Without a kept list its error goes to the caller.
template <typename List>
const List& mainList(const RelayParts& parts, CycleProgress& progress, bool& read, std::optional<List>& kept,
                     std::optional<RelayState::KeptList>& saved, char kind, List (*fromMain)(db::Connection&),
                     List (*fromTablet)(db::Connection&)) {
    if (!read) {
        read = true;
        std::exception_ptr failure;
        if (!progress.mainError) try {
                kept = fromMain(parts.mainDb);
                saveKeptList(parts.tabletDb, kind, saved, keptListOf(*kept));
            } catch (const db::DatabaseError& e) {
                mainDown(progress, e);
                failure = std::current_exception();
            }
        // Started while the main database is away: the lists the tablet
        // database kept.
        if (!kept && progress.mainError) try {
                List held = fromTablet(parts.tabletDb);
                if (!held.empty()) kept = std::move(held);
            } catch (const db::DatabaseError&) {
            }
        if (!kept && failure) std::rethrow_exception(failure);
    }
    if (!kept) throw db::DatabaseError(progress.mainError.value_or("Banco principal indispon\xEDvel"));
    return *kept;
}

const std::vector<std::string>& openTables(const RelayParts& parts, RelayState& relay,
                                           CycleProgress& progress) {
    return mainList(parts, progress, progress.openTablesRead, relay.openTablesKept, relay.tablesSaved, 'T',
                    &sql::readOpenTables, &sql::readKeptTables);
}

const std::vector<sql::Waiter>& waiters(const RelayParts& parts, RelayState& relay, CycleProgress& progress) {
    return mainList(parts, progress, progress.waitersRead, relay.waitersKept, relay.waitersSaved, 'W',
                    &sql::readWaiters, &sql::readKeptWaiters);
}

// The main mesa table's columns, read once; nothing while they cannot be
// read (the rows then go on unchecked, as the insert will check them).
const MainColumns* mainColumns(const RelayParts& parts, RelayState& relay, CycleProgress& progress) {
    if (!relay.mainColumnsKept && !progress.mainError) try {
            relay.mainColumnsKept = readMainColumns(parts.mainDb);
        } catch (const db::DatabaseError& e) {
            mainDown(progress, e);
        }
    return relay.mainColumnsKept ? &*relay.mainColumnsKept : nullptr;
}

// Sends a batch's ticket (twice for slot 5), then records it and the rows
// as printed. A ticket whose sending may have happened before (the rows
// were being sent when the relay stopped) carries the repeat marker.
// With drawIds the rows' item ids are drawn once the ticket is out and
// recorded with it (itemIds; left empty while the main database fails);
// otherwise the rows are recorded as printed, their ids drawn by the transfer.
// Returns false when the records could not be written: the batch is kept
// in memory, printed, and recorded by a later cycle.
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
        if (progress.heldSlots.count(key)) {
            // Older tickets of this slot still wait: this one waits behind them.
            result.destination = to.destination;
            result.attempted = false;
            result.error = "aguardando tickets anteriores deste destino";
        } else {
            fenced(relay);
            result = sendKitchenTicketOrBackup(out, parts.destinations, relay.failOver, ticket, to, kitchen);
            if (!result.sent) progress.heldSlots.insert(key);
            if (result.sent && text::trim(to.destination) != keywords::kNoOutput) {
                ++relay.status.current.tickets;
                logLine(out.clock.now(), "Ticket de cozinha da mesa " + table + ", gar\xE7om " + waiterName +
                                             ", impressora " + std::to_string(slot) + " enviado para \"" +
                                             result.destination + "\": " + std::to_string(batch.size()) +
                                             (batch.size() == 1 ? " item" : " itens") +
                                             (possibleRepeat ? " (poss\xEDvel repeti\xE7\xE3o)" : "") +
                                             (result.note.empty() ? "" : " (" + result.note + ")"));
            }
        }
        tickets.push_back(kitchenTicketRecord(ticket, table, waiterName, to, kitchen, result));
    };
    send(1);
    if (slot == 5) send(2);
    return tickets;
}

// Records tickets sent and their rows as printed (with their item ids when
// given). Returns false when the records could not be written: the rows are
// kept in memory, printed, and recorded by a later cycle.
bool recordTickets(const RelayParts& parts, RelayState& relay, CycleProgress& progress,
                   const OrderBatch& rows, const std::vector<sql::TicketInsert>& tickets,
                   const std::vector<int32_t>& itemIds) {
    try {
        noteWaiting(relay, tickets, recordPrinted(parts.tabletDb, rows, tickets, itemIds));
    } catch (const db::DatabaseError& e) {
        keepUnrecorded(relay, progress, UnrecordedBatch{rows, {}, tickets}, e.what(), parts.outputs.clock);
        return false;
    }
    return true;
}

bool sendAndRecord(const RelayParts& parts, RelayState& relay, CycleProgress& progress,
                   const std::string& table, int slot, const std::string& waiterName, const OrderBatch& batch,
                   bool possibleRepeat, std::vector<int32_t>& itemIds, bool drawIds) {
    const std::vector<sql::TicketInsert> tickets =
        sendTickets(parts, relay, progress, table, slot, waiterName, batch, possibleRepeat);
    itemIds.clear();
    if (drawIds && !progress.mainError) try {
            itemIds = drawItemIds(parts.mainDb, batch.size());
        } catch (const MainDatabaseError& e) {
            mainDown(progress, e);
        }
    return recordTickets(parts, relay, progress, batch, tickets, itemIds);
}

// Batches printed earlier whose records could not be written: recorded and
// transferred now, oldest first; those that still cannot be recorded stay,
// and their rows are not printed again.
void recordPrintedBatches(const RelayParts& parts, RelayState& relay, CycleProgress& progress) {
    const Outputs& out = parts.outputs;
    std::vector<UnrecordedBatch> waiting = std::move(relay.unrecorded);
    relay.unrecorded.clear();
    for (UnrecordedBatch& batch : waiting) {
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
        logLine(out.clock.now(), "Tickets em espera registrados: " + std::to_string(batch.rows.size()) +
                                     (batch.rows.size() == 1 ? " item" : " itens"));
        transfer(parts, relay, progress, batch.rows);
    }
}

// The rows of journal entries, grouped into their batches (table, slot,
// waiter as stored), in the order of their ids.
std::vector<OrderBatch> entryBatches(db::Connection& tablet, const std::vector<JournalEntry>& entries) {
    std::vector<int32_t> ids;
    for (const JournalEntry& entry : entries) ids.push_back(entry.tabletId);
    std::sort(ids.begin(), ids.end());
    std::vector<OrderBatch> batches;
    std::map<std::string, size_t> index;
    std::set<int32_t> found;
    for (OrderRow& row : sql::readTabletRows(tablet, ids)) {
        found.insert(row.id);
        const std::string key = row.mesa + '\x1F' + row.imp + '\x1F' + row.vend.asString();
        auto [it, added] = index.emplace(key, batches.size());
        if (added) batches.emplace_back();
        batches[it->second].push_back(std::move(row));
    }
    // Gone, or relayed already: nothing left to do.
    for (int32_t id : ids)
        if (!found.count(id)) db::exec(tablet, sql::journalForget(id));
    return batches;
}

// The waiter's name by code, from the waiter list kept; the code when the
// list has no such waiter.
std::string waiterName(const RelayParts& parts, RelayState& relay, CycleProgress& progress,
                       const std::string& code) {
    try {
        for (const sql::Waiter& w : waiters(parts, relay, progress))
            if (pendingOrderKey(w.codigo) == pendingOrderKey(code)) return w.nome;
    } catch (const db::DatabaseError&) {
    }
    return code;
}

// While the main database cannot be read or written, the status line and
// the log say that tickets go on and how many items wait.
void reportMainDatabase(const RelayParts& parts, RelayState& relay, const CycleProgress& progress) {
    std::string waiting;
    if (progress.mainError) {
        size_t items = 0;
        for (const JournalEntry& entry : sql::readJournal(parts.tabletDb))
            if (!entry.setAside()) ++items;
        const bool silent = parts.mainDb.silence() || progress.mainError->find(kNoAnswer) != std::string::npos;
        waiting = std::string(silent ? kMainSilent : kMainWaiting) + " (" + std::to_string(items) +
                  "): " + *progress.mainError;
    }
    if (waiting != relay.status.mainWaiting) {
        if (!waiting.empty())
            logLine(parts.outputs.clock.now(), waiting);
        else if (!relay.status.mainWaiting.empty())
            logLine(parts.outputs.clock.now(), "Banco principal de volta: itens em espera repassados");
        // Its tables may have changed meanwhile.
        relay.mainColumnsKept.reset();
    }
    relay.status.mainWaiting = waiting;
}

}  // namespace

void keepLook(RelayState& relay, int32_t maxId) {
    const auto now = std::chrono::steady_clock::now();
    auto& looks = relay.settle.looks;
    looks.emplace_back(now, maxId);
    size_t firstUseful = 0;
    for (size_t i = 0; i < looks.size(); ++i)
        if (now - looks[i].first >= RelayState::kSettle) firstUseful = i;
    looks.erase(looks.begin(), looks.begin() + static_cast<std::ptrdiff_t>(firstUseful));
}

void lookAtPendingRows(RelayState& relay, db::Connection& tablet) {
    keepLook(relay, sql::readMaxPendingId(tablet));
}

std::string keylessReason(const sql::OrderRow& row) { return row.idMissing ? "id ausente" : "id repetido"; }

std::string normalisedTableNumber(const std::string& mesa, const RegionalSettings& regional) {
    const std::string stripped = StripAccents(mesa);
    try {
        if (auto number = readNumber(stripped, regional)) return formatPattern("000000", *number, regional);
    } catch (...) {
        // not readable as a number: the text itself
    }
    return text::trim(stripped);
}

// How a value is compared to find the order batches worth asking the tablet
// database for. The database compares these columns as text, ignoring
// trailing blanks; the key also drops letter case and leading blanks, so that
// every row the database could accept has the key of the batch it belongs
// to. Keys may also match rows the database refuses: the batch query itself
// decides.
std::string pendingOrderKey(const std::string& value) { return text::foldCase(text::trim(value)); }

namespace {

// A cycle's work, in pieces run in order; a piece may add pieces. A batch
// piece leaves its ticket's record to the next batch piece.
struct Piece {
    template <typename F>
    Piece(F f, bool isBatch = false) : run(std::move(f)), batch(isBatch) {}
    std::function<void()> run;
    bool batch;
};
using Pieces = std::deque<Piece>;

// Rows printed and recorded, waiting for their transfer, by id: they are
// copied in the order they were printed (rows printed by earlier cycles
// first, in id order) once the kitchen's work of the moment is done. Their
// values are read again a piece at a time, so that a backlog is never held
// in memory.
struct TransferQueue {
    std::deque<int32_t> earlier, now;  // printed by earlier cycles; by this one
    bool empty() const { return earlier.empty() && now.empty(); }
    void clear() { earlier.clear(), now.clear(); }
    std::vector<int32_t> take(size_t count) {
        std::vector<int32_t> ids;
        while (ids.size() < count && !empty()) {
            std::deque<int32_t>& from = earlier.empty() ? now : earlier;
            ids.push_back(from.front());
            from.pop_front();
        }
        return ids;
    }
};

void queueTransfer(std::deque<int32_t>& queue, const OrderBatch& rows) {
    for (const OrderRow& row : rows) queue.push_back(row.id);
}

// The rows of ids, in their order; the journal entries of those no longer
// pending are forgotten.
OrderBatch rowsToTransfer(db::Connection& tablet, const std::vector<int32_t>& ids) {
    std::map<int32_t, OrderRow> found;
    for (OrderRow& row : sql::readTabletRows(tablet, ids)) {
        const int32_t id = row.id;
        found.emplace(id, std::move(row));
    }
    OrderBatch rows;
    for (int32_t id : ids) {
        auto it = found.find(id);
        if (it == found.end())
            db::exec(tablet, sql::journalForget(id));
        else
            rows.push_back(std::move(it->second));
    }
    return rows;
}

// How long a piece of transfer should take, and the rows it takes: the
// commits cost the same for one row or a hundred, so the next piece takes as
// many rows as would take kTransferPiece at the pace of the last one (at most
// half as many again, at least half as many). The commits' waits on the
// server count (the relay's thread is its own): a new order waits for at
// most one piece before its ticket.
constexpr std::chrono::milliseconds kTransferPiece{100};
constexpr size_t kFirstTransferRows = 20, kLeastTransferRows = 5, kMostTransferRows = 200;

// Copies the next rows of the queue, as many as rows says (adjusted here by
// the time they took). Returns whether rows are left. A main database that
// failed leaves them printed, for a later cycle.
bool transferSome(const RelayParts& parts, RelayState& relay, CycleProgress& progress, TransferQueue& queue,
                  size_t& rows) {
    if (progress.mainError) queue.clear();
    if (queue.empty()) return false;
    const auto started = std::chrono::steady_clock::now();
    const std::vector<int32_t> ids = queue.take(rows);
    const OrderBatch batch = rowsToTransfer(parts.tabletDb, ids);
    transfer(parts, relay, progress, batch);
    const auto took = std::chrono::steady_clock::now() - started;
    const double ms = std::max(1.0, std::chrono::duration<double, std::milli>(took).count());
    const double paced = static_cast<double>(ids.size()) * static_cast<double>(kTransferPiece.count()) / ms;
    if (ids.size() == rows || paced < static_cast<double>(rows))
        rows = std::clamp(static_cast<size_t>(std::clamp(paced, static_cast<double>(rows) / 2,
                                                         static_cast<double>(rows) * 1.5)),
                          kLeastTransferRows, kMostTransferRows);
    if (progress.mainError) queue.clear();
    return !queue.empty();
}

// An order batch: table, slot, waiter's code and name.
struct BatchKey {
    std::string table;
    int slot = 0;
    std::string code, name;
};

// The kitchen's part of order batches taken together: each batch query, the
// rows that cannot go set aside, the rest claimed, then each ticket sent, in
// the batches' order, and all recorded.
struct Ticketed {
    bool found = false;              // a query found rows
    std::vector<BatchKey> deferred;  // batches left for a later look
    OrderBatch rows;                 // printed and recorded
    std::vector<int32_t> itemIds;    // their item ids, when drawn with the tickets
};

// The rows of a batch query that go on its ticket now. Rows set aside wait
// for the operator, and so do rows without a usable key; rows the journal
// holds are on their way already, and rows of taken are on another batch
// of the moment; a row that cannot be read as the transfer reads it, or
// whose values the main table cannot hold, is set aside (by setAside) before
// it reaches a ticket.
OrderBatch ticketRows(const RelayParts& parts, RelayState& relay, CycleProgress& progress, OrderBatch found,
                      std::set<int32_t>& taken,
                      const std::function<void(int32_t, const std::string&)>& setAside) {
    OrderBatch batch;
    for (OrderRow& row : found) {
        if (progress.keyless.has(row) || progress.setAside.count(row.id) ||
            progress.printedUnrecorded.count(row.id) || progress.inJournal.count(row.id) ||
            !taken.insert(row.id).second)
            continue;
        std::optional<std::string> error = unreadableRow(row);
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

Ticketed ticketOrderBatches(const RelayParts& parts, RelayState& relay, const std::vector<BatchKey>& keys,
                            CycleProgress& progress, bool drawIds) {
    Ticketed out;
    std::vector<std::pair<const BatchKey*, OrderBatch>> ready;
    // Two keys may name one batch (two open tables with one number): its
    // rows go with the first.
    std::set<int32_t> taken;
    const auto setAside = [&](int32_t id, const std::string& error) {
        setRowAside(parts.tabletDb, parts.outputs.clock, id, error);
        progress.setAside[id] = error;
    };
    for (const BatchKey& key : keys) {
        // Under this table number the batch query would find rows already
        // copied and marked by a cycle that ended before its clean-up.
        if (key.table == sql::kRelayedMark) continue;
        OrderBatch found = sql::readOrderBatch(parts.tabletDb, key.table, key.slot, key.code);
        if (found.empty()) continue;
        out.found = true;
        if (unsettled(relay, found)) {
            ++relay.status.batchesDeferred;
            out.deferred.push_back(key);
            continue;
        }
        OrderBatch batch = ticketRows(parts, relay, progress, std::move(found), taken, setAside);
        if (!batch.empty()) ready.emplace_back(&key, std::move(batch));
    }
    if (ready.empty()) return out;

    // The kitchen first: the tickets go out before anything of the batches
    // touches the main database. Rows another relay holds are its own.
    OrderBatch all;
    for (const auto& [key, batch] : ready) all.insert(all.end(), batch.begin(), batch.end());
    const std::vector<int32_t> claimed =
        claimBeingSent(parts.tabletDb, all, [&](db::Transaction& tx) { fenced(relay, &tx); });
    std::vector<sql::TicketInsert> tickets;
    OrderBatch rows;
    for (auto& [key, batch] : ready) {
        if (claimed.size() != all.size())
            std::erase_if(batch, [&](const OrderRow& row) {
                return !std::binary_search(claimed.begin(), claimed.end(), row.id);
            });
        if (batch.empty()) continue;
        for (const OrderRow& row : batch) progress.inJournal.insert(row.id);
        for (sql::TicketInsert& t :
             sendTickets(parts, relay, progress, key->table, key->slot, key->name, batch, false))
            tickets.push_back(std::move(t));
        rows.insert(rows.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    }
    if (rows.empty()) return out;
    if (drawIds && !progress.mainError) try {
            out.itemIds = drawItemIds(parts.mainDb, rows.size());
        } catch (const MainDatabaseError& e) {
            mainDown(progress, e);
        }
    if (recordTickets(parts, relay, progress, rows, tickets, out.itemIds)) out.rows = std::move(rows);
    return out;
}

// What the journal holds at the start of a cycle, sorted into the cycle's
// work: batches printed and not recorded (in memory) are recorded now; rows
// being sent when the relay stopped are sent again with the repeat marker
// (pieces added to tickets); rows printed wait for the transfer (queued by
// pieces added to transfers), after the items on their way are completed.
void journalWork(const RelayParts& parts, RelayState& relay, CycleProgress& progress, Pieces& tickets,
                 Pieces& transfers, TransferQueue& queue,
                 std::optional<std::set<std::string>>& openTableKeys) {
    db::Connection& tablet = parts.tabletDb;
    recordPrintedBatches(parts, relay, progress);
    db::exec(tablet, sql::kJournalForgetVanished);
    std::vector<JournalEntry> beingSent, onTheirWay;
    std::vector<int32_t> printed;
    for (const JournalEntry& entry : sql::readJournal(tablet)) {
        switch (entry.state) {
            case 'X':
            case 'Y': progress.setAside[entry.tabletId] = entry.error; break;
            case 'B':
                if (!progress.printedUnrecorded.count(entry.tabletId)) beingSent.push_back(entry);
                progress.inJournal.insert(entry.tabletId);
                break;
            case 'P':
                printed.push_back(entry.tabletId);
                progress.inJournal.insert(entry.tabletId);
                break;
            default:
                progress.inJournal.insert(entry.tabletId);
                onTheirWay.push_back(entry);
                break;
        }
    }
    // Items on their way when the relay stopped: completed first.
    constexpr size_t kEntriesAPiece = 20;
    for (size_t at = 0; at < onTheirWay.size(); at += kEntriesAPiece) {
        std::vector<JournalEntry> entries(onTheirWay.begin() + static_cast<std::ptrdiff_t>(at),
                                          onTheirWay.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                   onTheirWay.size(), at + kEntriesAPiece)));
        transfers.push_back([&parts, &progress, &openTableKeys, entries = std::move(entries)] {
            for (const JournalEntry& entry : entries) {
                if (progress.mainError) return;
                try {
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
            const int slot =
                first.imp.size() == 1 && first.imp[0] >= '0' && first.imp[0] <= '5' ? first.imp[0] - '0' : 0;
            const std::string table = normalisedTableNumber(first.mesa, parts.outputs.regional);
            std::vector<int32_t> itemIds;
            if (sendAndRecord(parts, relay, progress, table, slot,
                              waiterName(parts, relay, progress, first.vend.asString()), batch, true, itemIds,
                              false))
                queueTransfer(queue.now, batch);
        });
    // Rows printed, waiting for the main database.
    std::sort(printed.begin(), printed.end());
    queue.earlier.assign(printed.begin(), printed.end());
}

// "10.000": a count with its thousands grouped, by the regional separator's
// counterpart.
std::string countText(size_t n, const RegionalSettings& regional) {
    const char group = regional.decimalSeparator == ',' ? '.' : ',';
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += group;
        out += digits[i];
    }
    return out;
}

}  // namespace

std::string backlogText(const RelayStatus::Backlog& backlog, const RegionalSettings& regional) {
    if (!backlog.total) return {};
    return "Repassando itens pendentes: " + countText(std::min(backlog.done, backlog.total), regional) +
           " de " + countText(backlog.total, regional);
}

void completeJournal(const RelayParts& parts, RelayState& relay, CycleProgress& progress) {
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

bool relayOrderBatch(const RelayParts& parts, RelayState& relay, const std::string& table, int slot,
                     const std::string& waiterCode, const std::string& waiterName, CycleProgress& progress) {
    Ticketed t =
        ticketOrderBatches(parts, relay, {BatchKey{table, slot, waiterCode, waiterName}}, progress, true);
    if (!t.rows.empty()) transfer(parts, relay, progress, t.rows, std::move(t.itemIds));
    return t.found;
}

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
    struct Sent {
        OrderBatch rows;
        std::vector<sql::TicketInsert> tickets;
    };
    std::optional<Sent> sent;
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
    void ticketPiece(const std::vector<BatchKey>& keys);
    void batchPiece(const BatchKey& key);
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

void RelayCycleRun::State::ticketPiece(const std::vector<BatchKey>& keys) {
    Ticketed t = ticketOrderBatches(parts, relay, keys, progress, false);
    // Their orders may still be coming in: the next step looks again.
    deferred.insert(deferred.end(), t.deferred.begin(), t.deferred.end());
    queueTransfer(queue.now, t.rows);
}

// One batch in one transaction of the tablet database: its rows read (from
// its table's read, shared by the table's batches), the ticket the piece
// before sent recorded and its rows claimed (one statement); then its ticket
// sent. One commit a ticket, and a stop leaves at most one ticket in doubt
// (batches claimed together and sent one by one would all be in doubt, and
// all marked as possible repeats when sent again). Any failure of that
// transaction undoes it: the ticket before is recorded on its own and the
// batch goes the way of a group of one, which reports its errors as ever.
void RelayCycleRun::State::batchPiece(const BatchKey& key) {
    // Under this table number the batch query would find rows already
    // copied and marked by a cycle that ended before its clean-up.
    if (key.table == sql::kRelayedMark) return recordSent();
    OrderBatch batch;
    std::vector<std::pair<int32_t, std::string>> setAside;
    std::vector<int32_t> recorded;
    bool deferredNow = false;
    try {
        db::Transaction tx(parts.tabletDb);
        OrderBatch found = batchRows(tx, key);
        if (!found.empty() && unsettled(relay, found)) {
            deferredNow = true;
        } else if (!found.empty()) {
            std::set<int32_t> taken;
            batch = ticketRows(parts, relay, progress, std::move(found), taken,
                               [&](int32_t id, const std::string& error) {
                                   tx.exec(sql::journalSetAside(id, error, false));
                                   setAside.emplace_back(id, error);
                               });
        }
        if (!batch.empty()) fenced(relay, &tx);
        if (sent || !batch.empty()) {
            RecordedAndClaimed done = sent ? recordAndClaim(tx, sent->rows, sent->tickets, batch)
                                           : recordAndClaim(tx, {}, {}, batch);
            recorded = std::move(done.recorded);
            const std::vector<int32_t>& claimed = done.claimed;
            // Rows another relay holds are its own.
            if (claimed.size() != batch.size())
                std::erase_if(batch, [&](const OrderRow& row) {
                    return !std::binary_search(claimed.begin(), claimed.end(), row.id);
                });
        }
        tx.commit();
    } catch (const db::DatabaseError&) {
        tableRead.reset();
        recordSent();
        ticketPiece({key});
        return;
    } catch (...) {
        recordSent();
        throw;
    }
    if (sent) {
        noteWaiting(relay, sent->tickets, recorded);
        queueTransfer(queue.now, sent->rows);
        sent.reset();
    }
    for (const auto& [id, error] : setAside) {
        progress.setAside[id] = error;
        logLine(parts.outputs.clock.now(), "Linha " + std::to_string(id) + " do tablet separada: " + error);
    }
    if (deferredNow) {
        // Its order may still be coming in: the next step looks again.
        ++relay.status.batchesDeferred;
        deferred.push_back(key);
    }
    if (batch.empty()) return;
    for (const OrderRow& row : batch) progress.inJournal.insert(row.id);
    std::vector<sql::TicketInsert> tickets =
        sendTickets(parts, relay, progress, key.table, key.slot, key.name, batch, false);
    sent = Sent{std::move(batch), std::move(tickets)};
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
    Sent s = std::move(*sent);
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
        const double seconds = static_cast<double>(done.ms) / 1000.0;
        logLine(done.end,
                "Itens pendentes repassados: " + countText(static_cast<size_t>(done.items), out.regional) +
                    // orders written meanwhile join the rows counted at the start
                    " de " +
                    countText(std::max(status.backlog.total, static_cast<size_t>(done.items)), out.regional) +
                    " em " + formatPattern("0.0", seconds, out.regional) + " s (" +
                    formatPattern("0", seconds > 0 ? done.items / seconds : 0, out.regional) + " itens/s)");
        status.backlog = {};
    }
    if (done.items || done.tickets || done.bills)
        logLine(done.end,
                "Ciclo: " + std::to_string(done.items) +
                    (done.items == 1 ? " item repassado, " : " itens repassados, ") +
                    std::to_string(done.tickets) +
                    (done.tickets == 1 ? " ticket de cozinha enviado, " : " tickets de cozinha enviados, ") +
                    std::to_string(done.bills) + (done.bills == 1 ? " conta" : " contas") + " em " +
                    std::to_string(done.ms) + " ms");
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

void runRelayCycle(const RelayParts& parts, RelayState& relay) {
    RelayCycleRun run(parts, relay);
    while (!run.step(std::chrono::hours(24))) {
    }
}

}  // namespace gustel
