#include "relay/OrderTransfer.h"

#include "output/TextHelpers.h"
#include "platform/Text.h"

namespace gustel {

using db::q;

std::vector<std::string> orderInsertLines(int32_t newId, const TransferItem& item,
                                          const RegionalSettings& regional) {
    const std::string id = FormatPattern("0", newId, regional);
    return {
        "insert into mesa (id,idmesa,codigo,valor,quant,mesa,texto,nomep,vend) values (",
        q(id) + ",",
        q(id) + ",",
        q(item.codigo) + ",",
        q(FormatDecimalDot(item.valor)) + ",",
        q(FormatDecimalDot(item.quant)) + ",",
        q(item.mesa) + ",",
        q(text::left(item.texto, 36)) + ",",
        q(text::left(item.nomep, 24)) + ",",
        q(FormatPattern("0", item.vend, regional)) + ")",
    };
}

std::string markRelayedSql(int32_t tabletRowId, const RegionalSettings& regional) {
    return "update  mesa set mesa = 'EXCLUIR' where id = " + q(FormatPattern("0", tabletRowId, regional));
}

int32_t transferOrderRow(RelayEnv& env, const db::Query& row) {
    const int32_t tabletRowId = row.field("id").asInteger();

    db::Query atualiza(env.mainDb);
    atualiza.setSql({kNewItemIdSql});
    atualiza.open();
    const int32_t newId = atualiza.field("teste").asInteger();
    atualiza.close();

    TransferItem item;
    item.codigo = row.field("Codigo").asString();
    item.valor = row.field("Valor").asFloat();
    item.quant = row.field("Quant").asFloat();
    item.mesa = row.field("Mesa").asString();
    item.texto = row.field("texto").asString();
    item.nomep = row.field("Nomep").asString();
    item.vend = row.field("Vend").asInteger();
    atualiza.setSql(orderInsertLines(newId, item, env.regional));
    atualiza.execSql();

    db::Query erro(env.tabletDb);
    erro.setSql({markRelayedSql(tabletRowId, env.regional)});
    erro.execSql();
    return newId;
}

void cleanUpRelayedRows(RelayEnv& env) {
    db::Query erro(env.tabletDb);
    erro.setSql({kCleanUpSql});
    erro.execSql();
}

}  // namespace gustel
