// Kitchen ticket composition: whole tickets line for line, and the pieces
// whose edges matter (centring, quantities, complements, feed lines, font
// size from the settings file).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Doubles.h"
#include "TestDatabases.h"
#include "platform/Files.h"
#include "relay/KitchenTicket.h"

using namespace gustel;

namespace {

// Fixed regional settings give ',' as the decimal separator and dd/mm/yyyy dates, as the Regional
// FixedValue test shows, so every expected quantity and date line here is independent of the
// machine's locale.
const RegionalSettings kRegional = RegionalSettings::fixed();
// Dashed line that addKitchenItem writes after each item, below the name and any complement lines.
const std::string kSep = "- - - - - - - - - - - - - - - - - - -";
// Full-width hyphen rule: the third header line, and the first line finishKitchenTicket adds
// before the feed lines.
const std::string kHyphens(37, '-');
const std::string kEquals(37, '=');

// Builds a settings file of `count` lines that are all empty except the first and index 13, the
// line the ticket reads its font size from; a count of 13 or less leaves no index 13, e.g.
// settingsLines("", 13) is the "fewer than 14 lines" case.
std::vector<std::string> settingsLines(const std::string& line13, size_t count = 19) {
    std::vector<std::string> lines(count);
    lines[0] = "Visualizar";
    if (count > 13) lines[13] = line13;
    return lines;
}

// Joins with CR LF, the form files::readLines splits back into the same lines.
void writeSettings(const std::string& path, const std::vector<std::string>& lines) {
    files::writeAllSafely(path, files::joinCrLf(lines));
}

// The ten lines startKitchenTicket is expected to write, ending with an empty line; table and
// waiter are appended as given, and the date line is constant because sample time is always
// formatted with kRegional.
std::vector<std::string> header(const std::string& nameLine, const std::string& table,
                                const std::string& waiter) {
    return {"*******  Controle Cozinha  ********",
            nameLine,
            kHyphens,
            "COMANDA/MESA.:" + table,
            "Garcom :" + waiter,
            "25/12/2010 - 13:45:10",
            kEquals,
            "QTD  COD  DESCRICAO   ",
            kEquals,
            ""};
}

// Takes `a` by value and appends `b`, so expected tickets can be chained in one expression without
// touching the operands.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One ticket under construction with its own temporary folder; `settings` is initialised from
// `folder` and relies on being declared after it, since members are initialised in declaration
// order.
struct Composer {
    test::TestFolder folder;
    std::string settings = folder.file("ImpPalm.INI");
    TicketBuffer ticket;
    // Receives the settings file's lines at start; the FontSize test shows it keeps its old
    // contents when no file exists.
    std::vector<std::string> memo2;

    void start(const std::string& establishment, const std::string& table = "000012",
               const std::string& waiter = "Ana") {
        // Every ticket gets the same sample time, so the date line in header() always matches.
        startKitchenTicket(ticket, memo2, settings, {table, waiter, establishment, test::sampleTime()},
                           kRegional);
    }
    void add(double quant, const std::string& codigo, const std::string& nomep, const std::string& texto) {
        addKitchenItem(ticket, KitchenItem{quant, codigo, nomep, texto}, kRegional);
    }
};

// Right-pads a product name to 35 characters, the width addKitchenItem gives the uppercased name
// line.
std::string pad35(const std::string& s) { return s + std::string(35 - s.size(), ' '); }

}  // namespace

TEST(KitchenTicket, WholeTicketLineForLine) {
    Composer c;
    writeSettings(c.settings, settingsLines("9"));
    // Leftover content proves start replaces the buffer rather than appending: the expected ticket
    // begins with the header.
    c.ticket.lines = {"left from the last bill check"};
    c.start("Bar do Z\xE9", "000012", "Ana Maria");  // 9 characters: 18 - 5 spaces
    c.add(2, "153", "Suco de Laranja", "sem gelo");
    c.add(1.5, "201", "Feij\xE3o tropeiro", "** Sem complemento **");
    // "7" yields eight empty lines after the rule, one more than the number (see FeedLines).
    finishKitchenTicket(c.ticket, "7");

    // The second item's complement is the no-complement marker, so its separator follows the name
    // line directly; 1.5 prints as "1,5" through the fixed decimal comma.
    const auto expected =
        header(std::string(13, ' ') + "Bar do Z\xE9", "000012", "Ana Maria") +
        std::vector<std::string>{"2     153", pad35("SUCO DE LARANJA"),    "sem gelo", kSep,
                                 "1,5   201", pad35("FEIJ\xE3O TROPEIRO"), kSep,       kHyphens} +
        std::vector<std::string>(8, "");
    EXPECT_EQ(c.ticket.lines, expected);
    EXPECT_EQ(c.ticket.fontSize, 9);
    EXPECT_EQ(c.ticket.fontFace, "Lucida Console");
    // memo2 holds the whole settings file exactly as written.
    EXPECT_EQ(c.memo2, settingsLines("9"));
}

