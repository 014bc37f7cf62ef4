/*
 * Maps an order row's values onto the main database insert, and deletes every relayed tablet row
 * with one statement.
 */
#include "relay/OrderTransfer.h"

namespace gustel {

sql::ItemInsert itemInsertOf(const OrderRow& row) {
    sql::ItemInsert item;
    item.codigo = row.codigo;
    item.valor = row.valor;
    item.quant = row.quant;
    item.mesa = row.mesa;
    item.texto = row.texto;
    item.nomep = row.nomep;
    item.vend = row.vend.asInteger();
    return item;
}

void cleanUpRelayedRows(db::Connection& tablet) { db::exec(tablet, sql::kCleanUpRelayed); }

}  // namespace gustel
