/*
 * Builds the Portuguese status and log texts of a relay cycle from counts, rows and regional
 * settings. Counts pass through countText, whose grouping character is the opposite of the decimal
 * separator, and both backlog texts use it for their figures. cycleText and the ticket text write
 * plain digits and choose the singular or plural form by comparing each count with 1.
 */
#include "relay/CycleTexts.h"

#include <algorithm>
#include <string>

#include "platform/Numbers.h"

namespace gustel {

// Only idMissing decides the reason: any row that has an id is described as repeated.
std::string keylessReason(const sql::OrderRow& row) { return row.idMissing ? "id ausente" : "id repetido"; }

std::string keylessRowText(const sql::OrderRow& row) {
    return "Linha " + (row.idMissing ? std::string("sem id") : std::to_string(row.id)) +
           " do tablet separada: " + keylessReason(row) + " (mesa " + row.mesa + ", " + row.codigo + " " +
           row.nomep + ")";
}

std::string countText(size_t n, const RegionalSettings& regional) {
    const char group = regional.decimalSeparator == ',' ? '.' : ',';
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit whose count of remaining digits is a multiple of
        // three, and never before the first digit. For example, 10000 with a decimal comma has
        // five digits, so a dot goes before index 2 and the result is "10.000".
        if (i && (digits.size() - i) % 3 == 0) out += group;
        out += digits[i];
    }
    return out;
}

std::string backlogText(const RelayStatus::Backlog& backlog, const RegionalSettings& regional) {
    if (!backlog.total) return {};
    // The done count is capped at the total, so the line never shows more done than pending.
    return "Repassando itens pendentes: " + countText(std::min(backlog.done, backlog.total), regional) +
           " de " + countText(backlog.total, regional);
}

std::string backlogDoneText(const RelayStatus::Cycle& done, size_t backlogTotal,
                            const RegionalSettings& regional) {
    // When the elapsed time is zero, the pace is written as 0 instead of dividing by it.
    const double seconds = static_cast<double>(done.ms) / 1000.0;
    return "Itens pendentes repassados: " + countText(static_cast<size_t>(done.items), regional) +
           // orders written meanwhile join the rows counted at the start
           " de " + countText(std::max(backlogTotal, static_cast<size_t>(done.items)), regional) + " em " +
           formatPattern("0.0", seconds, regional) + " s (" +
           formatPattern("0", seconds > 0 ? done.items / seconds : 0, regional) + " itens/s)";
}

std::string cycleText(const RelayStatus::Cycle& done) {
    return "Ciclo: " + std::to_string(done.items) +
           (done.items == 1 ? " item repassado, " : " itens repassados, ") + std::to_string(done.tickets) +
           (done.tickets == 1 ? " ticket de cozinha enviado, " : " tickets de cozinha enviados, ") +
           std::to_string(done.bills) + (done.bills == 1 ? " conta" : " contas") + " em " +
           std::to_string(done.ms) + " ms";
}

std::string itemsText(size_t items) { return std::to_string(items) + (items == 1 ? " item" : " itens"); }

std::string ticketSentText(const std::string& table, const std::string& waiterName, int slot,
                           const std::string& destination, size_t items, bool possibleRepeat,
                           const std::string& note) {
    return "Ticket de cozinha da mesa " + table + ", gar\xE7om " + waiterName + ", impressora " +
           std::to_string(slot) + " enviado para \"" + destination + "\": " + itemsText(items) +
           (possibleRepeat ? " (poss\xEDvel repeti\xE7\xE3o)" : "") + (note.empty() ? "" : " (" + note + ")");
}

std::string recordsWaitingText(size_t items, const std::string& error) {
    return std::string(kRecordsWaiting) + " (" + itemsText(items) + "): " + error;
}

}  // namespace gustel
