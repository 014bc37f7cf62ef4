// The bill check's text, composed from plain values and compared whole.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Doubles.h"
#include "relay/BillCheckText.h"

using namespace gustel;

namespace {

using Lines = std::vector<std::string>;

// Builds a run of n spaces, used to pad the expected lines out to their columns.
std::string sp(int n) { return std::string(static_cast<size_t>(n), ' '); }

// A label and a value ending at column 36.
std::string at36(const std::string& label, const std::string& value) {
    // The gap is what is left of 36 columns after the label and the value. For example, "Total"
    // and "20,00" leave 36 - 5 - 5 = 26, which is the sp(26) in the worked example.
    int gap = 36 - static_cast<int>(label.size()) - static_cast<int>(value.size());
    // Each expected line must keep at least two blanks between label and value. A failure names
    // the pair whose texts are too long.
    EXPECT_GE(gap, 2) << label << " / " << value;
    return label + sp(gap) + value;
}

const std::string kEq(37, '=');
const std::string kHy(37, '-');
// 23 blanks and 13 dashes make 36 columns, so this rule sits under the values, which end at column
// 36. The '=' and '-' rules are one column wider.
const std::string kSubtotalRule = sp(23) + "-------------";

Lines setupLines() {
    // Every entry starts as "not read", and no expectation contains that text. If the composer
    // printed an entry the cases leave unset, the comparison would show it. From the cases: [1] is
    // the service percentage, [2] the cover per person, [0] and [22] the labels of those lines,
    // and [10] and [11] the footer texts.
    Lines m(23, "not read");
    m[0] = "Taxa de Servico";
    m[1] = "0";
    m[2] = "0";
    m[8] = "";
    m[10] = "Obrigado pela preferencia";
    m[11] = "Volte sempre";
    m[22] = "Couvert artistico";
    return m;
}

BillCheckInput baseInput() {
    BillCheckInput in;
    in.table = "12";
    in.persons = "2";
    // Both numeric fields start at zero, so no delivery or advance line appears unless a case sets
    // header->delivery or header->valor.
    in.header = BillHeader{"3", "19:30:00", 0, 0};
    in.waiterName = "Joao";
    in.memo1 = setupLines();
    in.setupFileRead = true;
    in.fontFirstLine = "9";
    in.establishmentName = "Bar do Ze";  // 9 characters: 18 - 5 spaces
    // The fixed sample time is the source of the Fechamento line that header() expects.
    in.now = test::sampleTime();
    return in;
}

// Gives the 13 header lines, indices 0 to 12. The table, waiter and opening time are parameters,
// so the "no header row" case can expect an empty waiter and time.
Lines header(const std::string& table = "12", const std::string& waiter = "Joao",
             const std::string& hora = "19:30:00") {
    return {"    SIMPLES CONFERENCIA DA CONTA",
            "        RELATORIO GERENCIAL",
            "******* Documento nao fiscal ********",
            "           Seja Bem Vindo",
            sp(13) + "Bar do Ze",
            kHy,
            "Com/Mesa: " + table,
            "Garcon....:" + waiter,
            "Abertura  :" + hora,
            "Fechamento:25/12/2010   13:45:10",
            kEq,
            "DESCRICAO          QTD  VALOR  TOTAL",
            kEq};
}

// A rule, the non-blank footer texts, a closing rule, then eight empty lines. The defaults are
// memo1[10] and memo1[11] from setupLines.
Lines footer(const Lines& texts = {"Obrigado pela preferencia", "Volte sempre"}) {
    Lines f{kHy};
    f.insert(f.end(), texts.begin(), texts.end());
    f.push_back(kHy);
    f.insert(f.end(), 8, "");
    return f;
}

// Concatenates the pieces in the order given, so each case's expectation reads top to bottom like
// the ticket.
Lines join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The lines from the rule after the items to the share per person, for a
// bill check without delivery, service, cover or advance.
Lines plainTotals(const std::string& total, const std::string& persons, const std::string& share) {
    // The total is printed twice around the subtotal rule because no fee, cover or advance line
    // stands between them, then two empty lines and the share. For example, 10,00 for 2 persons
    // gives 5,00.
    return {kEq,
            at36("Total", total),
            kSubtotalRule,
            at36("Total", total),
            "",
            "",
            at36("Desp p/Pessoas [" + persons + "]", share)};
}

// Field order is code, name, unit price, quantity.
BillItem item(const std::string& code, const std::string& name, double price, double quant) {
    return BillItem{code, name, price, quant};
}

// The fixed regional settings write amounts with a comma, as every expectation built on compose
// shows.
Lines compose(const BillCheckInput& in) { return composeBillCheckText(in, RegionalSettings::fixed()).lines; }

}  // namespace

