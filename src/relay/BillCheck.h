#pragma once
// Bill checks: composing one (into env.state.impcupom) and answering the
// bill requests of the tablet database (phase B of the relay cycle).
#include <string>

#include "relay/RelayEnv.h"

namespace gustel {

// Composes the bill check of table text T for person count P. Reads
// setup.INI into env.state.memo1 and fonte.INI. Throws on database and file
// errors.
void composeBillCheck(RelayEnv& env, const std::string& table, const std::string& persons);

// Phase B: every bill request is composed, its table marked, the bill check
// sent and the request removed. Throws on any error, leaving what was done.
void handleBillRequests(RelayEnv& env);

}  // namespace gustel
