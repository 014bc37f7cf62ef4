/*
 * Turns the rows of a batch query into OrderRow values, from the cursor's first row to its end, in
 * the order the query gave them.
 */
#include "relay/OrderBatch.h"

namespace gustel {

OrderBatch readOrderBatch(db::Query& rows) {
    OrderBatch batch;
    for (rows.first(); !rows.eof(); rows.next()) {
        OrderRow row;
        row.id = rows.field("id").asInteger();
        row.mesa = rows.field("Mesa").asString();
        row.imp = rows.field("imp").asString();
        // Vend stays a field value here; itemInsertOf reads it as an integer later, and fails when
        // it is none.
        row.vend = rows.field("Vend");
        row.codigo = rows.field("Codigo").asString();
        row.nomep = rows.field("Nomep").asString();
        row.texto = rows.field("Texto").asString();
        row.valor = rows.field("Valor").asFloat();
        row.quant = rows.field("Quant").asFloat();
        batch.push_back(std::move(row));
    }
    return batch;
}

}  // namespace gustel