TEST(BillCheckText, WorkedExample) {
    BillCheckInput in = baseInput();
    // Items come to 2 × 5 + 1 × 10 = 20,00. Service of 10 % adds 2,00, giving 22,00. The advance
    // of 5 is taken off, and (22 - 5) / 2 = 8,50 per person.
    in.items = {item("1", "Cerveja", 5, 2), item("2", "Porcao", 10, 1)};
    in.memo1[1] = "10";
    in.memo1[2] = "0";
    // valor is printed as the "Antecipacao/Outros (-)" line and subtracted before the per-person
    // split.
    in.header->valor = 5;
    in.persons = "2";

    // Item lines are padded to 36 columns: "Cerveja" (7) + 17 blanks + "2x5,00=10,00" (12) = 36.
    Lines expected =
        join({header(),
              {"Cerveja" + sp(17) + "2x5,00=10,00", "Porcao" + sp(17) + "1x10,00=10,00", kEq,
               "Total" + sp(26) + "20,00", "Taxa de Servico" + sp(17) + "2,00", sp(23) + std::string(13, '-'),
               "Total" + sp(26) + "22,00", "", "", "Antecipacao/Outros (-)" + sp(10) + "5,00",
               "Desp p/Pessoas [2]" + sp(14) + "8,50"},
              footer()});
    TicketBuffer t = composeBillCheckText(in, RegionalSettings::fixed());
    EXPECT_EQ(t.lines, expected);
    EXPECT_EQ(t.fontSize, 9);
    EXPECT_EQ(t.fontFace, "Lucida Console");
    // Indices 13 to 23 run from the first item to the share line. Empty lines are skipped, and
    // only index 15, the '=' rule, is 37 wide.
    for (size_t i = 13; i < 24; ++i) {
        if (t.lines[i].empty()) continue;
        EXPECT_EQ(t.lines[i].size(), i == 15 ? 37u : 36u) << t.lines[i];
    }
}

// change edits a fresh base input, and name labels the case in SCOPED_TRACE output.
struct BillCase {
    const char* name;
    std::function<void(BillCheckInput&)> change;
    Lines expected;
};

