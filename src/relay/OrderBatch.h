#pragma once
// An order batch read once into values: the rows of one table, printer slot
// and waiter, in the order the batch query gave them (sql::readOrderBatch).
// Composing the kitchen ticket, sending it and transferring the rows all
// work on these values.
#include <vector>

#include "data/Statements.h"

namespace gustel {

using OrderRow = sql::OrderRow;
using OrderBatch = std::vector<OrderRow>;

}  // namespace gustel
