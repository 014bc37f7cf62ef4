#pragma once
// The relay cycle as a plain walk over every combination: for each open
// table (CabMesa row) the waiter list is read again, and for each waiter
// and printer slot 0 to 5 the order-batch query runs, whether or not any
// row is pending. It relays the same batches as runRelayCycle for the rows
// present when the cycle starts; the benchmark measures the cycle against
// it and the integration tests compare their effects.
#include <cstdint>
#include <string>

#include "data/Firebird.h"
#include "data/Statements.h"
#include "relay/BillCheck.h"
#include "relay/Journal.h"
#include "relay/OrderTransfer.h"
#include "relay/RelayCycle.h"
#include "relay/RelayEnv.h"

namespace gustel::test {

inline void runLiteralRelayCycle(RelayEnv& env) {
    CycleProgress progress;
    if (env.journal) {
        ensureJournal(env);
        progress.setAside = repairJournal(env);
    }
    db::Query tabMesa(env.mainDb);
    tabMesa.setSql({sql::kOpenTables});
    tabMesa.open();
    for (; !tabMesa.eof(); tabMesa.next()) {
        db::Query vendedor(env.mainDb);
        vendedor.setSql({sql::kWaiters});
        vendedor.open();
        for (; !vendedor.eof(); vendedor.next()) {
            for (int slot = 0; slot <= 5; ++slot) {
                const std::string table =
                    normalisedTableNumber(tabMesa.field("mesa").asString(), env.regional);
                relayOrderBatch(env, table, slot, vendedor.field("codigo").asString(),
                                vendedor.field("Nome").asString(), progress);
            }
        }
    }
    cleanUpRelayedRows(env);
    handleBillRequests(env);
}

}  // namespace gustel::test
