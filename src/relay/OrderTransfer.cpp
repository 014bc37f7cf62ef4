#include "relay/OrderTransfer.h"

#include "data/Statements.h"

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

int32_t transferOrderRow(RelayEnv& env, const OrderRow& row) {
    db::Query atualiza(env.mainDb);
    atualiza.setSql({sql::kNewItemId});
    atualiza.open();
    const int32_t newId = atualiza.field("teste").asInteger();
    atualiza.close();

    atualiza.setSql(sql::itemInsert(newId, itemInsertOf(row), env.regional));
    atualiza.execSql();

    db::Query erro(env.tabletDb);
    erro.setSql({sql::markRelayed(row.id, env.regional)});
    erro.execSql();
    return newId;
}

void cleanUpRelayedRows(RelayEnv& env) {
    db::Query erro(env.tabletDb);
    erro.setSql({sql::kCleanUpRelayed});
    erro.execSql();
}

}  // namespace gustel
