#pragma once
// Copying relayed order rows into the main database: one generator step and
// one inserted item per tablet row, the tablet row marked 'EXCLUIR'; the
// marked rows are deleted once per cycle by the clean-up.
#include <cstdint>

#include "data/Statements.h"
#include "relay/OrderBatch.h"
#include "relay/RelayEnv.h"

namespace gustel {

// The values of a row as the insert writes them (Vend read as an integer:
// an error when it is none).
sql::ItemInsert itemInsertOf(const OrderRow& row);

// Transfers one row of a batch: draws a new identifier from generator MESA,
// inserts the item under it, marks the tablet row. Returns the new
// identifier (the cycle's last generated item id). Errors go to the caller,
// leaving what was already written.
int32_t transferOrderRow(RelayEnv& env, const OrderRow& row);

// Deletes every tablet row marked as relayed.
void cleanUpRelayedRows(RelayEnv& env);

}  // namespace gustel
