/*
 * Turns the relay's ticket records and the tablet's set-aside rows into the column texts the
 * tickets window lists, and decides whether a set-aside row may be retried. ticketRow formats one
 * TicketRecord with the regional date and time. setAsideRows pairs each set-aside journal entry
 * with the tablet row's current values, then appends the rows that have no usable key.
 * retryRefusal reads one row again and returns the first reason it would be refused.
 * destinationEntries builds the selector entries for the main window's selectors and the options
 * window's backup boxes.
 */
#include "windows/TicketRows.h"

#include "data/Statements.h"
#include "relay/Journal.h"
#include "relay/Keywords.h"
#include "relay/OrderTransfer.h"
#include "relay/RelayCycle.h"

namespace gustel {

std::string ticketStateName(char state) {
    switch (state) {
        case 'S': return "enviado";
        case 'W': return "aguardando";
        case 'F': return "falhou";
        case 'D': return "descartado";
        // An unknown state code is shown as its own character, so it still appears in the list.
        default: return std::string(1, state);
    }
}

// Only waiting and failed tickets are highlighted.
bool ticketStandsOut(char state) { return state == 'W' || state == 'F'; }

std::string ticketKindName(const TicketRecord& record) {
    std::string name = record.kind == 'B' ? "Conta" : "Cozinha";
    // A non-zero original marks a reprint.
    if (record.original != 0) name += " (reimpress\xE3o)";
    return name;
}

TicketRow ticketRow(const TicketRecord& record, const RegionalSettings& regional) {
    TicketRow row;
    row.id = record.id;
    row.state = record.state;
    row.kind = record.kind;
    std::string slot;
    // Bills ('B') leave the printer slot column empty.
    if (record.kind != 'B') {
        slot = std::to_string(record.slot);
        // Slot 5 also shows record.sending after a slash: slot 5 with sending 2 gives "5/2".
        if (record.slot == 5) slot += "/" + std::to_string(record.sending);
    }
    // The order must match TicketRow's column order: id, date and time, kind, table, waiter, slot,
    // destination, state, attempts, error.
    row.columns = {std::to_string(record.id),
                   regional.formatDate(record.moment) + " " + regional.formatTime(record.moment),
                   ticketKindName(record),
                   record.table,
                   record.waiter,
                   slot,
                   record.destination,
                   ticketStateName(record.state),
                   std::to_string(record.attempts),
                   record.error};
    return row;
}

std::vector<SetAsideRow> setAsideRows(db::Connection& tablet) {
    std::vector<SetAsideRow> out;
    for (const JournalEntry& entry : readJournal(tablet)) {
        if (!entry.setAside()) continue;
        // These defaults stay when the tablet row no longer exists: an empty table and a
        // placeholder product.
        std::string table, product = "(linha removida do tablet)";
        if (const auto row = sql::readTabletRow(tablet, entry.tabletId)) {
            table = row->mesa;
            product = row->codigo + " " + row->nomep;
        }
        out.push_back({entry.tabletId,
                       std::nullopt,
                       {std::to_string(entry.tabletId), entry.moment, table, product, entry.error}});
    }
    // Each keyless row gets its own number below zero, counting down in read order: the first is
    // -1, the second -2.
    int32_t n = 0;
    // A keyless row has no journal entry, so its time column is empty and its error comes from
    // keylessReason.
    for (const sql::OrderRow& row : sql::readKeylessRows(tablet))
        out.push_back({--n,
                       row,
                       {row.idMissing ? std::string("(sem id)") : std::to_string(row.id), "", row.mesa,
                        row.codigo + " " + row.nomep, keylessReason(row)}});
    return out;
}

std::optional<std::string> retryRefusal(db::Connection& tablet, int32_t tabletId, const MainColumns* columns) {
    // The row as the relay reads it, and how many rows answer to its id.
    const size_t sharing = db::query(tablet, sql::tabletRow(tabletId)).size();
    const auto row = sql::readTabletRow(tablet, tabletId);
    // The checks run in a fixed order (gone, shared id, already relayed, unreadable waiter code,
    // main table fit), and the first refusal is returned.
    if (!row || sharing == 0) return std::string("ela n\xE3o est\xE1 mais no banco do tablet");
    if (sharing > 1)
        return std::to_string(sharing) + " linhas do banco do tablet t\xEAm o n\xFAmero " +
               std::to_string(tabletId) + "; o repasse n\xE3o saberia qual copiar";
    // A row whose mesa holds kRelayedMark was already relayed and waits for cleanup.
    if (row->mesa == sql::kRelayedMark) return std::string("ela j\xE1 foi repassada e espera a limpeza");
    if (const auto error = unreadableRow(*row))
        return "o c\xF3"
               "digo do gar\xE7om (Vend) n\xE3o \xE9 um n\xFAmero inteiro: " +
               *error;
    // The fit against the main table is checked only when its columns are known; a null pointer
    // skips it.
    if (columns)
        if (auto refusal = itemRefusal(itemInsertOf(*row), *columns)) return refusal;
    return std::nullopt;
}

// Starts from a copy of the printer names, then appends the keywords in a fixed order, with the
// monitor and screen entries only for kitchen selectors.
std::vector<std::string> destinationEntries(const std::vector<std::string>& printerNames, bool kitchen) {
    std::vector<std::string> out = printerNames;
    out.emplace_back(keywords::kAddress);
    if (kitchen) out.emplace_back(keywords::kMonitor);
    if (kitchen) out.emplace_back(keywords::kScreen);
    out.emplace_back(keywords::kNoOutput);
    out.emplace_back(keywords::kPreview);
    return out;
}

}  // namespace gustel
