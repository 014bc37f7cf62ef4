/*
 * Builds one order batch's kitchen ticket into a TicketBuffer. composeKitchenTicket runs three
 * steps in order: startKitchenTicket (font size and header), one addKitchenItem block per row,
 * then finishKitchenTicket (closing and feed lines). The mark functions run after composition and
 * push a line onto the top. memo2 is shared with the caller and is replaced only when the settings
 * file exists.
 */
#include "relay/KitchenTicket.h"

#include <exception>

#include "output/TextHelpers.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace gustel {

namespace {

const char* const kNoComplement = "** Sem complemento **";
const std::string kHyphens37(37, '-');
const std::string kEquals37(37, '=');
const char* const kItemSeparator = "- - - - - - - - - - - - - - - - - - -";

// A feed-line count beyond any paper's need would only fill the memory; the
// count is held to this many empty lines.
constexpr int kMaxFeedLines = 1000;

}  // namespace

namespace {

int fontSizeFrom(std::vector<std::string>& memo2, const std::string& settingsFile) {
    // Font size: line 13 of the settings file as saved; 7 whenever it cannot
    // be had. A missing file leaves the copy read earlier.
    try {
        if (files::exists(settingsFile)) memo2 = files::readLines(settingsFile);
        if (auto size = readInteger(text::lineAt(memo2, 13))) return *size;
    } catch (...) {
    }
    return 7;
}

}  // namespace

namespace {

// Every line moves down by one, so each stored item-line index is raised by one to keep pointing
// at its product name. Markers added in turn each land above the previous one.
void putFirst(TicketBuffer& ticket, std::string line) {
    ticket.lines.insert(ticket.lines.begin(), std::move(line));
    for (size_t& item : ticket.itemLines) ++item;
}

// Keeps only the last two decimal digits, zero-padded: 7 gives "07".
std::string twoDigits(int n) {
    return std::string{static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

}  // namespace

void markPossibleRepeat(TicketBuffer& ticket) { putFirst(ticket, kPossibleRepeatMarker); }

void markBackup(TicketBuffer& ticket) { putFirst(ticket, kBackupMarker); }

std::string lateMarker(const std::tm& readAt) {
    // A batch read at 14:05 gives "*** ATRASADO: pedido das 14:05 ***".
    return "*** ATRASADO: pedido das " + twoDigits(readAt.tm_hour) + ":" + twoDigits(readAt.tm_min) + " ***";
}

void markLate(TicketBuffer& ticket, const std::tm& readAt) { putFirst(ticket, lateMarker(readAt)); }

int kitchenFontSize(std::vector<std::string>& memo2) { return fontSizeFrom(memo2, paths::settingsFile()); }

void startKitchenTicket(TicketBuffer& ticket, std::vector<std::string>& memo2,
                        const std::string& settingsFile, const KitchenHeader& header,
                        const RegionalSettings& regional) {
    ticket.fontSize = fontSizeFrom(memo2, settingsFile);

    ticket.clear();
    ticket.add("*******  Controle Cozinha  ********");
    std::string nameLine;
    // If centredName throws, the name is printed uncentred, so the header keeps its ten lines.
    try {
        nameLine = centredName(header.establishmentName);
    } catch (...) {
        nameLine = header.establishmentName;
    }
    ticket.add(nameLine);
    ticket.add(kHyphens37);
    ticket.add("COMANDA/MESA.:" + header.table);
    ticket.add("Garcom :" + header.waiterName);
    ticket.add(regional.formatDate(header.now) + " - " + regional.formatTime(header.now));
    ticket.add(kEquals37);
    ticket.add("QTD  COD  DESCRICAO   ");
    ticket.add(kEquals37);
    ticket.add("");
}

std::vector<std::string> complementLines(const std::string& texto) {
    std::vector<std::string> lines;
    const std::string c = text::trim(texto);
    // The check uses the trimmed text, so a marker with surrounding spaces prints nothing either.
    if (c.empty() || c == kNoComplement) return lines;
    // Lines of 34 characters, cut without regard to words; what follows a
    // cut is trimmed, and nothing beyond character 289 is printed.
    std::string rest = StripAccents(texto);
    while (!rest.empty()) {
        lines.push_back(StripAccents(text::left(rest, 34)));
        // For an 80-character complement, line one holds characters 1–34. The rest (46 characters,
        // trimmed) gives a second line of 34, and the trimmed last 12 give a third.
        rest = rest.size() > 34 ? text::trim(rest.substr(34, 255)) : std::string();
    }
    return lines;
}

void addKitchenItem(TicketBuffer& ticket, const KitchenItem& item, const RegionalSettings& regional) {
    // The quantity is formatted with up to two decimals by the regional settings, fitted to five
    // columns, then a space and the code.
    ticket.add(FitWidth(formatPattern("0.##", item.quant, regional), 5) + " " + item.codigo);
    // Recording this line as an item line lets putFirst shift its index when markers are added.
    ticket.addItemLine(text::upperAscii(FitWidth(item.nomep, 35)));
    for (const std::string& line : complementLines(item.texto)) ticket.add(line);
    ticket.add(kItemSeparator);
}

// A non-integer gives 5 and a negative gives 0. "3" gives 4 lines and "0" gives 1. Anything of
// 1000 or more is held at 1000.
int feedLineCount(const std::string& feedLinesText) {
    const auto n = readInteger(feedLinesText);
    if (!n) return 5;
    if (*n < 0) return 0;
    if (*n >= kMaxFeedLines) return kMaxFeedLines;
    return *n + 1;
}

void finishKitchenTicket(TicketBuffer& ticket, const std::string& feedLinesText) {
    ticket.add(kHyphens37);
    int count = 5;
    // A throw while parsing the text still leaves the default of 5 feed lines.
    try {
        count = feedLineCount(feedLinesText);
    } catch (...) {
        count = 5;
    }
    for (int i = 0; i < count; ++i) ticket.add("");
}

TicketBuffer composeKitchenTicket(const KitchenHeader& header, const OrderBatch& batch,
                                  const std::string& feedLinesText, std::vector<std::string>& memo2,
                                  const RegionalSettings& regional) {
    TicketBuffer ticket;
    startKitchenTicket(ticket, memo2, paths::settingsFile(), header, regional);
    for (const OrderRow& row : batch)
        addKitchenItem(ticket, KitchenItem{row.quant, row.codigo, row.nomep, row.texto}, regional);
    finishKitchenTicket(ticket, feedLinesText);
    return ticket;
}

}  // namespace gustel
