#pragma once
// The order rows pending at a look: for each table key the waiter keys, and
// for each of those the printer slots, so that a cycle asks the tablet
// database only for the order batches that can find rows.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "data/Firebird.h"
#include "data/Statements.h"
#include "platform/Regional.h"

namespace gustel {

// The table number T that a CabMesa mesa value is looked up under:
// StripAccents, then a number in the regional format written "000000",
// otherwise the trimmed text.
std::string normalisedTableNumber(const std::string& mesa, const RegionalSettings& regional);

// How a value is compared to find the order batches worth asking the tablet
// database for: trimmed, letter case folded.
std::string pendingOrderKey(const std::string& value);

// A printer slot 0..5 as the imp column holds it ("3").
std::string slotText(int slot);

class PendingOrders {
public:
    using Slots = std::set<std::string>;
    using Waiters = std::map<std::string, Slots>;

    // A failure leaves what was added before it: the caller drops the whole.
    void load(db::Connection& tablet);
    void loadAfter(db::Connection& tablet, int32_t afterId);
    void add(const sql::PendingOrder& row);
    // How many rows the looks found.
    size_t rows() const { return rows_; }
    // The highest id among the pending rows.
    int32_t maxId() const { return maxId_; }
    // The waiters with pending rows that could belong to table T; null when
    // there are none.
    const Waiters* forTable(const std::string& table) const;
    static const Slots* forWaiter(const Waiters& waiters, const std::string& waiter);

    bool any() const { return !tables_.empty(); }

private:
    std::map<std::string, Waiters> tables_;
    int32_t maxId_ = 0;
    size_t rows_ = 0;
};

}  // namespace gustel
