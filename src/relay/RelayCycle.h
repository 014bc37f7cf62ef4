#pragma once
// One relay cycle: kitchen tickets and order transfer for every pending
// order batch (phase A), the clean-up, then the bill requests (phase B).
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "platform/Regional.h"
#include "relay/RelayEnv.h"

namespace gustel {

// Runs one cycle: first the journal's unfinished entries are completed. An
// error that is not a row's own (database, files of phase B) leaves by an
// exception; what was written stays written, and the journal lets the next
// cycle complete it.
void runRelayCycle(RelayEnv& env);

// The pause before the next cycle, in milliseconds: 5 s after a cycle that
// ended cleanly (failures 0) or at its first failure; while the same error
// repeats, 10 s, 20 s, 40 s, then 60 s at most.
int cyclePauseMs(int consecutiveFailures);

// The pieces of a cycle, shared with the benchmark's per-combination loop.

// The table number T that a CabMesa mesa value is looked up under:
// StripAccents, then a number in the regional format written "000000",
// otherwise the trimmed text.
std::string normalisedTableNumber(const std::string& mesa, const RegionalSettings& regional);
// How a value is compared to find the order batches worth asking the tablet
// database for: trimmed, letter case folded.
std::string pendingOrderKey(const std::string& value);
// What a cycle carries from batch to batch.
struct CycleProgress {
    int32_t lastItemId = 0;                   // the cycle's last generated item id
    std::map<int32_t, std::string> setAside;  // tablet rows set aside, with their errors
    std::set<int> heldSlots;                  // slots whose new tickets wait (slotKey)
};

// One order batch: takes the slot's destination, runs the batch query on the
// tablet database and, when it has rows, reads them into values (leaving out
// rows set aside, and setting aside those that cannot be read), composes the
// kitchen ticket under the waiter's name, sends it (twice for slot 5) and
// relays every row (through the journal unless env.journal is off). Returns
// whether the query found rows.
bool relayOrderBatch(RelayEnv& env, const std::string& table, int slot, const std::string& waiterCode,
                     const std::string& waiterName, CycleProgress& progress);

}  // namespace gustel
