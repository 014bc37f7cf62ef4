#pragma once
// One relay cycle: kitchen tickets and order transfer for every pending
// order batch (phase A), the clean-up, then the bill requests (phase B).
#include <cstdint>

#include "relay/RelayEnv.h"

namespace gustel {

// Runs one cycle. An unguarded error (database, files of phase B) leaves by
// an exception; what was written stays written.
void runRelayCycle(RelayEnv& env);

}  // namespace gustel
