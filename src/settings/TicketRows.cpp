/*
 * Turns ticket records and set-aside journal entries into the text rows of the tickets window, and
 * lists the destinations that a selector offers.
 */
#include "settings/TicketRows.h"

#include "data/Statements.h"
#include "relay/Journal.h"
#include "relay/Keywords.h"

namespace gustel {

std::string ticketStateName(char state) {
    switch (state) {
        case 'S': return "enviado";
        case 'W': return "aguardando";
        case 'F': return "falhou";
        case 'D': return "descartado";
        // An unknown state is shown as its own letter rather than hidden.
        default: return std::string(1, state);
    }
}

// Waiting and failed tickets are the ones the operator can still act on.
bool ticketStandsOut(char state) { return state == 'W' || state == 'F'; }

std::string ticketKindName(const TicketRecord& record) {
    std::string name = record.kind == 'B' ? "Conta" : "Cozinha";
    if (record.original != 0) name += " (reimpress\xE3o)";
    return name;
}

TicketRow ticketRow(const TicketRecord& record, const RegionalSettings& regional) {
    TicketRow row;
    row.id = record.id;
    row.state = record.state;
    row.kind = record.kind;
    std::string slot;
    // Bill checks leave the slot column empty.
    if (record.kind != 'B') {
        slot = std::to_string(record.slot);
        // Slot 5 also shows its sending, so slot 5, sending 2 reads "5/2", while other slots show
        // only their number.
        if (record.slot == 5) slot += "/" + std::to_string(record.sending);
    }
    row.columns = {regional.formatDate(record.moment) + " " + regional.formatTime(record.moment),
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
        // Only journal entries in state 'X' are listed here.
        if (entry.state != 'X') continue;
        // When the tablet row is gone, the table stays empty and the product shows a placeholder,
        // while the id and error still come from the journal.
        std::string table, product = "(linha removida do tablet)";
        if (const auto row = sql::readTabletRow(tablet, entry.tabletId)) {
            table = row->mesa;
            product = row->codigo + " " + row->nomep;
        }
        out.push_back(
            {entry.tabletId, {std::to_string(entry.tabletId), entry.moment, table, product, entry.error}});
    }
    return out;
}

// The printer names come first, followed by the keyword entries. Only kitchen lists offer the
// monitor and screen keywords.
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
