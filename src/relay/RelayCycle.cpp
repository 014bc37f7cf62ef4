#include "relay/RelayCycle.h"

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/Statements.h"
#include "output/TextHelpers.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "relay/BillCheck.h"
#include "relay/Journal.h"
#include "relay/Keywords.h"
#include "relay/KitchenTicket.h"
#include "relay/OrderBatch.h"
#include "relay/OrderTransfer.h"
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

    void load(db::Connection& tablet) {
        for (const sql::PendingOrder& row : sql::readPendingOrders(tablet))
            tables_[pendingOrderKey(row.mesa)][pendingOrderKey(row.vend)].insert(pendingOrderKey(row.imp));
    }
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

private:
    std::map<std::string, Waiters> tables_;
};

}  // namespace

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

bool relayOrderBatch(const RelayParts& parts, RelayState& relay, const std::string& table, int slot,
                     const std::string& waiterCode, const std::string& waiterName, CycleProgress& progress) {
    // Under this table number the batch query would find rows already copied
    // and marked by a cycle that ended before its clean-up.
    if (table == sql::kRelayedMark) return false;
    const Outputs& out = parts.outputs;

    OrderBatch found = sql::readOrderBatch(parts.tabletDb, table, slot, waiterCode);
    if (found.empty()) return false;

    // Rows set aside wait for the operator; a row that cannot be read as the
    // transfer reads it is set aside before it reaches a ticket.
    OrderBatch batch;
    for (OrderRow& row : found) {
        if (progress.setAside.count(row.id)) continue;
        if (auto error = unreadableRow(row)) {
            setRowAside(parts.tabletDb, out.clock, row.id, *error);
            progress.setAside[row.id] = *error;
            continue;
        }
        batch.push_back(std::move(row));
    }
    if (batch.empty()) return true;
    const std::vector<int32_t> ids = drawItemIds(parts.mainDb, batch.size());

    const TicketBuffer ticket =
        composeKitchenTicket(KitchenHeader{table, waiterName, parts.establishmentName, out.clock.now()},
                             batch, parts.destinations.feedLines(), relay.memo2, out.regional);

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
            result = sendKitchenTicket(out, ticket, to, kitchen);
            if (!result.sent) progress.heldSlots.insert(key);
            if (result.sent && text::trim(to.destination) != keywords::kNoOutput) {
                ++relay.status.current.tickets;
                logLine(out.clock.now(), "Ticket de cozinha da mesa " + table + ", gar\xE7om " + waiterName +
                                             ", impressora " + std::to_string(slot) + " enviado para \"" +
                                             result.destination + "\": " + std::to_string(batch.size()) +
                                             " itens" +
                                             (result.note.empty() ? "" : " (" + result.note + ")"));
            }
        }
        tickets.push_back(kitchenTicketRecord(ticket, table, waiterName, to, kitchen, result));
    };
    send(1);
    if (slot == 5) send(2);

    // Relayed whatever became of the sending, slot 0 included.
    const auto refused = relayBatchRows(TransferParts{parts.mainDb, parts.tabletDb, out.clock, out.regional},
                                        batch, ids, progress.lastItemId, tickets, relay.ticketsRecorded);
    for (auto& [id, error] : refused) progress.setAside[id] = error;
    relay.status.current.items += static_cast<int>(batch.size() - refused.size());
    return true;
}

void runRelayCycle(const RelayParts& parts, RelayState& relay) {
    const auto started = std::chrono::steady_clock::now();
    const Outputs& out = parts.outputs;
    RelayStatus& status = relay.status;
    status.current = {};
    CycleProgress progress;
    ensureJournal(parts.tabletDb, status);
    progress.setAside = repairJournal(TransferParts{parts.mainDb, parts.tabletDb, out.clock, out.regional});
    status.rowsSetAside = progress.setAside.size();
    progress.heldSlots = resendWaitingTickets(parts.tabletDb, out, parts.destinations, status);

    // One look at the pending order rows decides which batch queries can
    // find anything; rows written after it wait for the next cycle.
    PendingOrders pending;
    pending.load(parts.tabletDb);

    // The waiter list is read once per cycle, when the first open table with
    // pending rows comes up; a waiter added or removed during the cycle
    // counts from the next one.
    std::optional<std::vector<sql::Waiter>> waiterList;
    for (const std::string& mesa : sql::readOpenTables(parts.mainDb)) {
        const std::string table = normalisedTableNumber(mesa, out.regional);
        const PendingOrders::Waiters* waiters = pending.forTable(table);
        if (!waiters) continue;
        if (!waiterList) waiterList = sql::readWaiters(parts.mainDb);
        for (const sql::Waiter& waiter : *waiterList) {
            const PendingOrders::Slots* slots = PendingOrders::forWaiter(*waiters, waiter.codigo);
            if (!slots) continue;
            for (int slot = 0; slot <= 5; ++slot) {
                if (!slots->count(slotText(slot))) continue;
                relayOrderBatch(parts, relay, table, slot, waiter.codigo, waiter.nome, progress);
            }
        }
    }

    status.rowsSetAside = progress.setAside.size();
    cleanUpRelayedRows(parts.tabletDb);
    countTickets(parts.tabletDb, status);
    handleBillRequests(parts, relay);

    RelayStatus::Cycle& done = status.current;
    done.end = out.clock.now();
    done.ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count());
    if (done.items || done.tickets || done.bills)
        logLine(done.end, "Ciclo: " + std::to_string(done.items) + " itens repassados, " +
                              std::to_string(done.tickets) + " tickets de cozinha enviados, " +
                              std::to_string(done.bills) + " contas em " + std::to_string(done.ms) + " ms");
    status.lastCycle = done;
    status.cycleDone = true;
}

}  // namespace gustel
