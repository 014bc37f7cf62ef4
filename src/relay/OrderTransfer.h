#pragma once
// Copying relayed order rows into the main database: the values of a row as
// the insert writes them; the rows marked 'EXCLUIR' are deleted once per
// cycle by the clean-up. The journal (relay/Journal.h) runs the transfer.
#include "data/Firebird.h"
#include "data/Statements.h"
#include "relay/OrderBatch.h"

namespace gustel {

// The values of a row as the insert writes them (Vend read as an integer:
// an error when it is none).
sql::ItemInsert itemInsertOf(const OrderRow& row);

// Deletes every tablet row marked as relayed.
void cleanUpRelayedRows(db::Connection& tablet);

}  // namespace gustel