TEST(BillCheckText, WholeBillChecks) {
    const Lines h = header();
    const Lines f = footer();
    // 7 + 18 + 11 = 36 columns for a single beer at 5,00.
    const std::string beer1 = "Cerveja" + sp(18) + "1x5,00=5,00";
    // With "1 " before it, 55 characters leave the price field starting past column 60. Keys with
    // prices 6 and 5 therefore match in their first 60 characters and differ only later.
    std::string longName(55, 'P');
    // These two names differ only in their 60th character, which falls past column 60 of the key
    // once "1 " precedes it.
    std::string name60a(59, 'A'), name60b(59, 'A');
    name60a += "1";
    name60b += "2";

    // The cases expect rows with equal grouping keys to merge, and lines to come out in ascending
    // byte order of the whole key. That order puts code "10" before "9", "1 " before "10", prices
    // 5 before 6, and bytes above 0x7F after the ASCII letters. Trailing blanks in a name keep two
    // rows apart even though both print the same.
    std::vector<BillCase> cases = {
        {"no items", [](BillCheckInput&) {}, join({h, plainTotals("0,00", "2", "0,00"), f})},
        {"no header row",
         [](BillCheckInput& in) {
             // Without a header row, the waiter and opening time print empty, and no delivery or
             // advance applies.
             in.header.reset();
             in.waiterName = "";
             in.items = {item("7", "Cerveja", 5, 2)};
         },
         join({header("12", "", ""), {"Cerveja" + sp(17) + "2x5,00=10,00"}, plainTotals("10,00", "2", "5,00"), f})},
        {"two rows of one product merged",
         [](BillCheckInput& in) { in.items = {item("7", "Cerveja", 5, 2), item("7", "Cerveja", 5, 1)}; },
         join({h, {"Cerveja" + sp(17) + "3x5,00=15,00"}, plainTotals("15,00", "2", "7,50"), f})},
        {"prices 5 and 6 apart",
         [](BillCheckInput& in) { in.items = {item("7", "Cerveja", 6, 1), item("7", "Cerveja", 5, 1)}; },
         join({h, {beer1, "Cerveja" + sp(18) + "1x6,00=6,00"}, plainTotals("11,00", "2", "5,50"), f})},
        {"5.004 and 5.001 together, first row's price",
         [](BillCheckInput& in) { in.items = {item("7", "Cerveja", 5.004, 1), item("7", "Cerveja", 5.001, 2)}; },
         join({h, {"Cerveja" + sp(17) + "3x5,00=15,01"}, plainTotals("15,01", "2", "7,51"), f})},
        {"names differing by trailing blanks",
         [](BillCheckInput& in) { in.items = {item("7", "Cerveja", 5, 1), item("7", "Cerveja  ", 5, 1)}; },
         join({h, {beer1, beer1}, plainTotals("10,00", "2", "5,00"), f})},
        {"code 10 before code 9",
         [](BillCheckInput& in) { in.items = {item("9", "Agua", 3, 1), item("10", "Suco", 4, 1)}; },
         join({h, {"Suco" + sp(21) + "1x4,00=4,00", "Agua" + sp(21) + "1x3,00=3,00"},
               plainTotals("7,00", "2", "3,50"), f})},
        {"code 1 before code 10, code trimmed in the key",
         [](BillCheckInput& in) { in.items = {item("10", "Agua", 3, 1), item("  1 ", "Suco", 4, 1)}; },
         join({h, {"Suco" + sp(21) + "1x4,00=4,00", "Agua" + sp(21) + "1x3,00=3,00"},
               plainTotals("7,00", "2", "3,50"), f})},
        {"bytes above 0x7F after the letters",
         [](BillCheckInput& in) { in.items = {item("7", "\xC1gua", 3, 1), item("7", "Zebra", 4, 1)}; },
         join({h, {"Zebra" + sp(20) + "1x4,00=4,00", "\xC1gua" + sp(21) + "1x3,00=3,00"},
               plainTotals("7,00", "2", "3,50"), f})},
        {"keys equal in the first 60 characters, different later (price)",
         [longName](BillCheckInput& in) { in.items = {item("1", longName, 6, 1), item("1", longName, 5, 2)}; },
         join({h,
               {std::string(22, 'P') + sp(2) + "2x5,00=10,00", std::string(23, 'P') + sp(2) + "1x6,00=6,00"},
               plainTotals("16,00", "2", "8,00"), f})},
        {"keys equal in the first 60 characters, different later (name)",
         [name60a, name60b](BillCheckInput& in) {
             // The two name60b rows are not adjacent, yet the expectation merges them into one
             // line of quantity 2.
             in.items = {item("1", name60b, 5, 1), item("1", name60a, 5, 2), item("1", name60b, 5, 1)};
         },
         join({h,
               {std::string(22, 'A') + sp(2) + "2x5,00=10,00", std::string(22, 'A') + sp(2) + "2x5,00=10,00"},
               plainTotals("20,00", "2", "10,00"), f})},
        {"delivery 0.01 ignored",
         [](BillCheckInput& in) {
             in.items = {item("7", "Cerveja", 5, 1)};
             // A delivery that writes as 0,01 or less is expected to print no line and add
             // nothing; 0.02 is the first value that shows.
             in.header->delivery = 0.01;
         },
         join({h, {beer1}, plainTotals("5,00", "2", "2,50"), f})},
        {"delivery 0.011 writes as one cent: ignored",
         [](BillCheckInput& in) {
             in.items = {item("7", "Cerveja", 5, 1)};
             // 0.011 writes as 0,01, so it falls under the same one-cent rule as 0.01.
             in.header->delivery = 0.011;
         },
         join({h, {beer1}, plainTotals("5,00", "2", "2,50"), f})},
        {"delivery 0.02",
         [](BillCheckInput& in) {
             in.items = {item("7", "Cerveja", 5, 1)};
             // 5,00 + 0,02 = 5,02 total, and 5,02 / 2 = 2,51 per person.
             in.header->delivery = 0.02;
         },
         join({h,
               {beer1, kEq, at36("Total", "5,00"), at36("Tx de Entrega", "0,02"), kSubtotalRule,
                at36("Total", "5,02"), "", "", at36("Desp p/Pessoas [2]", "2,51")},
               f})},
        {"delivery 0",
         [](BillCheckInput& in) {
             in.items = {item("7", "Cerveja", 5, 1)};
             in.header->delivery = 0;
         },
         join({h, {beer1}, plainTotals("5,00", "2", "2,50"), f})},
        {"service 0: no line",
         [](BillCheckInput& in) {
             in.items = {item("7", "Cerveja", 5, 1)};
             // Zero, empty and non-numeric percentages print no service line. "0,0" still prints
             // one with 0,00.
             in.memo1[1] = "0";
         },
         join({h, {beer1}, plainTotals("5,00", "2", "2,50"), f})},
        {"service 10 on items and delivery",
         [](BillCheckInput& in) {
             in.items = {item("7", "Cerveja", 5, 2)};
             in.header->delivery = 10;
             // Service is charged on items plus delivery: (10 + 10) × 10 % = 2,00. The total is
             // 22,00, or 11,00 for each of 2.
             in.memo1[1] = "10";
         },
         join({h,
               {"Cerveja" + sp(17) + "2x5,00=10,00", kEq, at36("Total", "10,00"), at36("Tx de Entrega", "10,00"),
                at36("Taxa de Servico", "2,00"), kSubtotalRule, at36("Total", "22,00"), "", "",
                at36("Desp p/Pessoas [2]", "11,00")},
               f})},
        {"service 0,0: a line with 0,00",
         [](BillCheckInput& in) {
             in.items = {item("7", "Cerveja", 5, 1)};
             in.memo1[1] = "0,0";
         },
         join({h,
               {beer1, kEq, at36("Total", "5,00"), at36("Taxa de Servico", "0,00"), kSubtotalRule,
                at36("Total", "5,00"), "", "", at36("Desp p/Pessoas [2]", "2,50")},
               f})},
        {"service letters: no line",
         [](BillCheckInput& in) {
             in.items = {item("7", "Cerveja", 5, 1)};
             in.memo1[1] = "dez";
         },
         join({h, {beer1}, plainTotals("5,00", "2", "2,50"), f})},
        {"service nothing: no line",
         [](BillCheckInput& in) {
             in.items = {item("7", "Cerveja", 5, 1)};
             in.memo1[1] = "";
         },
         join({h, {beer1}, plainTotals("5,00", "2", "2,50"), f})},
        {"cover 3 with 2 persons, not charged service",
         [](BillCheckInput& in) {
             in.items = {item("7", "Cerveja", 5, 2)};
             in.memo1[1] = "10";
             // Cover is 3 × 2 persons = 6,00 and escapes service. Service is 10 % of 10 = 1,00.
             // The total is 17,00, giving 8,50 each.
             in.memo1[2] = "3";
         },
         join({h,
               {"Cerveja" + sp(17) + "2x5,00=10,00", kEq, at36("Total", "10,00"), at36("Taxa de Servico", "1,00"),
                at36("Couvert artistico", "6,00"), kSubtotalRule, at36("Total", "17,00"), "", "",
                at36("Desp p/Pessoas [2]", "8,50")},
               f})},
        {"cover 0,001 writes as 0,00: no line",
         [](BillCheckInput& in) {
             in.items = {item("7", "Cerveja", 5, 1)};
             // 0,001 writes as 0,00, so the cover is treated as off.
             in.memo1[2] = "0,001";
         },
         join({h, {beer1}, plainTotals("5,00", "2", "2,50"), f})},
        {"cover letters: no line",
         [](BillCheckInput& in) {
             in.items = {item("7", "Cerveja", 5, 1)};
             in.memo1[2] = "tres";
         },
         join({h, {beer1}, plainTotals("5,00", "2", "2,50"), f})},
        {"persons 0 count as one, cover for one",
         [](BillCheckInput& in) {
             in.items = {item("7", "Cerveja", 5, 2)};
             in.memo1[2] = "3";
             // "0", empty and non-numeric person counts all fall back to one. Here cover is 3 × 1,
             // and the whole 13,00 goes to one person.
             in.persons = "0";
         },
         join({h,
               {"Cerveja" + sp(17) + "2x5,00=10,00", kEq, at36("Total", "10,00"),
                at36("Couvert artistico", "3,00"), kSubtotalRule, at36("Total", "13,00"), "", "",
                at36("Desp p/Pessoas [1]", "13,00")},
               f})},
        {"persons empty count as one",
         [](BillCheckInput& in) {
             in.items = {item("7", "Cerveja", 5, 2)};
             in.persons = "";
         },
         join({h, {"Cerveja" + sp(17) + "2x5,00=10,00"}, plainTotals("10,00", "1", "10,00"), f})},
        {"persons letters count as one",
         [](BillCheckInput& in) {
             in.items = {item("7", "Cerveja", 5, 2)};
             in.persons = "dois";
         },
         join({h, {"Cerveja" + sp(17) + "2x5,00=10,00"}, plainTotals("10,00", "1", "10,00"), f})},
        {"persons 4: a quarter each",
         [](BillCheckInput& in) {
             in.items = {item("7", "Cerveja", 5, 2)};
             in.persons = "4";
         },
         join({h, {"Cerveja" + sp(17) + "2x5,00=10,00"}, plainTotals("10,00", "4", "2,50"), f})},
        {"advance of -5 increases the share",
         [](BillCheckInput& in) {
             in.items = {item("7", "Cerveja", 5, 2)};
             // A negative advance raises the share: (10 - (-5)) / 2 = 7,50.
             in.header->valor = -5;
         },
         join({h,
               {"Cerveja" + sp(17) + "2x5,00=10,00", kEq, at36("Total", "10,00"), kSubtotalRule,
                at36("Total", "10,00"), "", "", at36("Antecipacao/Outros (-)", "-5,00"),
                at36("Desp p/Pessoas [2]", "7,50")},
               f})},
        {"footer lines empty and blank are left out",
         [](BillCheckInput& in) {
             // Footer texts that are empty or only blanks and tabs are dropped, leaving the two
             // rules with nothing between them.
             in.memo1[10] = "";
             in.memo1[11] = "   \t";
         },
         join({h, plainTotals("0,00", "2", "0,00"), footer({})})},
        {"footer line with blanks around it printed unchanged",
         [](BillCheckInput& in) {
             in.memo1[10] = "   ";
             // "   " is dropped, while a text with blanks around words keeps them as given.
             in.memo1[11] = "  Volte sempre  ";
         },
         join({h, plainTotals("0,00", "2", "0,00"), footer({"  Volte sempre  "})})},
        {"short setup file: missing lines read empty",
         [](BillCheckInput& in) {
             in.items = {item("7", "Cerveja", 5, 1)};
             // Entries past index 2 read as empty: the cover line has no label (32 blanks +
             // "4,00"), and the footer has no texts. 5 + 0,50 + 2 × 2 = 9,50, or 4,75 each.
             in.memo1 = {"Servico", "10", "2"};
         },
         join({h,
               {beer1, kEq, at36("Total", "5,00"), at36("Servico", "0,50"), sp(32) + "4,00", kSubtotalRule,
                at36("Total", "9,50"), "", "", at36("Desp p/Pessoas [2]", "4,75")},
               footer({})})},
        {"no setup file at all",
         [](BillCheckInput& in) {
             in.items = {item("7", "Cerveja", 5, 1)};
             in.memo1.clear();
             // With no setup file, neither service nor cover applies, and the footer is empty.
             in.setupFileRead = false;
         },
         join({h, {beer1}, plainTotals("5,00", "2", "2,50"), footer({})})},
        {"no setup file now: earlier copy gives the footer, no service, no cover",
         [](BillCheckInput& in) {
             in.items = {item("7", "Cerveja", 5, 1)};
             in.memo1[1] = "10";
             in.memo1[2] = "3";
             // When the file is not read now, memo1 still supplies the footer, but its service and
             // cover values are ignored.
             in.setupFileRead = false;
         },
         join({h, {beer1}, plainTotals("5,00", "2", "2,50"), f})},
    };

    // Each case starts from a fresh baseInput, so no change carries over into later cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BillCheckInput in = baseInput();
        c.change(in);
        EXPECT_EQ(compose(in), c.expected);
    }
}

