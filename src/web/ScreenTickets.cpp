/*
 * Turns a recorded kitchen ticket into a screen card and sums such cards. screenCard parses the
 * printed ticket text into items with ticketItems, then overlays the tablet's own wording with
 * useTabletTexts when the record's rows line up one to one with those items. productTotals and
 * formatQuantity add up and print quantities across cards, readyTimes measures ticket-to-bump
 * times through localSeconds, and pinMatches checks the kitchen PIN.
 */
#include "web/ScreenTickets.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/Text.h"
#include "relay/KitchenTicket.h"
#include "relay/TicketRecords.h"

namespace gustel::web {

namespace {

constexpr const char* kItemSeparator = "- - - - - - - - - - - - - - - - - - -";

// Accepts a comma or a point as the decimal separator, so "1,5" reads 1.5. Text that from_chars
// cannot start parsing, including an empty string, counts as 0, while a trailing remainder such as
// "2x" still reads 2.
double readQuantity(const std::string& text) {
    std::string t = text::trim(text);
    for (char& c : t)
        if (c == ',') c = '.';
    double v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return r.ec == std::errc() ? v : 0;
}

// A text's lines (LF, CR LF or CR), each trimmed, the empty ones left out.
std::vector<std::string> typedLines(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& line : text::splitLines(text))
        if (std::string t = text::trim(line); !t.empty()) out.push_back(std::move(t));
    return out;
}

}  // namespace

// Lower-case ASCII and bytes 0xE0–0xFE other than 0xF7 move down by 0x20, so 'a' (0x61) becomes
// 'A' (0x41). Three more bytes move by 0x10 and 0xFF maps to 0x9F; every other byte is copied
// unchanged.
std::string upperCase(const std::string& s) {
    std::string out = s;
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7))
            c = static_cast<char>(b - 0x20);
        else if (b == 0x9A || b == 0x9C || b == 0x9E)  // s and z caron, oe
            c = static_cast<char>(b - 0x10);
        else if (b == 0xFF)  // y diaeresis
            c = '\x9F';
    }
    return out;
}

void useTabletTexts(std::vector<ScreenItem>& items, const OrderBatch& rows) {
    // Rows pair with items by position alone, so a count mismatch keeps the printed texts for
    // every item instead of pairing the wrong ones.
    if (rows.size() != items.size()) return;
    for (size_t k = 0; k < items.size(); ++k) {
        std::string product;
        for (const std::string& line : typedLines(rows[k].nomep))
            product += (product.empty() ? "" : " ") + line;
        items[k].product = upperCase(product);
        // The tablet's lines replace the printed complement only when complementLines finds
        // something in its text; otherwise the item gets no complement at all.
        items[k].complement =
            complementLines(rows[k].texto).empty() ? std::vector<std::string>{} : typedLines(rows[k].texto);
    }
}

std::vector<ScreenItem> ticketItems(const std::vector<std::string>& lines,
                                    const std::vector<size_t>& itemLines) {
    std::vector<ScreenItem> out;
    size_t i = 0;
    while (i < itemLines.size()) {
        const size_t first = itemLines[i];
        size_t last = first;
        while (i + 1 < itemLines.size() && itemLines[i + 1] == last + 1) last = itemLines[++i];
        ++i;
        if (first >= lines.size()) break;
        ScreenItem item;
        if (first > 0) {
            // "FitWidth(quantity, 5) code"
            const std::string& q = lines[first - 1];
            // The quantity comes from the first five characters and the code from column 6 on; a
            // line of six or fewer characters has no code.
            item.quantity = text::trim(q.substr(0, std::min<size_t>(5, q.size())));
            item.code = q.size() > 6 ? text::trim(q.substr(6)) : std::string();
        }
        for (size_t k = first; k <= last && k < lines.size(); ++k) {
            if (!item.product.empty()) item.product += ' ';
            item.product += text::trim(lines[k]);
        }
        const size_t end = i < itemLines.size() ? itemLines[i] : lines.size();
        for (size_t k = last + 1; k < end && k < lines.size(); ++k) {
            if (lines[k] == kItemSeparator) break;
            item.complement.push_back(lines[k]);
        }
        out.push_back(std::move(item));
    }
    return out;
}

ScreenCard screenCard(const sql::ScreenTicket& t) {
    ScreenCard c;
    c.id = t.ticket.id;
    c.table = t.ticket.table;
    c.waiter = t.ticket.waiter;
    c.slot = t.ticket.slot;
    c.moment = t.ticket.moment;
    c.state = t.ticket.state;
    c.bumped = t.bumped;
    c.bumpedAt = t.bumpedAt;
    c.items = ticketItems(text::splitLines(t.ticket.text), readNumberList(t.ticket.itemLines));
    useTabletTexts(c.items, readMonitorRows(t.ticket.monitor));
    return c;
}

std::vector<ProductTotal> productTotals(const std::vector<ScreenCard>& cards) {
    std::vector<ProductTotal> out;
    for (const ScreenCard& c : cards)
        for (const ScreenItem& item : c.items) {
            auto it = std::find_if(out.begin(), out.end(),
                                   [&](const ProductTotal& t) { return t.product == item.product; });
            if (it == out.end()) {
                out.push_back({item.product, 0});
                it = out.end() - 1;
            }
            it->quantity += readQuantity(item.quantity);
        }
    return out;
}

std::string formatQuantity(double quantity, char decimalSeparator) {
    // Rounds to hundredths first. For 2.5, 250 prints "2", the rest 50 trims to "5", giving "2,5"
    // with a comma; for 1.05 the rest 5 is padded to "05".
    const long long hundredths = std::llround(quantity * 100);
    std::string out = std::to_string(hundredths / 100);
    long long rest = std::llabs(hundredths % 100);
    if (rest) {
        std::string d = (rest < 10 ? "0" : "") + std::to_string(rest);
        if (d.back() == '0') d.pop_back();
        out += decimalSeparator + d;
    }
    return out;
}

std::time_t localSeconds(std::tm t) {
    // tm_isdst -1 lets mktime decide whether summer time applies; t is a copy, so the caller's
    // value stays as it was.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

ReadyTimes readyTimes(const std::vector<ScreenCard>& bumped, std::time_t now, int slot) {
    ReadyTimes r;
    double total = 0;
    for (const ScreenCard& c : bumped) {
        if (!c.bumped || (slot >= 0 && c.slot != slot)) continue;
        const std::time_t ready = localSeconds(c.bumpedAt);
        // Only bumps from the last hour count, tolerating up to a minute past now. A bump earlier
        // than its ticket counts as 0 s; recorded at 12:00:00 and bumped at 12:10:30 gives 630 s.
        if (ready < now - 3600 || ready > now + 60) continue;
        const double seconds = std::max<double>(0, static_cast<double>(ready - localSeconds(c.moment)));
        ++r.count;
        total += seconds;
        r.longestSeconds = std::max(r.longestSeconds, seconds);
    }
    if (r.count) r.meanSeconds = total / r.count;
    return r;
}

bool pinMatches(const std::string& expected, const std::string& given) {
    if (expected.empty()) return false;
    // A length mismatch sets diff up front, and the loop walks the whole of expected, reading
    // missing given bytes as 0, so its step count does not depend on given's content.
    unsigned diff = expected.size() == given.size() ? 0u : 1u;
    for (size_t i = 0; i < expected.size(); ++i)
        diff |= static_cast<unsigned char>(expected[i]) ^
                static_cast<unsigned char>(i < given.size() ? given[i] : 0);
    return diff == 0;
}

}  // namespace gustel::web
