#pragma once
// An order batch read once into values: the rows of one table, printer slot
// and waiter, in the order the batch query gave them. Composing the kitchen
// ticket, sending it and transferring the rows all work on these values.
#include <cstdint>
#include <string>
#include <vector>

#include "data/Firebird.h"

namespace gustel {

// The columns of one tablet order row that the cycle uses.
struct OrderRow {
    int32_t id = 0;      // id
    std::string mesa;    // Mesa, as the tablet stored it
    std::string imp;     // imp, the printer slot
    db::Field vend;      // Vend, read as text (monitor rows) or as an integer (transfer)
    std::string codigo;  // Codigo, as text
    std::string nomep;   // Nomep
    std::string texto;   // Texto, the complement as typed on the tablet
    double valor = 0;    // Valor
    double quant = 0;    // Quant
};

using OrderBatch = std::vector<OrderRow>;

// Reads every row of an open batch query. Errors go to the caller.
OrderBatch readOrderBatch(db::Query& rows);

}  // namespace gustel
