#pragma once
// What the tickets window shows, as the operator reads it: the recent
// tickets and the tablet rows set aside, each as the texts of its columns,
// and the destinations a reprint or a test slip may go to.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/Firebird.h"
#include "data/Statements.h"
#include "platform/Regional.h"
#include "relay/ItemCheck.h"
#include "relay/TicketRecords.h"

namespace gustel {

// "enviado", "aguardando", "falhou", "descartado".
std::string ticketStateName(char state);
// Waiting and failed tickets stand out in the list.
bool ticketStandsOut(char state);
// "Cozinha" or "Conta", "(reimpressao)" added to a reprint.
std::string ticketKindName(const TicketRecord& record);

// One line of the tickets list.
struct TicketRow {
    int32_t id = 0;
    char state = 'S';
    char kind = 'K';
    // Number (the ticket's id, as the log names it), time, kind, table,
    // waiter, printer slot, destination, state, attempts, last error: the
    // list's columns in order.
    std::vector<std::string> columns;
};
TicketRow ticketRow(const TicketRecord& record, const RegionalSettings& regional);

// A tablet row set aside, with what the tablet wrote and the error that
// stopped it.
struct SetAsideRow {
    // The tablet row's id; for a row without a usable key (null or shared
    // id), a number below zero of the list's own.
    int32_t tabletId = 0;
    // A row without a usable key, with its values: removed by them.
    std::optional<sql::OrderRow> keyless;
    // Tablet row id, when it was set aside, table, product (code and name),
    // error: the list's columns in order.
    std::vector<std::string> columns;
};
std::vector<SetAsideRow> setAsideRows(db::Connection& tablet);

// Why a set-aside row cannot go back to the relay as it is now, read again
// from the tablet database: it is gone, another row shares its id, its
// waiter code (Vend) is no whole number, or the main table cannot hold its
// values (columns: the main table's, when known). Nothing when it may go
// back.
std::optional<std::string> retryRefusal(db::Connection& tablet, int32_t tabletId,
                                        const MainColumns* columns = nullptr);

// The entries of the main window's destination selectors: the installed
// printers, then "Informar Porta", "Monitor Cozinha" and "Tela Cozinha"
// (kitchen selectors only), "Nao Imprimir" and "Visualizar".
std::vector<std::string> destinationEntries(const std::vector<std::string>& printerNames, bool kitchen);

}  // namespace gustel