TEST(KitchenTicket, EstablishmentNameCentredOnTheTrimmedLength) {
    struct Case {
        std::string name;
        std::string line;
    } cases[] = {
        {"", std::string(18, ' ')},
        {"Bar da Esquina", std::string(11, ' ') + "Bar da Esquina"},      // 14
        {"Bar do Centro", std::string(11, ' ') + "Bar do Centro"},        // 13
        {std::string(40, 'x'), std::string(40, 'x')},                     // 40: none
        {"  Bar do Centro ", std::string(11, ' ') + "  Bar do Centro "},  // blanks kept
        {std::string(36, 'y'), std::string(36, 'y')},                     // 36: none
    };
    // Leading spaces = 18 - (trimmed length + 1) / 2, e.g. 13 → 18 - 7 = 11, 14 → 11, 9 → 13, 0 →
    // 18; at 36 characters or more none are added, and the name is appended untrimmed.
    for (const auto& k : cases) {
        Composer c;
        c.start(k.name);
        ASSERT_EQ(c.ticket.lines.size(), 10u);
        EXPECT_EQ(c.ticket.lines[1], k.line) << "[" << k.name << "]";
    }
}

// The quantity takes at most five characters (123.456 shows as "123,4") and is padded to six
// before the code; only a to z are uppercased, the name is cut and padded to 35, and quotes pass
// unchanged.
TEST(KitchenTicket, QuantityCodeAndProductName) {
    struct Case {
        double quant;
        std::string nomep;
        std::string line1, line2;
    } cases[] = {
        {1.5, "abc", "1,5   7", "ABC" + std::string(32, ' ')},
        {0.125,
         "Caf\xE9 com a\xE7\xFA"
         "car",
         "0,13  7",
         pad35("CAF\xE9 COM A\xE7\xFA"
               "CAR")},
        {123.456, std::string(50, 'n'), "123,4 7", std::string(35, 'N')},
        {3, "x'y", "3     7", pad35("X'Y")},
    };
    for (const auto& k : cases) {
        TicketBuffer t;
        addKitchenItem(t, {k.quant, "7", k.nomep, ""}, kRegional);
        // With an empty complement each item adds exactly three lines.
        EXPECT_EQ(t.lines, (std::vector<std::string>{k.line1, k.line2, kSep})) << k.quant;
    }
}

// Complements break into lines of at most 34 characters; the text after each cut is trimmed, empty
// pieces are dropped, and leading blanks of the first line stay.
TEST(KitchenTicket, ComplementLines) {
    const std::string s34 = "0123456789abcdefghij0123456789abcd";
    struct Case {
        std::string texto;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"** Sem complemento **", {}},
        {"  ** Sem complemento **  ", {}},
        {"** SEM COMPLEMENTO **", {"** SEM C0MPLEMENT0 **"}},
        {"** sem complemento **", {"** sem complemento **"}},
        {s34, {s34}},
        {s34 + "Z", {s34, "Z"}},
        {s34 + " ", {s34}},
        {"  bem passado", {"  bem passado"}},
        // the rest after a cut is trimmed; capital O and accented capitals
        // O become zeros, other accents go
        {s34 + "   p\xE3o de queijo  ", {s34, "pao de queijo"}},
        {"OVO \xD3TIMO \xE0 vontade", {"0V0 0TIM0 a vontade"}},
    };
    for (const auto& k : cases) EXPECT_EQ(complementLines(k.texto), k.lines) << "[" << k.texto << "]";

    // Text beyond character 289 is not printed.
    std::string longText;
    // Letters without blanks, so trimming after each cut removes nothing and the joined lines
    // equal the kept prefix: eight full lines of 34 (272) plus 17 make 289.
    for (int i = 0; i < 300; ++i) longText += static_cast<char>('a' + i % 26);
    const auto lines = complementLines(longText);
    std::string joined;
    for (const auto& l : lines) {
        EXPECT_LE(l.size(), 34u);
        joined += l;
    }
    EXPECT_EQ(lines.size(), 9u);
    EXPECT_EQ(joined, longText.substr(0, 289));
}

