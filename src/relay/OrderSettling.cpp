/*
 * Keeps the cycles' timed looks at the highest pending id, and uses them to tell a batch that may
 * still be growing. keepLook appends the look and drops the ones no longer needed. unsettled holds
 * a batch only while a notification is recent and the batch has a row newer than the newest look
 * at least kSettle old.
 */
#include "relay/OrderSettling.h"

#include <cstddef>
#include <optional>

#include "data/Statements.h"

namespace gustel {

void keepLook(RelayState::Settling& settle, int32_t maxId, std::chrono::steady_clock::time_point now) {
    auto& looks = settle.looks;
    looks.emplace_back(now, maxId);
    size_t firstUseful = 0;
    // firstUseful ends at the last look at least kSettle old, and every look before it is erased.
    // With looks at 0, 100 and 250 ms, kSettle 150 and now 250, the 0 ms look goes.
    for (size_t i = 0; i < looks.size(); ++i)
        if (now - looks[i].first >= RelayState::kSettle) firstUseful = i;
    looks.erase(looks.begin(), looks.begin() + static_cast<std::ptrdiff_t>(firstUseful));
}

void keepLook(RelayState& relay, int32_t maxId) {
    keepLook(relay.settle, maxId, std::chrono::steady_clock::now());
}

void lookAtPendingRows(RelayState& relay, db::Connection& tablet) {
    keepLook(relay, sql::readMaxPendingId(tablet));
}

bool unsettled(std::optional<std::chrono::steady_clock::time_point> notice,
               const RelayState::Settling& settle, const OrderBatch& batch,
               std::chrono::steady_clock::time_point now) {
    // With no notification, or one kSettle ago or more, every batch is taken.
    if (!notice || now - *notice >= RelayState::kSettle) return false;
    std::optional<int32_t> settledMax;
    for (const auto& [at, maxId] : settle.looks)
        if (now - at >= RelayState::kSettle) settledMax = maxId;
    // With no look old enough yet there is nothing to compare against, so the batch is taken.
    if (!settledMax) return false;
    for (const OrderRow& row : batch)
        if (row.id > *settledMax) return true;
    return false;
}

bool unsettled(const RelayState& relay, const OrderBatch& batch) {
    if (!relay.settle.lastNotice) return false;
    const auto notice = relay.settle.lastNotice();
    return unsettled(notice, relay.settle, batch, std::chrono::steady_clock::now());
}

}  // namespace gustel
