#include "relay/PendingOrders.h"

#include <algorithm>

#include "output/TextHelpers.h"
#include "platform/Text.h"

namespace gustel {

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

std::string slotText(int slot) { return std::string(1, static_cast<char>('0' + slot)); }

void PendingOrders::load(db::Connection& tablet) {
    sql::readPendingOrders(tablet, [this](const sql::PendingOrder& row) { add(row); });
}

void PendingOrders::loadAfter(db::Connection& tablet, int32_t afterId) {
    sql::readPendingOrdersAfter(tablet, afterId, [this](const sql::PendingOrder& row) { add(row); });
}

void PendingOrders::add(const sql::PendingOrder& row) {
    tables_[pendingOrderKey(row.mesa)][pendingOrderKey(row.vend)].insert(pendingOrderKey(row.imp));
    maxId_ = std::max(maxId_, row.id);
    ++rows_;
}

const PendingOrders::Waiters* PendingOrders::forTable(const std::string& table) const {
    auto it = tables_.find(pendingOrderKey(table));
    return it == tables_.end() ? nullptr : &it->second;
}

const PendingOrders::Slots* PendingOrders::forWaiter(const Waiters& waiters, const std::string& waiter) {
    auto it = waiters.find(pendingOrderKey(waiter));
    return it == waiters.end() ? nullptr : &it->second;
}

}  // namespace gustel
