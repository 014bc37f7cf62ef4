#pragma once
// The bill check's text, composed from plain values: the table header, the
// table's items, the copy of setup.INI, the font file's first line, the
// establishment name and the current date and time. No database, no file.
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "output/Ticket.h"
#include "platform/Regional.h"

namespace gustel {

// The table's header row (CabMesa) as the bill check reads it.
struct BillHeader {
    std::string vendedor;  // waiter code, as text
    std::string hora;      // opening time, as text
    double delivery = 0;   // delivery fee
    double valor = 0;      // amount paid in advance or by other means
};

// One item row of the table (main database's mesa).
struct BillItem {
    std::string codigo;
    std::string nomep;
    double valor = 0;  // unit price
    double quant = 0;
};

struct BillCheckInput {
    std::string table;                 // T, as the request holds it
    std::string persons;               // P, as the request holds it
    std::optional<BillHeader> header;  // none: no header row for the table
    std::vector<BillItem> items;       // in the order the database returned them
    std::string waiterName;
    std::vector<std::string> memo1;            // the copy of setup.INI in use
    bool setupFileRead = false;                // setup.INI existed and was read for this bill check
    std::optional<std::string> fontFirstLine;  // first line of fonte.INI; none when absent
    std::string establishmentName;
    std::tm now{};
    // Order rows of the table that did not reach it (set aside): the check
    // says so before its totals.
    int pendingItems = 0;
};

// The grouping key of an item row: the code trimmed, a space, the name as
// stored, a space, the price right-aligned in 8 characters.
std::string billGroupingKey(const BillItem& item, const RegionalSettings& r);

// The finished bill check (lines and font size). Throws ConversionError only
// when a quantity cannot be written as a number.
TicketBuffer composeBillCheckText(const BillCheckInput& in, const RegionalSettings& r);

}  // namespace gustel
