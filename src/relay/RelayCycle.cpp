#include "relay/RelayCycle.h"

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <utility>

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

    void load(RelayEnv& env) {
        db::Query probe(env.tabletDb);
        probe.setSql({sql::kPendingOrders});
        probe.open();
        for (; !probe.eof(); probe.next()) {
            std::string table = pendingOrderKey(probe.field("mesa").asString());
            std::string slot = pendingOrderKey(probe.field("imp").asString());
            std::string waiter = pendingOrderKey(probe.field("vend").asString());
            tables_[std::move(table)][std::move(waiter)].insert(std::move(slot));
        }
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

int cyclePauseMs(int consecutiveFailures) {
    constexpr int kPause = 5000, kLongest = 60000;
    int pause = kPause;
    for (int n = 1; n < consecutiveFailures && pause < kLongest; ++n) pause *= 2;
    return pause < kLongest ? pause : kLongest;
}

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

bool relayOrderBatch(RelayEnv& env, const std::string& table, int slot, const std::string& waiterCode,
                     const std::string& waiterName, CycleProgress& progress) {
    // Under this table number the batch query would find rows already copied
    // and marked by a cycle that ended before its clean-up.
    if (table == sql::kRelayedMark) return false;
    const std::string destination = sendingDestination(env, slot, 1);

    OrderBatch found;
    {
        db::Query mesaPalm(env.tabletDb);
        mesaPalm.setSql({sql::orderBatch(table, slot, waiterCode)});
        mesaPalm.open();
        found = readOrderBatch(mesaPalm);
    }
    if (found.empty()) return false;

    OrderBatch batch;
    std::vector<int32_t> ids;
    if (env.journal) {
        // Rows set aside wait for the operator; a row that cannot be read as
        // the transfer reads it is set aside before it reaches a ticket.
        for (OrderRow& row : found) {
            if (progress.setAside.count(row.id)) continue;
            if (auto error = unreadableRow(row)) {
                setRowAside(env, row.id, *error);
                progress.setAside[row.id] = *error;
                continue;
            }
            batch.push_back(std::move(row));
        }
        if (batch.empty()) return true;
        ids = drawItemIds(env, batch.size());
    } else {
        batch = std::move(found);
    }

    composeKitchenTicket(env, table, waiterName, batch);

    const KitchenBatch kitchen{table, batch, progress.lastItemId};
    std::vector<sql::TicketInsert> tickets;
    auto send = [&](const std::string& to, int sending) {
        const int key = slotKey(slot, sending);
        SendingResult result;
        if (env.journal && progress.heldSlots.count(key)) {
            // Older tickets of this slot still wait: this one waits behind them.
            result.destination = to;
            result.attempted = false;
            result.error = "aguardando tickets anteriores deste destino";
        } else {
            result = sendKitchenTicket(env, to, slot, sending == 2, kitchen);
            if (!result.sent) progress.heldSlots.insert(key);
            if (result.sent && text::trim(to) != keywords::kNoOutput) {
                ++env.state.relay.current.tickets;
                logLine(env.clock.now(), "Ticket de cozinha da mesa " + table + ", gar\xE7om " + waiterName +
                                             ", impressora " + std::to_string(slot) + " enviado para \"" +
                                             result.destination + "\": " + std::to_string(batch.size()) +
                                             " itens" +
                                             (result.note.empty() ? "" : " (" + result.note + ")"));
            }
        }
        if (env.journal)
            tickets.push_back(kitchenTicketRecord(env, table, waiterName, slot, sending, kitchen, result));
    };
    send(destination, 1);
    if (slot == 5) {
        std::string second;
        bool haveSecond = true;
        try {
            second = env.screen.selectorText(3);
        } catch (...) {
            haveSecond = false;
        }
        if (haveSecond) send(second, 2);
    }

    // Relayed whatever became of the sending, slot 0 included.
    if (env.journal) {
        const auto refused = relayBatchRows(env, batch, ids, progress.lastItemId, tickets);
        for (auto& [id, error] : refused) progress.setAside[id] = error;
        env.state.relay.current.items += static_cast<int>(batch.size() - refused.size());
    } else {
        for (const OrderRow& row : batch) progress.lastItemId = transferOrderRow(env, row);
        env.state.relay.current.items += static_cast<int>(batch.size());
    }
    return true;
}

void runRelayCycle(RelayEnv& env) {
    const auto started = std::chrono::steady_clock::now();
    env.state.relay.current = {};
    CycleProgress progress;
    if (env.journal) {
        ensureJournal(env);
        progress.setAside = repairJournal(env);
        env.state.relay.rowsSetAside = progress.setAside.size();
        progress.heldSlots = resendWaitingTickets(env);
    }

    // One look at the pending order rows decides which batch queries can
    // find anything; rows written after it wait for the next cycle.
    PendingOrders pending;
    pending.load(env);

    db::Query tabMesa(env.mainDb);
    tabMesa.setSql({sql::kOpenTables});
    tabMesa.open();

    // The waiter list is read once per cycle, when the first open table with
    // pending rows comes up; a waiter added or removed during the cycle
    // counts from the next one.
    db::Query vendedor(env.mainDb);
    bool waitersRead = false;

    for (; !tabMesa.eof(); tabMesa.next()) {
        const std::string table = normalisedTableNumber(tabMesa.field("mesa").asString(), env.regional);
        const PendingOrders::Waiters* waiters = pending.forTable(table);
        if (!waiters) continue;
        if (!waitersRead) {
            vendedor.setSql({sql::kWaiters});
            vendedor.open();
            waitersRead = true;
        }
        for (vendedor.first(); !vendedor.eof(); vendedor.next()) {
            const std::string waiterCode = vendedor.field("codigo").asString();
            const PendingOrders::Slots* slots = PendingOrders::forWaiter(*waiters, waiterCode);
            if (!slots) continue;
            for (int slot = 0; slot <= 5; ++slot) {
                if (!slots->count(slotText(slot))) continue;
                relayOrderBatch(env, table, slot, waiterCode, vendedor.field("Nome").asString(), progress);
            }
        }
    }

    if (env.journal) env.state.relay.rowsSetAside = progress.setAside.size();
    cleanUpRelayedRows(env);
    if (env.journal) countTickets(env);
    handleBillRequests(env);

    RelayStatus::Cycle& done = env.state.relay.current;
    done.end = env.clock.now();
    done.ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count());
    if (done.items || done.tickets || done.bills)
        logLine(done.end, "Ciclo: " + std::to_string(done.items) + " itens repassados, " +
                              std::to_string(done.tickets) + " tickets de cozinha enviados, " +
                              std::to_string(done.bills) + " contas em " + std::to_string(done.ms) + " ms");
    env.state.relay.lastCycle = done;
    env.state.relay.cycleDone = true;
}

}  // namespace gustel
