#include "relay/BillCheck.h"

#include "data/Firebird.h"
#include "data/Statements.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "relay/BillCheckText.h"
#include "relay/Keywords.h"
#include "relay/Sendings.h"
#include "relay/TicketRecords.h"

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
    cabMesa.setSql({sql::openTable(table)});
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
    mesaItem.setSql({sql::tableItems(table)});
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
        atualiza.setSql({sql::waiter(in.header->vendedor)});
        atualiza.open();
        if (!atualiza.eof()) in.waiterName = atualiza.field("Nome").asString();
    }

    in.establishmentName = env.establishmentName;
    in.now = env.clock.now();

    env.state.impcupom = composeBillCheckText(in, env.regional);
}

void handleBillRequests(RelayEnv& env) {
    db::Query mesaPalm(env.tabletDb);
    mesaPalm.setSql({sql::kBillRequests});
    mesaPalm.open();
    for (; !mesaPalm.eof(); mesaPalm.next()) {
        const int32_t id = mesaPalm.field("id").asInteger();
        const std::string table = mesaPalm.field("Mesa").asString();
        const std::string persons = mesaPalm.field("Quant").asString();

        composeBillCheck(env, table, persons);

        db::Query cabMesa(env.mainDb);
        cabMesa.setSql({sql::markTableBilled(table)});
        cabMesa.execSql();

        sendBillCheck(env);
        recordBillCheck(env, table);
        ++env.state.relay.current.bills;
        // An address by its text, as the operator knows it.
        std::string to = env.screen.selectorText(1);
        if (to == keywords::kAddress) to += ": " + env.screen.addressText(0);
        logLine(env.clock.now(), "Conta da mesa " + table + " enviada para \"" + to + "\"");

        // Removed only once the bill check is out: a failure above leaves the
        // request for the next cycle.
        db::Query erro(env.tabletDb);
        erro.setSql({sql::removeTabletRow(id, env.regional)});
        erro.execSql();
    }
}

}  // namespace gustel
