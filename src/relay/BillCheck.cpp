#include "relay/BillCheck.h"

#include <algorithm>
#include <optional>

#include "data/Statements.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "relay/BillCheckText.h"
#include "relay/Journal.h"
#include "relay/Keywords.h"
#include "relay/PendingOrders.h"
#include "relay/Sendings.h"
#include "relay/TicketRecords.h"

namespace gustel {

TicketBuffer composeBillCheck(db::Connection& mainDb, std::vector<std::string>& memo1,
                              const BillContext& context, const std::string& table,
                              const std::string& persons, int pendingItems) {
    BillCheckInput in;
    in.table = table;
    in.persons = persons;
    in.pendingItems = pendingItems;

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

namespace {

// The key a table is matched under: as a table number, trimmed, letter case
// folded.
std::string tableKey(const std::string& mesa, const RegionalSettings& regional) {
    return pendingOrderKey(normalisedTableNumber(mesa, regional));
}

}  // namespace

void handleBillRequests(const RelayParts& parts, RelayState& relay) {
    const sql::KeylessIds keyless = sql::readKeylessIds(parts.tabletDb);
    std::map<int32_t, std::string> setAside;
    if (relay.status.journalReady)
        for (const JournalEntry& entry : sql::readJournal(parts.tabletDb))
            if (entry.setAside()) setAside[entry.tabletId] = entry.error;
    handleBillRequests(parts, relay, BillHolds{setAside, keyless});
}

void handleBillRequests(const RelayParts& parts, RelayState& relay, const BillHolds& holds) {
    const Outputs& out = parts.outputs;
    std::vector<std::string> waiting, failing;
    std::vector<RelayStatus::HeldBill> held;
    std::optional<std::string> mainFailure;
    const std::vector<sql::BillRequest> requests = sql::readBillRequests(parts.tabletDb);
    // The order rows still in the tablet database, by table: on their way
    // (they hold the bill) or set aside (they only show on it).
    std::map<std::string, int> onTheirWay, setAside;
    if (!requests.empty())
        for (const sql::PendingOrderRow& row : sql::readPendingOrderRows(parts.tabletDb)) {
            sql::OrderRow key;
            key.id = row.id;
            key.idMissing = row.idMissing;
            const bool aside = holds.keyless.has(key) || (!row.idMissing && holds.setAside.count(row.id));
            ++(aside ? setAside : onTheirWay)[tableKey(row.mesa, out.regional)];
        }
    for (const sql::BillRequest& request : requests) {
        sql::OrderRow key;
        key.id = request.id;
        key.idMissing = request.idMissing;
        if (holds.keyless.has(key)) continue;  // set aside: its removal would find other rows too
        const std::string table = tableKey(request.mesa, out.regional);
        if (onTheirWay.count(table)) {
            if (std::find(relay.status.billsWaiting.begin(), relay.status.billsWaiting.end(), request.mesa) ==
                relay.status.billsWaiting.end())
                logLine(out.clock.now(),
                        "Conta da mesa " + request.mesa + " aguardando " + std::to_string(onTheirWay[table]) +
                            (onTheirWay[table] == 1 ? " item" : " itens") + " a caminho do caixa");
            waiting.push_back(request.mesa);
            held.push_back({request.mesa, false, parts.destinations.billDestination(),
                            "aguardando " + std::to_string(onTheirWay[table]) +
                                (onTheirWay[table] == 1 ? " item" : " itens") + " a caminho do caixa"});
            continue;
        }
        const int pending = setAside.count(table) ? setAside[table] : 0;
        // The main database failing (a row the cashier's system holds, a
        // server that does not answer) holds this bill, not the relay: the
        // request waits for the next cycle, and after a lost connection the
        // other bills wait with it rather than each waiting on the server.
        TicketBuffer bill;
        try {
            if (mainFailure) throw db::DatabaseError(*mainFailure);
            bill = composeBillCheck(parts.mainDb, relay.memo1,
                                    BillContext{parts.establishmentName, out.clock.now(), out.regional},
                                    request.mesa, request.persons, pending);
            db::exec(parts.mainDb, sql::markTableBilled(request.mesa));
        } catch (const db::DatabaseError& e) {
            if (e.connectionLost() && !mainFailure) mainFailure = e.what();
            const std::string reason = std::string("aguardando o banco principal: ") + e.what();
            const bool known = std::any_of(relay.status.billsHeld.begin(), relay.status.billsHeld.end(),
                                           [&](const auto& b) { return b.mesa == request.mesa && b.reason == reason; });
            if (!known) logLine(out.clock.now(), "Conta da mesa " + request.mesa + " " + reason);
            held.push_back({request.mesa, false, parts.destinations.billDestination(), reason});
            continue;
        }

        const std::string destination = parts.destinations.billDestination();
        const Address address = parts.destinations.billAddress();
        // An address by its text, as the operator knows it.
        std::string to = destination;
        if (to == keywords::kAddress) to += ": " + address.text;
        try {
            sendBillCheck(out, bill, destination, address, relay.memo1);
        } catch (const std::exception& e) {
            // The destination fails, not the relay: the request waits and is
            // tried again at every cycle, at the usual pace; the kitchen
            // and the other tables go on.
            const std::string failure = "Conta da mesa " + request.mesa + ": " + e.what();
            if (std::find(relay.status.billsFailing.begin(), relay.status.billsFailing.end(), failure) ==
                relay.status.billsFailing.end())
                logLine(out.clock.now(), "Falha no envio da conta da mesa " + request.mesa + " para \"" + to +
                                             "\": " + e.what());
            failing.push_back(failure);
            held.push_back({request.mesa, true, to, e.what()});
            try {
                out.reports.sendingFailed(to, failure);
            } catch (...) {
            }
            continue;
        }
        try {
            out.reports.sendingSucceeded(to);
        } catch (...) {
        }
        if (relay.status.journalReady) recordBillCheck(parts.tabletDb, request.mesa, destination, bill);
        ++relay.status.current.bills;
        logLine(out.clock.now(), "Conta da mesa " + request.mesa + " enviada para \"" + to + "\"" +
                                     (pending ? " com " + std::to_string(pending) +
                                                    (pending == 1 ? " item pendente" : " itens pendentes")
                                              : std::string()));

        // Removed only once the bill check is out: a failure above leaves the
        // request for the next cycle.
        db::exec(parts.tabletDb, sql::removeTabletRow(request.id, out.regional));
    }
    relay.status.billsWaiting = std::move(waiting);
    relay.status.billsFailing = std::move(failing);
    relay.status.billsHeld = std::move(held);
}

}  // namespace gustel
