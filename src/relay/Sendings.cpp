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
    const std::vector<std::string> names = printers.names();
    for (size_t i = 0; i < names.size(); ++i)
        if (text::equalsIgnoreCase(names[i], name)) return static_cast<int>(i);
    return -1;
}

// Prints on the named printer, or on the default one when no installed
// printer has that name; returns a note saying so.
std::string printOn(RelayEnv& env, const std::string& printerName, const std::vector<std::string>& lines) {
    const TicketBuffer& ticket = env.state.impcupom;
    const int position = printerPosition(env.printers, printerName);
    env.printers.print(position, lines, ticket.fontFace, ticket.fontSize);
    if (position >= 0) return {};
    return "impressora \"" + printerName + "\" n\xE3o instalada: impresso na impressora padr\xE3o";
}

// Address box of a kitchen sending to "Informar Porta": Edit30 ("Imp 1") to
// Edit33 ("Imp 4") for slots 1 to 4; slot 5 writes to Edit30, and to Edit31
// on its second sending.
int kitchenAddressBox(int slot, bool secondSending) {
    if (slot >= 1 && slot <= 4) return slot;
    if (slot == 5) return secondSending ? 2 : 1;
    throw std::runtime_error("Printer slot " + std::to_string(slot) + " has no address box");
}

// The address box as the screen labels it: "Imp 0" (bill checks) to "Imp 4".
std::string addressBoxName(int n) { return "Imp " + std::to_string(n); }

void writeToAddressBox(RelayEnv& env, int box) {
    const TicketBuffer& ticket = env.state.impcupom;
    writeLinesToAddress(env.screen.addressText(box), ticket.lines, addressBoxName(box), ticket.itemLines);
}

// One kitchen monitor row per item of the batch, in batch order.
void writeKitchenMonitorRows(RelayEnv& env, const KitchenBatch& batch) {
    const std::tm now = env.clock.now();
    sql::MonitorInsert row;
    row.hora = text::left(env.regional.formatDate(now) + " " + env.regional.formatTime(now), 20);
    row.idmesa = formatPattern("0", batch.lastItemId, env.regional);
    row.mesa = batch.tableNumber;

    db::Query atualiza(env.mainDb);
    for (const OrderRow& item : batch.rows) {
        row.vend = item.vend.asString();
        row.nomep = item.nomep;
        row.quant = item.quant;
        row.texto = StripAccents(text::left(item.texto, 28));
        atualiza.setSql(sql::monitorInsert(row));
        atualiza.execSql();
    }
}

std::string sendKitchen(RelayEnv& env, const std::string& destination, int slot, bool secondSending,
                        const KitchenBatch& batch) {
    const std::string trimmed = text::trim(destination);
    if (trimmed == kMonitor)
        writeKitchenMonitorRows(env, batch);
    else if (trimmed == kPreview)
        env.preview.show(env.state.impcupom);
    else if (trimmed == kNoOutput)
        return {};
    else if (destination == kAddress)
        writeToAddressBox(env, kitchenAddressBox(slot, secondSending));
    else
        return printOn(env, destination, env.state.impcupom.lines);
    return {};
}

void reportFailure(RelayEnv& env, const std::string& destination, const std::string& error) {
    logLine(env.clock.now(), "Falha no envio de ticket de cozinha para \"" + destination + "\": " + error);
    try {
        env.screen.sendingFailed(destination, error);
    } catch (...) {
    }
}

// The name a kitchen sending is reported under, as the operator knows it: a
// sending to "Informar Porta" by its address, so that a working port does
// not hide the failure of another.
std::string reportedDestination(RelayEnv& env, const std::string& destination, int slot, bool secondSending) {
    if (destination != kAddress || slot < 1 || slot > 5) return destination;
    std::string address;
    try {
        address = env.screen.addressText(kitchenAddressBox(slot, secondSending));
    } catch (...) {
    }
    return destination + ": " + address;
}

}  // namespace

SendingResult sendKitchenTicket(RelayEnv& env, const std::string& destination, int slot, bool secondSending,
                                const KitchenBatch& batch) {
    SendingResult result;
    result.destination = reportedDestination(env, destination, slot, secondSending);
    try {
        result.note = sendKitchen(env, destination, slot, secondSending, batch);
    } catch (const std::exception& e) {
        result.error = e.what();
    } catch (...) {
        result.error = "unknown error";
    }
    if (!result.error.empty()) {
        reportFailure(env, result.destination, result.error);
        return result;
    }
    result.sent = true;
    try {
        env.screen.sendingSucceeded(result.destination);
    } catch (...) {
    }
    return result;
}

std::string sendingDestination(RelayEnv& env, int slot, int sending) {
    if (slot == 0) return kNoOutput;
    if (slot == 5) return env.screen.selectorText(sending == 2 ? 3 : 2);
    return env.screen.selectorText(slot + 1);
}

void sendBillCheck(RelayEnv& env) { sendBillCheckTo(env, env.screen.selectorText(1)); }

void sendBillCheckTo(RelayEnv& env, const std::string& destination) {
    const std::string trimmed = text::trim(destination);
    if (trimmed == kPreview) {
        env.preview.show(env.state.impcupom);
        return;
    }
    if (trimmed == kNoOutput) return;
    if (destination == kAddress) {
        writeToAddressBox(env, 0);
        return;
    }
    // Compaction code of the main system's setup, line 8: 15 compressed
    // print, 14 wide print, 18 normal print.
    std::vector<std::string> lines;
    const std::string code = text::lineAt(env.state.memo1, 8);
    if (code == "1")
        lines.emplace_back("\x0F");
    else if (code == "2")
        lines.emplace_back("\x0E");
    else if (code == "3")
        lines.emplace_back("\x12");
    const auto& ticket = env.state.impcupom.lines;
    lines.insert(lines.end(), ticket.begin(), ticket.end());
    const std::string note = printOn(env, destination, lines);
    if (!note.empty()) logLine(env.clock.now(), "Conta: " + note);
}

}  // namespace gustel
