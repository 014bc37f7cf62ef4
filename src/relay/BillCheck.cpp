#include "relay/BillCheck.h"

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

TicketBuffer composeBillCheck(db::Connection& mainDb, std::vector<std::string>& memo1,
                              const BillContext& context, const std::string& table,
                              const std::string& persons) {
    BillCheckInput in;
    in.table = table;
    in.persons = persons;

    // setup.INI replaces the copy in Memo1 only when it exists; otherwise the
    // copy read last stays in use (for the footer and the compaction code).
    const std::string setupFile = paths::mainSetupFile();
    if (files::exists(setupFile)) {
        memo1 = files::readLines(setupFile);
        in.setupFileRead = true;
    }
    in.memo1 = memo1;

    if (auto header = sql::readOpenTable(mainDb, table))
        in.header = BillHeader{header->vendedor, header->hora, header->delivery, header->valor};
    for (const sql::TableItem& item : sql::readTableItems(mainDb, table))
        in.items.push_back(BillItem{item.codigo, item.nomep, item.valor, item.quant});

    const std::string fontFile = paths::fontFile();
    if (files::exists(fontFile)) in.fontFirstLine = text::lineAt(files::readLines(fontFile), 0);

    if (in.header && !in.header->vendedor.empty())
        if (auto name = sql::readWaiterName(mainDb, in.header->vendedor)) in.waiterName = *name;

    in.establishmentName = context.establishmentName;
    in.now = context.now;
    return composeBillCheckText(in, context.regional);
}

void handleBillRequests(const RelayParts& parts, RelayState& relay) {
    const Outputs& out = parts.outputs;
    for (const sql::BillRequest& request : sql::readBillRequests(parts.tabletDb)) {
        const TicketBuffer bill = composeBillCheck(
            parts.mainDb, relay.memo1, BillContext{parts.establishmentName, out.clock.now(), out.regional},
            request.mesa, request.persons);

        db::exec(parts.mainDb, sql::markTableBilled(request.mesa));

        const std::string destination = parts.destinations.billDestination();
        const Address address = parts.destinations.billAddress();
        sendBillCheck(out, bill, destination, address, relay.memo1);
        if (relay.status.journalReady) recordBillCheck(parts.tabletDb, request.mesa, destination, bill);
        ++relay.status.current.bills;
        // An address by its text, as the operator knows it.
        std::string to = destination;
        if (to == keywords::kAddress) to += ": " + address.text;
        logLine(out.clock.now(), "Conta da mesa " + request.mesa + " enviada para \"" + to + "\"");

        // Removed only once the bill check is out: a failure above leaves the
        // request for the next cycle.
        db::exec(parts.tabletDb, sql::removeTabletRow(request.id, out.regional));
    }
}

}  // namespace gustel
