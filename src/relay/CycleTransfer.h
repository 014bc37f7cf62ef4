#pragma once
// The cycle's copy of printed rows into the main database.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "relay/CycleProgress.h"
#include "relay/OrderBatch.h"
#include "relay/Relay.h"
#include "relay/TransferPace.h"

namespace gustel {

// Copies printed rows into the main database, unless it failed already in
// this cycle; a failure there leaves them printed for a later cycle. With
// itemIds (one per row) the rows' item ids drawn before.
void transfer(const RelayParts& parts, RelayState& relay, CycleProgress& progress, const OrderBatch& batch,
              std::vector<int32_t> itemIds = {});

// Copies the next rows of the queue, as many as rows says (adjusted here by
// the time they took). Returns whether rows are left. A main database that
// failed leaves them printed, for a later cycle.
bool transferSome(const RelayParts& parts, RelayState& relay, CycleProgress& progress, TransferQueue& queue,
                  size_t& rows);

}  // namespace gustel
