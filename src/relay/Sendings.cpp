/*
 * Sends finished tickets to the destination the settings screen names. kitchenSending works out a
 * slot's destination and address. sendKitchenTicket runs the dispatch in sendKitchen and turns any
 * error into a logged, reported result, while sendBillCheck dispatches bill checks the same way
 * but lets errors reach its caller. Dispatch goes by keyword: the monitor gets rows in the monitor
 * table, the preview shows the ticket, the no-output and screen keywords send nothing, the address
 * keyword writes to the slot's address, and any other text is taken as a printer name, with the
 * default printer used when no installed printer has that name.
 */
#include "relay/Sendings.h"

#include <exception>
#include <string>
#include <vector>

#include "data/Statements.h"
#include "output/PortOutput.h"
#include "output/TextHelpers.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "relay/Keywords.h"

namespace gustel {

namespace {

using keywords::kAddress;
using keywords::kMonitor;
using keywords::kNoOutput;
using keywords::kPreview;

// Position of the first installed printer whose name equals the destination
// without regard to letter case; -1 (the default printer) when none does.
int printerPosition(Printers& printers, const std::string& name) {
    // The position returned is an index into this list, which printers.print takes back as the
    // printer to use.
    const std::vector<std::string> names = printers.names();
    for (size_t i = 0; i < names.size(); ++i)
        if (text::equalsIgnoreCase(names[i], name)) return static_cast<int>(i);
    return -1;
}

// Prints on the named printer, or on the default one when no installed
// printer has that name; returns a note saying so.
std::string printOn(Printers& printers, const std::string& printerName, const TicketBuffer& ticket,
                    const std::vector<std::string>& lines) {
    // Position -1 still prints, on the default printer; the note is returned only in that case, so
    // a found printer gives an empty note.
    const int position = printerPosition(printers, printerName);
    printers.print(position, lines, ticket.fontFace, ticket.fontSize);
    if (position >= 0) return {};
    return "impressora \"" + printerName + "\" n\xE3o instalada: impresso na impressora padr\xE3o";
}

std::string writeToAddress(const Address& address, const TicketBuffer& ticket) {
    return writeLinesToAddress(address.text, ticket.lines, address.label, ticket.itemLines);
}

// One kitchen monitor row per item of the batch, in batch order, all in one
// transaction.
void writeKitchenMonitorRows(const Outputs& outputs, const KitchenBatch& batch) {
    // One timestamp serves every row of the batch; date and time together are cut to 20
    // characters.
    const std::tm now = outputs.clock.now();
    sql::MonitorInsert row;
    row.hora = text::left(outputs.regional.formatDate(now) + " " + outputs.regional.formatTime(now), 20);
    row.idmesa = formatPattern("0", batch.lastItemId, outputs.regional);
    row.mesa = batch.tableNumber;
    // A throwing insert skips the commit and the error goes up to sendKitchenTicket, which records
    // it as the sending's failure.
    db::Transaction tx(outputs.monitor);
    // The row is reused: hora, idmesa and mesa stay the same for the whole batch, and only the
    // item's own fields change.
    for (const OrderRow& item : batch.rows) {
        row.vend = item.vend.asString();
        row.nomep = item.nomep;
        row.quant = item.quant;
        // The complement is cut to 28 characters before its accents are stripped.
        row.texto = StripAccents(text::left(item.texto, 28));
        tx.exec(db::joinLines(sql::monitorInsert(row)));
    }
    tx.commit();
}

std::string sendKitchen(const Outputs& outputs, const TicketBuffer& ticket, const KitchenSending& to,
                        const KitchenBatch& batch) {
    // Keywords are matched on the trimmed text, but the address keyword and a printer name are
    // matched on the destination as read.
    const std::string trimmed = text::trim(to.destination);
    if (trimmed == kMonitor)
        writeKitchenMonitorRows(outputs, batch);
    else if (trimmed == kPreview)
        outputs.preview.show(ticket);
    else if (trimmed == kNoOutput || trimmed == keywords::kScreen)
        // The kitchen screen shows every kitchen ticket from its record.
        return {};
    else if (to.destination == kAddress) {
        // Only slots 1 to 5 get an address from kitchenSending, so any other slot has nothing to
        // write to.
        if (to.slot < 1 || to.slot > 5)
            throw std::runtime_error("Printer slot " + std::to_string(to.slot) + " has no address box");
        // Whatever note the address write returns becomes the sending's note.
        return writeToAddress(to.address, ticket);
    } else
        return printOn(outputs.printers, to.destination, ticket, ticket.lines);
    // The monitor and preview branches end here with no note.
    return {};
}

}  // namespace

// A sending to "Informar Porta" is named by its address, so that a working
// port does not hide the failure of another.
std::string reportedDestination(const KitchenSending& to) {
    // Two slots that both write to addresses are reported under different names, so a success on
    // one does not clear the status line's failure for the other.
    if (to.destination != kAddress || to.slot < 1 || to.slot > 5) return to.destination;
    return to.destination + ": " + to.address.text;
}

KitchenSending kitchenSending(const Destinations& destinations, int slot, int sending,
                              const std::string& destination) {
    KitchenSending to;
    to.slot = slot;
    to.sending = sending;
    // Order of choice: a destination given wins; otherwise a slot outside 1..5 (slot 0, for
    // example) gets the no-output keyword; otherwise the screen's current text for the slot is
    // used.
    if (!destination.empty())
        to.destination = destination;
    else if (slot < 1 || slot > 5)
        to.destination = kNoOutput;
    else
        to.destination = destinations.kitchenDestination(slot, sending);
    // The address comes from the slot even when a destination is given, so a reprint to the
    // address keyword still writes to its slot's address.
    if (slot >= 1 && slot <= 5) to.address = destinations.addressFor(slot, sending);
    return to;
}

SendingResult sendKitchenTicket(const Outputs& outputs, const TicketBuffer& ticket, const KitchenSending& to,
                                const KitchenBatch& batch) {
    SendingResult result;
    result.destination = reportedDestination(to);
    // Exceptions of any type are caught, and those that are not std::exception get a generic text.
    try {
        result.note = sendKitchen(outputs, ticket, to, batch);
    } catch (const std::exception& e) {
        result.error = e.what();
    } catch (...) {
        result.error = "unknown error";
    }
    // On failure, sent stays false and attempted stays true.
    if (!result.error.empty()) {
        logLine(outputs.clock.now(),
                "Falha no envio de ticket de cozinha para \"" + result.destination + "\": " + result.error);
        // A reporting error is swallowed, so the result still reaches the caller.
        try {
            outputs.reports.sendingFailed(result.destination, result.error);
        } catch (...) {
        }
        return result;
    }
    // sent is set before reporting, so a reporter that throws cannot turn a sending that went out
    // into a failure.
    result.sent = true;
    try {
        outputs.reports.sendingSucceeded(result.destination);
        // A note is reported only for a sending that went out, for example one printed on the
        // default printer.
        if (!result.note.empty()) outputs.reports.sendingNoted(result.destination, result.note);
    } catch (...) {
    }
    return result;
}

void sendBillCheck(const Outputs& outputs, const TicketBuffer& ticket, const std::string& destination,
                   const Address& address, const std::vector<std::string>& memo1) {
    // Unlike kitchen sendings, the monitor keyword has no branch here and falls through to the
    // printer path.
    const std::string trimmed = text::trim(destination);
    if (trimmed == kPreview) {
        outputs.preview.show(ticket);
        return;
    }
    if (trimmed == kNoOutput) return;
    if (destination == kAddress) {
        writeToAddress(address, ticket);
        return;
    }
    // Compaction code of the main system's setup, line 8: 15 compressed
    // print, 14 wide print, 18 normal print.
    std::vector<std::string> lines;
    const std::string code = text::lineAt(memo1, 8);
    // The chosen control byte goes out as a line of its own ahead of the ticket; any other value,
    // an empty line included, adds nothing.
    if (code == "1")
        lines.emplace_back("\x0F");
    else if (code == "2")
        lines.emplace_back("\x0E");
    else if (code == "3")
        lines.emplace_back("\x12");
    // The ticket is left unchanged; only this copy of its lines carries the compaction line.
    lines.insert(lines.end(), ticket.lines.begin(), ticket.lines.end());
    const std::string note = printOn(outputs.printers, destination, ticket, lines);
    // Bill checks return no result, so a fall back to the default printer is only logged.
    if (!note.empty()) logLine(outputs.clock.now(), "Conta: " + note);
}

}  // namespace gustel
