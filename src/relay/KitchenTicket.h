#pragma once
// The kitchen ticket of one order batch, composed as a ticket value: header,
// one block per ordered item, closing line and feed lines. The composition
// works on plain values so that it can be checked without a database; the
// relay cycle gives it the batch read into values.
#include <ctime>
#include <string>
#include <vector>

#include "output/Ticket.h"
#include "platform/Regional.h"
#include "relay/OrderBatch.h"

namespace gustel {

// What the ticket prints of one tablet order row.
struct KitchenItem {
    double quant = 0;    // Quant
    std::string codigo;  // Codigo, as text
    std::string nomep;   // Nomep
    std::string texto;   // Texto, the complement as typed on the tablet
};

// Everything the ticket header needs.
struct KitchenHeader {
    std::string table;              // the normalised table number T
    std::string waiterName;         // Nome of the waiter
    std::string establishmentName;  // as obtained at start
    std::tm now{};                  // date and time of the ticket
};

// Starts the ticket: re-reads the settings file (when it exists) into memo2,
// sets the font size from its line 13 (7 when that is no integer or on any
// error), clears the buffer and writes the ten header lines.
void startKitchenTicket(TicketBuffer& ticket, std::vector<std::string>& memo2,
                        const std::string& settingsFile, const KitchenHeader& header,
                        const RegionalSettings& regional);
// Quantity and code, product name (marked as an item line), complement lines
// and the item separator.
void addKitchenItem(TicketBuffer& ticket, const KitchenItem& item, const RegionalSettings& regional);
// Closing line and the feed lines asked for by the feed-line text (Edit22).
void finishKitchenTicket(TicketBuffer& ticket, const std::string& feedLinesText);

// The complement lines of one item (none for a blank complement or for
// "** Sem complemento **").
std::vector<std::string> complementLines(const std::string& texto);
// Number of empty lines after the closing line for a feed-line text.
int feedLineCount(const std::string& feedLinesText);

// The whole ticket of one order batch: header for the table and the
// waiter's name, one block per row, closing and feed lines. The font size
// comes from the settings file, read again into memo2 when it exists.
TicketBuffer composeKitchenTicket(const KitchenHeader& header, const OrderBatch& batch,
                                  const std::string& feedLinesText, std::vector<std::string>& memo2,
                                  const RegionalSettings& regional);

// Marks a ticket whose earlier sending may have gone out: its first line
// says so, before the ticket as composed.
inline constexpr const char* kPossibleRepeatMarker = "*** POSSIVEL REPETICAO ***";
void markPossibleRepeat(TicketBuffer& ticket);

// The lines before a ticket that did not go out cleanly and on time, each
// put first: so a ticket marked for a repeat, then late, then for the
// backup reads, from its top: "*** IMPRESSORA RESERVA ***", "*** ATRASADO:
// pedido das hh:mm ***", "*** POSSIVEL REPETICAO ***".
inline constexpr const char* kBackupMarker = "*** IMPRESSORA RESERVA ***";
// Sent to the backup destination of its printer slot.
void markBackup(TicketBuffer& ticket);
// Sent late: its order's rows were read at that time (24-hour clock).
std::string lateMarker(const std::tm& readAt);
void markLate(TicketBuffer& ticket, const std::tm& readAt);

// The kitchen tickets' font size: line 13 of the settings file as saved
// (read again into memo2 when it exists), 7 when it cannot be had.
int kitchenFontSize(std::vector<std::string>& memo2);

}  // namespace gustel