// Only a whole number on the font file's first line sets the size. Absent, empty, lettered or
// decimal text gives 7.
TEST(BillCheckText, FontSizeFromFontFileElseSeven) {
    struct {
        std::optional<std::string> first;
        int size;
    } cases[] = {{"9", 9}, {"12", 12}, {std::nullopt, 7}, {"", 7}, {"nove", 7}, {"9,5", 7}};
    for (const auto& c : cases) {
        BillCheckInput in = baseInput();
        in.fontFirstLine = c.first;
        EXPECT_EQ(composeBillCheckText(in, RegionalSettings::fixed()).fontSize, c.size)
            << c.first.value_or("(none)");
    }
}

TEST(BillCheckText, CentThresholdsFollowTheRegionalSeparator) {
    // With a point as decimal separator, a delivery fee that writes as one
    // cent is still ignored, and a cover that writes as 0.00 still off.
    RegionalSettings dot = RegionalSettings::fixed();
    // With a point separator, item lines, totals and the parsing of memo1 all switch to the point.
    dot.decimalSeparator = '.';
    BillCheckInput in = baseInput();
    in.items = {item("7", "Cerveja", 5, 1)};
    // 0.011 writes as 0.01 and is ignored, and the cover "0.001" reads as 0.00 and prints no line,
    // as with the comma.
    in.header->delivery = 0.011;
    in.memo1[2] = "0.001";
    Lines expected = join({header(),
                           {"Cerveja" + sp(18) + "1x5.00=5.00", kEq, at36("Total", "5.00"), kSubtotalRule,
                            at36("Total", "5.00"), "", "", at36("Desp p/Pessoas [2]", "2.50")},
                           footer()});
    EXPECT_EQ(composeBillCheckText(in, dot).lines, expected);
}

// The key is the trimmed code, a blank, the untrimmed name, then the price right-aligned in nine
// columns.
TEST(BillCheckText, GroupingKey) {
    RegionalSettings r = RegionalSettings::fixed();
    // " 7 " trims to "7". "Cerveja " keeps its trailing blank, and "5,00" is padded with five
    // blanks to nine columns.
    EXPECT_EQ(billGroupingKey(item(" 7 ", "Cerveja ", 5, 1), r), "7 Cerveja " + sp(5) + "5,00");
    // 12345.678 rounds to 12345,68, eight characters, so one blank fills the nine-column price
    // field.
    EXPECT_EQ(billGroupingKey(item("7", "Cerveja", 12345.678, 1), r), "7 Cerveja 12345,68");
}
