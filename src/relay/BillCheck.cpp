#include "relay/BillCheck.h"

#include "data/Firebird.h"
#include "output/Destinations.h"
#include "output/TextHelpers.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "relay/BillCheckText.h"

namespace gustel {

void composeBillCheck(RelayEnv& env, const std::string& table, const std::string& persons) {
    BillCheckInput in;
    in.table = table;
    in.persons = persons;

    // setup.INI replaces the copy in Memo1 only when it exists; otherwise the
    // copy read last stays in use (for the footer and the compaction code).
    const std::string setupFile = paths::mainSetupFile();
    if (files::exists(setupFile)) {
        env.state.memo1 = files::readLines(setupFile);
        in.setupFileRead = true;
    }
    in.memo1 = env.state.memo1;

    db::Query cabMesa(env.mainDb);
    cabMesa.setSql({"select * from Cabmesa where mesa = " + db::q(table)});
    cabMesa.open();
    if (!cabMesa.eof()) {
        BillHeader h;
        h.vendedor = cabMesa.field("vendedor").asString();
        h.hora = cabMesa.field("Hora").asString();
        h.delivery = cabMesa.field("Delivery").asFloat();
        h.valor = cabMesa.field("Valor").asFloat();
        in.header = h;
    }

    db::Query mesaItem(env.mainDb);
    mesaItem.setSql({"select * from mesa where mesa = " + db::q(table)});
    mesaItem.open();
    for (; !mesaItem.eof(); mesaItem.next()) {
        BillItem item;
        item.codigo = mesaItem.field("CODIGO").asString();
        item.nomep = mesaItem.field("Nomep").asString();
        item.valor = mesaItem.field("Valor").asFloat();
        item.quant = mesaItem.field("Quant").asFloat();
        in.items.push_back(std::move(item));
    }

    const std::string fontFile = paths::fontFile();
    if (files::exists(fontFile)) in.fontFirstLine = text::lineAt(files::readLines(fontFile), 0);

    if (in.header && !in.header->vendedor.empty()) {
        db::Query atualiza(env.mainDb);
        atualiza.setSql({"select * from vendedor where codigo = " + db::q(in.header->vendedor)});
        atualiza.open();
        if (!atualiza.eof()) in.waiterName = atualiza.field("Nome").asString();
    }

    in.establishmentName = env.establishmentName;
    in.now = env.clock.now();

    env.state.impcupom = ComposeBillCheckText(in, env.regional);
}

void handleBillRequests(RelayEnv& env) {
    db::Query mesaPalm(env.tabletDb);
    mesaPalm.setSql({"select * from mesa where COZINHA = " + db::q("7")});
    mesaPalm.open();
    for (; !mesaPalm.eof(); mesaPalm.next()) {
        const int32_t id = mesaPalm.field("id").asInteger();
        const std::string table = mesaPalm.field("Mesa").asString();
        const std::string persons = mesaPalm.field("Quant").asString();

        composeBillCheck(env, table, persons);

        db::Query cabMesa(env.mainDb);
        cabMesa.setSql({"Update CabMesa set STATUS = '1' where mesa = " + db::q(table)});
        cabMesa.execSql();

        sendBillCheck(env);

        // Removed only once the bill check is out: a failure above leaves the
        // request for the next cycle.
        db::Query erro(env.tabletDb);
        erro.setSql({"delete from mesa where id = " + db::q(FormatPattern("0", id, env.regional))});
        erro.execSql();
    }
}

}  // namespace gustel
