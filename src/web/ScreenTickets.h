#pragma once
// What the kitchen screen shows of a recorded kitchen ticket: its header
// values and its items (quantity, code, product, complement lines), read
// back from the ticket's text and its item lines, with the product and
// complement as the tablet wrote them (accents kept, the product in
// capitals) where the record keeps the tablet's rows. Plain values: the
// server turns them into JSON, the page into cards.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "data/Statements.h"
#include "relay/OrderBatch.h"

namespace gustel::web {

struct ScreenItem {
    std::string quantity;                 // as printed: "2", "1,5"
    std::string code;                     // the product code printed beside it
    std::string product;                  // the product, in capitals
    std::vector<std::string> complement;  // the complement's lines
};

struct ScreenCard {
    int32_t id = 0;
    std::string table;   // as on the ticket (COMANDA/MESA.:)
    std::string waiter;  // the waiter's name
    int slot = 0;
    std::tm moment{};  // when it was recorded
    char state = 'S';  // the paper sending: 'S' sent, 'W' waiting, 'F' failed, 'D' discarded
    bool notPrinted() const { return state != 'S'; }
    bool bumped = false;
    std::tm bumpedAt{};
    std::vector<ScreenItem> items;
};

// The item blocks of a kitchen ticket's lines: each item line (or run of
// item lines) with the quantity line above it and the complement lines
// below it, up to the item separator.
std::vector<ScreenItem> ticketItems(const std::vector<std::string>& lines,
                                    const std::vector<size_t>& itemLines);

// Upper-cases every Windows-1252 letter that has a capital ("lim\xE3o" to
// "LIM\xC3O"); other bytes stay.
std::string upperCase(const std::string& s);
// The product and complement of each item as the tablet wrote them (rows:
// the record's tablet rows, in the ticket's order): the product's lines
// joined and upper-cased, the complement's lines trimmed, none when the
// paper prints none. Left as printed when the rows do not match the items.
void useTabletTexts(std::vector<ScreenItem>& items, const OrderBatch& rows);

ScreenCard screenCard(const sql::ScreenTicket& ticket);

// The open items of the cards by product (the product as printed), in the
// order they first appear; quantities read with a comma or a point.
struct ProductTotal {
    std::string product;
    double quantity = 0;
};
std::vector<ProductTotal> productTotals(const std::vector<ScreenCard>& cards);
// A total as the tickets write quantities: no more than two decimals,
// trailing zeros dropped, the decimal separator given.
std::string formatQuantity(double quantity, char decimalSeparator);

// From ticket to "Pronto" of the tickets bumped in the hour before `now`
// (bumped: as the screen lists them; slot -1 for every slot).
struct ReadyTimes {
    int count = 0;
    double meanSeconds = 0, longestSeconds = 0;
};
ReadyTimes readyTimes(const std::vector<ScreenCard>& bumped, std::time_t now, int slot);
// Seconds since the epoch of a local time.
std::time_t localSeconds(std::tm t);

// Whether the PIN given is the kitchen's: never when none is set.
// Compares in constant time.
bool pinMatches(const std::string& expected, const std::string& given);

}  // namespace gustel::web
