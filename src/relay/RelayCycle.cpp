#include "relay/RelayCycle.h"

#include <map>
#include <set>
#include <string>
#include <utility>

#include "output/Destinations.h"
#include "output/TextHelpers.h"
#include "platform/Text.h"
#include "relay/BillCheck.h"
#include "relay/KitchenTicket.h"
#include "relay/OrderTransfer.h"

namespace gustel {

namespace {

const char* const kNoOutput = "Nao Imprimir";
// The table number of relayed rows awaiting the clean-up.
const char* const kRelayedMark = "EXCLUIR";
const char* const kPendingOrdersSql = "select mesa, imp, vend from mesa where COZINHA = '9'";

// Destination of a slot's first sending: slot 0 never prints; slots 1 to 4
// go to ComboBox2..ComboBox5, slot 5 to ComboBox2 (and then ComboBox3).
std::string slotDestination(RelayEnv& env, int slot) {
    if (slot == 0) return kNoOutput;
    if (slot == 5) return env.screen.selectorText(2);
    return env.screen.selectorText(slot + 1);
}

std::string slotText(int slot) { return std::string(1, static_cast<char>('0' + slot)); }

// How a value is compared to find the order batches worth asking the tablet
// database for. The database compares these columns as text, ignoring
// trailing blanks; the key also drops letter case and leading blanks, so that
// every row the database could accept has the key of the batch it belongs
// to. Keys may also match rows the database refuses: the batch query itself
// decides.
std::string matchKey(const std::string& value) { return text::foldCase(text::trim(value)); }

// The order rows pending when the cycle starts: for each table key, the
// waiter keys, and for each of those the slot keys.
class PendingOrders {
public:
    using Slots = std::set<std::string>;
    using Waiters = std::map<std::string, Slots>;

    void load(RelayEnv& env) {
        db::Query probe(env.tabletDb);
        probe.setSql({kPendingOrdersSql});
        probe.open();
        for (; !probe.eof(); probe.next()) {
            std::string table = matchKey(probe.field("mesa").asString());
            std::string slot = matchKey(probe.field("imp").asString());
            std::string waiter = matchKey(probe.field("vend").asString());
            tables_[std::move(table)][std::move(waiter)].insert(std::move(slot));
        }
    }
    // The waiters with pending rows that could belong to table T; null when
    // there are none.
    const Waiters* forTable(const std::string& table) const {
        auto it = tables_.find(matchKey(table));
        return it == tables_.end() ? nullptr : &it->second;
    }
    static const Slots* forWaiter(const Waiters& waiters, const std::string& waiter) {
        auto it = waiters.find(matchKey(waiter));
        return it == waiters.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, Waiters> tables_;
};

}  // namespace

std::string normalisedTableNumber(const std::string& mesa, const RegionalSettings& regional) {
    const std::string stripped = StripAccents(mesa);
    try {
        if (auto number = ReadNumber(stripped, regional)) return FormatPattern("000000", *number, regional);
    } catch (...) {
        // not readable as a number: the text itself
    }
    return text::trim(stripped);
}

std::string orderBatchSql(const std::string& table, int slot, const std::string& waiter) {
    return "select * from mesa where mesa = " + db::q(table) + " and imp = " + db::q(slotText(slot)) +
           " and COZINHA = " + db::q("9") + " and vend = " + db::q(waiter) + " order by mesa ";
}

bool relayOrderBatch(RelayEnv& env, const std::string& table, int slot, const std::string& waiterCode,
                     const db::Query& waiter, int32_t& lastItemId) {
    // Under this table number the batch query would find rows already copied
    // and marked by a cycle that ended before its clean-up.
    if (table == kRelayedMark) return false;
    const std::string destination = slotDestination(env, slot);

    db::Query mesaPalm(env.tabletDb);
    mesaPalm.setSql({orderBatchSql(table, slot, waiterCode)});
    mesaPalm.open();
    if (mesaPalm.eof()) return false;

    startKitchenTicket(env, table, waiter.field("Nome").asString());
    for (; !mesaPalm.eof(); mesaPalm.next()) addKitchenItem(env, kitchenItemFromRow(mesaPalm));
    finishKitchenTicket(env);

    KitchenBatch batch{table, mesaPalm, lastItemId};
    sendKitchenTicket(env, destination, slot, false, batch);
    if (slot == 5) {
        std::string second;
        bool haveSecond = true;
        try {
            second = env.screen.selectorText(3);
        } catch (...) {
            haveSecond = false;
        }
        if (haveSecond) sendKitchenTicket(env, second, slot, true, batch);
    }

    // Copied whatever became of the sending, slot 0 included.
    for (mesaPalm.first(); !mesaPalm.eof(); mesaPalm.next()) lastItemId = transferOrderRow(env, mesaPalm);
    return true;
}

void runRelayCycle(RelayEnv& env) {
    int32_t lastItemId = 0;

    // One look at the pending order rows decides which batch queries can
    // find anything; rows written after it wait for the next cycle.
    PendingOrders pending;
    pending.load(env);

    db::Query tabMesa(env.mainDb);
    tabMesa.setSql({"select * from CabMesa "});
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
            vendedor.setSql({"select * from vendedor "});
            vendedor.open();
            waitersRead = true;
        }
        for (vendedor.first(); !vendedor.eof(); vendedor.next()) {
            const std::string waiterCode = vendedor.field("codigo").asString();
            const PendingOrders::Slots* slots = PendingOrders::forWaiter(*waiters, waiterCode);
            if (!slots) continue;
            for (int slot = 0; slot <= 5; ++slot) {
                if (!slots->count(slotText(slot))) continue;
                relayOrderBatch(env, table, slot, waiterCode, vendedor, lastItemId);
            }
        }
    }

    cleanUpRelayedRows(env);
    handleBillRequests(env);
}

}  // namespace gustel
