/*
 * Small helpers for a relay cycle: they keep the first main-database error, call the relay's fence
 * only when one is set, and gather a transfer's parts.
 */
#include "relay/CycleProgress.h"

namespace gustel {

void mainDown(CycleProgress& progress, const db::DatabaseError& e) {
    if (!progress.mainError) progress.mainError = e.what();
}

void fenced(RelayState& relay, db::Transaction* within) {
    if (relay.fence) relay.fence(within);
}

TransferParts transferParts(const RelayParts& parts) {
    return TransferParts{parts.mainDb, parts.tabletDb, parts.outputs.clock, parts.outputs.regional};
}

}  // namespace gustel
