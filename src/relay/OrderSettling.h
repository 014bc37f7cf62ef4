#pragma once
// Each order on one ticket. The tablets insert an order's items one by one;
// while order notifications come, a cycle leaves for the next one a batch
// that may still be growing. The cycles tell the rows that arrived recently
// by their looks at the pending rows (when, highest id).
#include <chrono>
#include <cstdint>
#include <optional>

#include "data/Firebird.h"
#include "relay/OrderBatch.h"
#include "relay/Relay.h"

namespace gustel {

// Keeps a look (each cycle takes one; an order notification outside a cycle
// too), with the newest look older than the settling time before it; older
// ones are of no more use.
void keepLook(RelayState::Settling& settle, int32_t maxId, std::chrono::steady_clock::time_point now);
void keepLook(RelayState& relay, int32_t maxId);
// A look taken outside a cycle, when an order notification comes.
void lookAtPendingRows(RelayState& relay, db::Connection& tablet);

// Whether a cycle leaves a batch for the next one: while order notifications
// came less than kSettle ago, a batch holding a row newer than every row
// seen by a look taken kSettle ago or earlier may be the first half of an
// order. The next cycle (woken kSettle later at most) takes it whole.
// Without notifications every batch found is taken.
// notice: when the last notification came (none: no notifications).
bool unsettled(std::optional<std::chrono::steady_clock::time_point> notice,
               const RelayState::Settling& settle, const OrderBatch& batch,
               std::chrono::steady_clock::time_point now);
bool unsettled(const RelayState& relay, const OrderBatch& batch);

}  // namespace gustel