// A non-negative integer n gives n + 1 empty lines, a negative one none, and text that is not an
// integer ("", "abc", "2.5") five; the largest int gives 1000.
TEST(KitchenTicket, FeedLines) {
    struct Case {
        std::string text;
        size_t empty;
    } cases[] = {{"7", 8}, {"0", 1},   {"-1", 0},  {"-20", 0},
                 {"", 5},  {"abc", 5}, {"2.5", 5}, {"2147483647", 1000}};
    for (const auto& k : cases) {
        TicketBuffer t;
        finishKitchenTicket(t, k.text);
        // Whatever the count, the hyphen rule comes first.
        EXPECT_EQ(t.lines, std::vector<std::string>{kHyphens} + std::vector<std::string>(k.empty, ""))
            << "[" << k.text << "]";
    }
}

// Font size comes from index 13 of the settings file when it holds an integer, otherwise 7; with
// no file, the copy already in memo2 is used instead.
TEST(KitchenTicket, FontSizeFromTheSettingsFile) {
    struct Case {
        std::vector<std::string> file;  // empty: no file
        std::vector<std::string> memoBefore;
        int size;
    } cases[] = {
        {settingsLines("9"), {}, 9},
        {settingsLines("12", 14), {}, 12},
        {settingsLines("", 13), {}, 7},                  // fewer than 14 lines
        {settingsLines("x"), {}, 7},                     // no integer
        {settingsLines("9,5"), {}, 7},                   // no integer
        {{}, settingsLines("11"), 11},                   // no file: the copy read earlier
        {{}, {}, 7},                                     // no file and no copy
        {settingsLines("", 5), settingsLines("11"), 7},  // a short file replaces the copy
    };
    for (const auto& k : cases) {
        Composer c;
        if (!k.file.empty()) writeSettings(c.settings, k.file);
        c.memo2 = k.memoBefore;
        // 99 beforehand shows start always sets fontSize, falling back to 7 rather than keeping an
        // old value.
        c.ticket.fontSize = 99;
        c.start("Bar");
        EXPECT_EQ(c.ticket.fontSize, k.size);
        // memo2 becomes the file's lines whenever a file exists, even a short one, and stays as it
        // was otherwise.
        EXPECT_EQ(c.memo2, k.file.empty() ? k.memoBefore : k.file);
    }
}

// A ticket's marks stand before it, each on its own line, in their order
// however they were put on: backup, late, possible repeat; the item lines
// move with the ticket.
TEST(KitchenTicket, MarksStandBeforeTheTicketInTheirOrder) {
    Composer c;
    c.start("Bar");
    c.add(1, "10", "Suco", "");
    finishKitchenTicket(c.ticket, "0");
    // Copy of the finished ticket, so the marked ticket can be compared against an untouched one.
    const TicketBuffer composed = c.ticket;
    std::tm read{};
    read.tm_hour = 9;
    read.tm_min = 5;
    // Hour and minute are printed with two digits each.
    EXPECT_EQ(lateMarker(read), "*** ATRASADO: pedido das 09:05 ***");
    read.tm_hour = 23;
    read.tm_min = 59;

    TicketBuffer t = composed;
    // Marks are applied in the reverse of their printed order, so the result shows placement by
    // kind, not by call order.
    markPossibleRepeat(t);
    markLate(t, read);
    markBackup(t);
    ASSERT_EQ(t.lines.size(), composed.lines.size() + 3);
    EXPECT_EQ(std::vector<std::string>(t.lines.begin(), t.lines.begin() + 3),
              (std::vector<std::string>{"*** IMPRESSORA RESERVA ***", "*** ATRASADO: pedido das 23:59 ***",
                                        "*** POSSIVEL REPETICAO ***"}));
    EXPECT_EQ(std::vector<std::string>(t.lines.begin() + 3, t.lines.end()), composed.lines);
    ASSERT_EQ(t.itemLines.size(), composed.itemLines.size());
    for (size_t i = 0; i < t.itemLines.size(); ++i) {
        // itemLines hold indexes into lines, so each of the three prepended marks shifts every
        // index by one.
        EXPECT_EQ(t.itemLines[i], composed.itemLines[i] + 3);
        EXPECT_EQ(t.lines[t.itemLines[i]], composed.lines[composed.itemLines[i]]);
    }
}
