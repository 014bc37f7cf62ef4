#pragma once
// One relay cycle: kitchen tickets and order transfer for every pending
// order batch (phase A), the clean-up, then the bill requests (phase B).
#include <cstdint>
#include <string>

#include "platform/Regional.h"
#include "relay/RelayEnv.h"

namespace gustel {

// Runs one cycle. An unguarded error (database, files of phase B) leaves by
// an exception; what was written stays written.
void runRelayCycle(RelayEnv& env);

// The pieces of a cycle, shared with the benchmark's per-combination loop.

// The table number T that a CabMesa mesa value is looked up under:
// StripAccents, then a number in the regional format written "000000",
// otherwise the trimmed text.
std::string normalisedTableNumber(const std::string& mesa, const RegionalSettings& regional);
// How a value is compared to find the order batches worth asking the tablet
// database for: trimmed, letter case folded.
std::string pendingOrderKey(const std::string& value);
// One order batch: takes the slot's destination, runs the batch query on the
// tablet database and, when it has rows, reads them into values, composes
// the kitchen ticket under the waiter's name, sends it (twice for slot 5)
// and transfers every row, updating lastItemId. Returns whether it had rows.
bool relayOrderBatch(RelayEnv& env, const std::string& table, int slot, const std::string& waiterCode,
                     const std::string& waiterName, int32_t& lastItemId);

}  // namespace gustel
