// Ticket text helpers and number patterns.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "output/TextHelpers.h"

using namespace gustel;

namespace {

// The fixed settings use a comma as the decimal separator, as the "2,5" results below show.
const RegionalSettings kComma = RegionalSettings::fixed();

// The same settings with a point, so every number case is checked under both separators.
RegionalSettings pointSettings() {
    RegionalSettings r = RegionalSettings::fixed();
    r.decimalSeparator = '.';
    return r;
}
const RegionalSettings kPoint = pointSettings();

// Latin-1 UTF-8 text to Windows-1252 bytes (code points up to 0xFF only; the
// letters used here are the same in both).
std::string cp(const std::string& utf8) {
    // Each byte at or above 0x80 is taken as the lead of a two-byte sequence. The lead's low 5
    // bits are shifted up 6 and joined with the next byte's low 6 bits: "ã", C3 A3, becomes (0x03
    // << 6) | 0x23 = 0xE3. Longer sequences are not handled.
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            auto c2 = static_cast<unsigned char>(utf8[++i]);
            out += static_cast<char>(((c & 0x1F) << 6) | (c2 & 0x3F));
        }
    }
    return out;
}

std::string spaces(size_t n) { return std::string(n, ' '); }

// ---------------------------------------------------------------- patterns

struct PatternCase {
    // The pattern, the value, and the text expected with comma settings and then with point
    // settings.
    const char* pattern;
    double value;
    const char* comma;
    const char* point;
};

TEST(formatPattern, PatternsRoundHalfAwayFromZeroOnTheStoredDouble) {
    const std::vector<PatternCase> cases = {
        // the patterns in use
        {"0.##", 3, "3", "3"},
        {"0.##", 2.5, "2,5", "2.5"},
        {"000000", 12, "000012", "000012"},
        {"#0.00", 7, "7,00", "7.00"},
        {"######0.00", 1234.5, "1234,50", "1234.50"},
        {"####0.00", 20, "20,00", "20.00"},
        {"0.000", 1234.5678, "1234,568", "1234.568"},
        {"0.###", 0.3333, "0,333", "0.333"},
        {"0.###", 1.25, "1,25", "1.25"},
        {"0", 0, "0", "0"},
        // half away from zero, on exact binary halves
        {"0", 2.5, "3", "3"},
        {"0", 3.5, "4", "4"},
        {"0", 0.5, "1", "1"},
        {"0", -2.5, "-3", "-3"},
        {"0", 999.5, "1000", "1000"},
        {"0.##", 0.125, "0,13", "0.13"},
        {"0.00", 0.375, "0,38", "0.38"},
        {"0.00", -0.125, "-0,13", "-0.13"},
        // the stored double decides: 1.005 is 1.00499999..., 99.995 is 99.99500000000000454...
        {"0.00", 1.005, "1,00", "1.00"},
        {"0.00", 99.995, "100,00", "100.00"},
        {"0", 0.49999999999999994, "0", "0"},
        {"0.##", 9.999, "10", "10"},
        // carries through the integer part and into a new digit
        {"0.00", 9.995, "9,99", "9.99"},  // 9.9949999999999992184...
        {"0.0", 9.96, "10,0", "10.0"},
        // leading zeros, and an integer part longer than the zeros
        {"000000", 1234567, "1234567", "1234567"},
        {"000000", 0, "000000", "000000"},
        {"000000", 12.5, "000013", "000013"},
        {"000000", -12, "-000012", "-000012"},
        // "#" adds no digits; "0" after the point always does
        {"#0.00", 0.5, "0,50", "0.50"},
        {"0.#", 0.04, "0", "0"},
        {"0.0#", 0.5, "0,5", "0.5"},
        {"#.##", 0.5, ",5", ".5"},
        {"#", 0, "", ""},
        {"", 1.5, "1,5", "1.5"},          // no pattern: general format
        {"0.0#", 0.505, "0,51", "0.51"},  // 0.50500000000000000444...
        // negatives, and values that round to zero carry no minus sign
        {"######0.00", -1234.5, "-1234,50", "-1234.50"},
        {"0.00", -0.001, "0,00", "0.00"},
        {"0", -0.4, "0", "0"},
        {"0.##", -0.001, "0", "0"},
        {"0.00", -0.0, "0,00", "0.00"},
        {"0.00", -0.005, "-0,01", "-0.01"},  // -0.005000000000000000104...
        // no thousands separator, no exponent
        {"0", 1e15, "1000000000000000", "1000000000000000"},
        {"0.00", 123456789.125, "123456789,13", "123456789.13"},
        {"0.000", 5e-324, "0,000", "0.000"},
        // far decimals come from the exact binary value
        {"0.000000000000000000000000000000", 0.1, "0,100000000000000005551115123126",
         "0.100000000000000005551115123126"},
        {"0.##########################", 1e-20, "0,00000000000000000001", "0.00000000000000000001"},
    };
    for (const auto& c : cases) {
        // std::to_string shows six decimals, so the trace for tiny values such as 5e-324 reads
        // 0.000000.
        SCOPED_TRACE(std::string(c.pattern) + " " + std::to_string(c.value));
        EXPECT_EQ(formatPattern(c.pattern, c.value, kComma), c.comma);
        EXPECT_EQ(formatPattern(c.pattern, c.value, kPoint), c.point);
    }
}

// The largest double, about 1.797e308, comes out as all 309 integer digits with no exponent.
TEST(formatPattern, LargestDoubleIsWrittenInFull) {
    const std::string s = formatPattern("0", std::numeric_limits<double>::max(), kComma);
    EXPECT_EQ(s.size(), 309u);
    EXPECT_EQ(s.substr(0, 6), "179769");
}

// Fifteen significant digits with trailing zeros removed, so 0.1 + 0.2 reads 0,3. The exponent
// form starts at 1e15, since 999999999999999 is still written plain, and appears for 1.5e-7 but
// not for 0.00001234. Negative zero loses its sign.
TEST(formatGeneral, FifteenSignificantDigitsWithoutTrailingZeros) {
    const std::vector<std::pair<double, const char*>> cases = {
        {2, "2"},
        {1.5, "1,5"},
        {0.1 + 0.2, "0,3"},
        {0, "0"},
        {-0.0, "0"},
        {-3.25, "-3,25"},
        {100, "100"},
        {1.0 / 3, "0,333333333333333"},
        {2.0 / 3, "0,666666666666667"},
        {123456789.125, "123456789,125"},
        {0.0001, "0,0001"},
        {0.00001234, "0,00001234"},
        {1e14, "100000000000000"},
        {999999999999999, "999999999999999"},
        {1e15, "1E15"},
        {1e20, "1E20"},
        {1.5e-7, "1,5E-7"},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(formatGeneral(value, kComma), expected);
    }
    EXPECT_EQ(formatGeneral(1.5, kPoint), "1.5");
}

TEST(formatGeneral, ReadsBackAsTheSameNumber) {
    // Each value has at most 15 significant digits, so the fifteen written digits read back to a
    // double equal within EXPECT_DOUBLE_EQ's tolerance.
    for (double v : {2.0, 1.5, 0.3, -7.125, 1e20, 1.5e-7, 123456.789}) {
        auto back = readNumber(formatGeneral(v, kComma), kComma);
        ASSERT_TRUE(back.has_value()) << v;
        EXPECT_DOUBLE_EQ(*back, v);
    }
}

// ---------------------------------------------------------------- reading

TEST(readNumber, AcceptsRegionalNumbersOnly) {
    // The text and its expected reading under comma and point settings; an empty optional means
    // rejected.
    struct Case {
        const char* text;
        std::optional<double> comma;
        std::optional<double> point;
    };
    const std::optional<double> none;
    // Spaces around the number and one sign are accepted. Only the regional decimal separator is
    // read, with digits allowed to be missing on one side of it but not both. An exponent needs
    // digits. Grouping, hex, inf and nan are refused, and 1e-400 underflows to 0 while 1e400 is
    // rejected.
    const std::vector<Case> cases = {
        {"2", 2, 2},
        {"1,5", 1.5, none},
        {"1.5", none, 1.5},
        {"  1,25  ", 1.25, none},
        {"-0,5", -0.5, none},
        {"+3", 3, 3},
        {",5", 0.5, none},
        {"5,", 5, none},
        {"1e3", 1000, 1000},
        {"1E+3", 1000, 1000},
        {"-2,5e-2", -0.025, none},
        {"007", 7, 7},
        {"1e-400", 0, 0},
        // not numbers
        {"1.000,5", none, none},
        {"1,000.5", none, none},
        {"1e", none, none},
        {"1e+", none, none},
        {"e5", none, none},
        {"", none, none},
        {"   ", none, none},
        {"--1", none, none},
        {"+-1", none, none},
        {"1,2,3", none, none},
        {",", none, none},
        {"-", none, none},
        {"1 000", none, none},
        {"1x", none, none},
        {"0x10", none, none},
        {"inf", none, none},
        {"nan", none, none},
        {"1e400", none, none},
        {"- 1", none, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        auto a = readNumber(c.text, kComma);
        auto b = readNumber(c.text, kPoint);
        // ASSERT so that a value expected but absent stops before the dereference below.
        ASSERT_EQ(a.has_value(), c.comma.has_value());
        ASSERT_EQ(b.has_value(), c.point.has_value());
        if (a) {
            EXPECT_DOUBLE_EQ(*a, *c.comma);
        }
        if (b) {
            EXPECT_DOUBLE_EQ(*b, *c.point);
        }
    }
}

// Only an optional single sign followed by digits, with no spaces, within int32. Leading zeros are
// fine, and -2147483648 is accepted although 2147483648 is not.
TEST(readInteger, StrictSignAndDigitsIn32Bits) {
    const std::optional<int32_t> none;
    const std::vector<std::pair<const char*, std::optional<int32_t>>> cases = {
        {"7", 7},
        {"07", 7},
        {"000012", 12},
        {"-15", -15},
        {"+15", 15},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
        {"2147483648", none},
        {"-2147483649", none},
        {"99999999999999999999", none},
        {"9,5", none},
        {"9.5", none},
        {"", none},
        {" 7", none},
        {"7 ", none},
        {"x", none},
        {"-", none},
        {"+", none},
        {"+-7", none},
        {"--7", none},
        {"1e3", none},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(std::string("\"") + text + "\"");
        EXPECT_EQ(readInteger(text), expected);
    }
}

// Qt sets the process locale from the environment; numbers must not follow it.
TEST(NumberPatterns, IgnoreTheProcessLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    // The pointer setlocale returns may be overwritten by the next call, so the name is copied
    // before the locale changes.
    const std::string saved = old ? old : "C";
    // Tries a locale with a comma decimal point, then C.UTF-8; the test is skipped when neither
    // exists.
    if (!std::setlocale(LC_ALL, "pt_BR.UTF-8") && !std::setlocale(LC_ALL, "C.UTF-8")) GTEST_SKIP();
    const std::string pattern = formatPattern("0.00", 1234.5, kPoint);
    const std::string general = formatGeneral(0.25, kPoint);
    const auto read = readNumber("2.5", kPoint);
    const auto notRead = readNumber("2,5", kPoint);
    const std::string dot = FormatDecimalDot(12.5);
    // The old locale is restored before any check, so the ASSERT returning early cannot leave the
    // process in the changed locale.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(pattern, "1234.50");
    EXPECT_EQ(general, "0.25");
    ASSERT_TRUE(read.has_value());
    EXPECT_DOUBLE_EQ(*read, 2.5);
    EXPECT_FALSE(notRead.has_value());
    EXPECT_EQ(dot, "12.500");
}

// ---------------------------------------------------------------- text

TEST(FitWidth, FillsWithSpacesAndCuts) {
    // Pads with spaces or cuts to the width, and zero or negative widths give an empty string.
    // Padding stops at 150 beyond the text, so width 153 gives 153 characters while 200 still
    // gives 153.
    const std::string forty(40, 'x');
    EXPECT_EQ(FitWidth("abc", 5), "abc  ");
    EXPECT_EQ(FitWidth("abc", 3), "abc");
    EXPECT_EQ(FitWidth("abcdef", 2), "ab");
    EXPECT_EQ(FitWidth(forty, 35), std::string(35, 'x'));
    EXPECT_EQ(FitWidth("", 4), spaces(4));
    EXPECT_EQ(FitWidth("abc", 0), "");
    EXPECT_EQ(FitWidth("abc", -5), "");
    // exact up to the text's length plus 150; the filling ends there
    EXPECT_EQ(FitWidth("abc", 153), "abc" + spaces(150));
    EXPECT_EQ(FitWidth("abc", 200), "abc" + spaces(150));
}

TEST(RepeatText, RepeatsCountTimes) {
    // A count of zero or less, or an empty text, gives an empty string.
    EXPECT_EQ(RepeatText(" ", -3), "");
    EXPECT_EQ(RepeatText("-", 0), "");
    EXPECT_EQ(RepeatText("-", 1), "-");
    EXPECT_EQ(RepeatText("ab", 3), "ababab");
    EXPECT_EQ(RepeatText("", 5), "");
    EXPECT_EQ(RepeatText("=", 37), std::string(37, '='));
}

// Each byte of the first string maps to the byte at the same position in the second. At index 46 a
// plain capital O maps to the digit 0.
TEST(StripAccents, EachOfTheFiftyPairsByPosition) {
    const std::string from = cp("àáâãäåçèéêëìíîïñòóôõöùüúÿÀÁÂÃÄÅÇÈÉÊËÌÍÎÏÑÒÓÔÕÖOÙÜÚ");
    const std::string to = "aaaaaaceeeeiiiinooooouuuyAAAAAACEEEEIIIINOOOOO0UUU";
    ASSERT_EQ(from.size(), 50u);
    ASSERT_EQ(to.size(), 50u);
    EXPECT_EQ(from[46], 'O');
    EXPECT_EQ(to[46], '0');
    for (size_t k = 0; k < 50; ++k) {
        // The trace numbers the pairs from 1.
        SCOPED_TRACE(k + 1);
        EXPECT_EQ(StripAccents(std::string(1, from[k])), std::string(1, to[k]));
    }
    EXPECT_EQ(StripAccents(from), to);
}

TEST(StripAccents, OtherBytesStayAndLengthKeeps) {
    const std::string from = cp("àáâãäåçèéêëìíîïñòóôõöùüúÿÀÁÂÃÄÅÇÈÉÊËÌÍÎÏÑÒÓÔÕÖOÙÜÚ");
    std::string others;
    for (int b = 0; b < 256; ++b)
        if (from.find(static_cast<char>(b)) == std::string::npos) others += static_cast<char>(b);
    // 256 - 50 = 206 confirms that the 50 source bytes are all distinct.
    ASSERT_EQ(others.size(), 206u);
    // Every byte outside the table, NUL included, comes back unchanged and the length is kept.
    EXPECT_EQ(StripAccents(others), others);  // includes NUL, o, ý Ý û Û ø Ø ß
    for (const char* kept : {"ý", "Ý", "û", "Û", "ø", "Ø", "ß", "o"})
        EXPECT_EQ(StripAccents(cp(kept)), cp(kept));
}

// The map is applied once per byte: an accented capital O becomes O in one call and 0 only in a
// second. In "CORAÇÃO" the plain O's turn to 0 while Ç and Ã become C and A.
TEST(StripAccents, WordsAndTheSecondRun) {
    EXPECT_EQ(StripAccents(cp("Feijão com Açúcar")), "Feijao com Acucar");
    EXPECT_EQ(StripAccents("OVO"), "0V0");
    EXPECT_EQ(StripAccents("ovo"), "ovo");
    EXPECT_EQ(StripAccents(""), "");
    // a capital O produced by the first run becomes 0 only in a second run
    const std::string once = StripAccents(cp("ÒÓÔÕÖ"));
    EXPECT_EQ(once, "OOOOO");
    EXPECT_EQ(StripAccents(once), "00000");
    EXPECT_EQ(StripAccents(cp("CORAÇÃO")), "C0RACA0");
}

// Always three decimals and a point, whatever the settings. -0.0004 rounds to an unsigned 0.000,
// and 0.9995, stored just above half, carries to 1.000. NaN and infinity throw ConversionError.
TEST(FormatDecimalDot, ThreeDecimalsWithAPointWhateverTheRegion) {
    const std::vector<std::pair<double, const char*>> cases = {
        {0, "0.000"},       {-0.5, "-0.500"},  {1234.5678, "1234.568"},
        {2, "2.000"},       {12.5, "12.500"},  {-1.25, "-1.250"},
        {-0.0004, "0.000"}, {0.0005, "0.001"}, {1e15, "1000000000000000.000"},
        {0.9995, "1.000"},  // 0.99950000000000005507...
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(FormatDecimalDot(value), expected);
    }
    EXPECT_THROW(FormatDecimalDot(std::nan("")), ConversionError);
    EXPECT_THROW(FormatDecimalDot(std::numeric_limits<double>::infinity()), ConversionError);
}

// The number is formatted by pattern and then padded on the left to the width. "1234,50" is 7
// characters, so width 12 adds 5 spaces. Padding never exceeds 19 spaces, the text is never cut,
// and a negative width adds nothing.
TEST(RightAlignNumber, SpacesUpToTheWidthAtMostNineteen) {
    EXPECT_EQ(RightAlignNumber("######0.00", 12, 1234.5, kComma), spaces(5) + "1234,50");
    EXPECT_EQ(RightAlignNumber("#0.00", 7, 3, kComma), spaces(3) + "3,00");
    EXPECT_EQ(RightAlignNumber("0.00", 7, 1234.5, kComma), "1234,50");
    EXPECT_EQ(RightAlignNumber("0.00", 3, 1234.5, kComma), "1234,50");  // never cut
    EXPECT_EQ(RightAlignNumber("0", 20, 5, kComma), spaces(19) + "5");
    EXPECT_EQ(RightAlignNumber("0", 40, 5, kComma), spaces(19) + "5");
    EXPECT_EQ(RightAlignNumber("0", -4, 5, kComma), "5");
    EXPECT_EQ(RightAlignNumber("0.00", 8, -2.5, kPoint), spaces(3) + "-2.50");
}

// The label is fitted to 34 minus the value's length, then two spaces and the value follow. With
// "12,50", "Total" is padded to 29, and 29+2+5 = 36.
TEST(LabelValueLine, ValueEndsAtColumn36) {
    const std::string line = LabelValueLine("Total", "12,50");
    EXPECT_EQ(line, "Total" + spaces(24) + "  12,50");
    EXPECT_EQ(line.size(), 36u);
    // both trimmed
    EXPECT_EQ(LabelValueLine("  Total \t", " 12,50 "), line);
    // empty value: the label fitted to 34 and two spaces
    EXPECT_EQ(LabelValueLine("Servico", ""), "Servico" + spaces(27) + "  ");
    EXPECT_EQ(LabelValueLine("", ""), spaces(36));
    // the label gives way to the value
    const std::string longLabel(40, 'L');
    // A 40-character label is cut to 30 to leave room for the 4-character value.
    EXPECT_EQ(LabelValueLine(longLabel, "1,00"), std::string(30, 'L') + "  1,00");
    const std::string v34(34, 'v'), v40(40, 'v');
    EXPECT_EQ(LabelValueLine("Label", v34), "  " + v34);
    EXPECT_EQ(LabelValueLine("Label", v40), "  " + v40);
    EXPECT_EQ(LabelValueLine("Label", std::string(33, 'v')), "L  " + std::string(33, 'v'));
}

// The quantity is read with the regional settings and rewritten with at most three decimals and no
// trailing zeros. So "0,3333" gives "0,333", "1,9999" gives "2" and "1E2" gives "100". The
// quantity, price and total then sit at the end of the line the way LabelValueLine places a value.
TEST(ItemAmountLine, QuantityRewrittenAndAmountEndsAtColumn36) {
    struct Case {
        const char* quantity;
        const char* amount;
    };
    const std::vector<Case> cases = {
        {"2", "2x10,00=20,00"},          {"2,0", "2x10,00=20,00"},   {"1,25", "1,25x10,00=20,00"},
        {"0,3333", "0,333x10,00=20,00"}, {" 3 ", "3x10,00=20,00"},   {"1,9999", "2x10,00=20,00"},
        {"-1", "-1x10,00=20,00"},        {"1E2", "100x10,00=20,00"}, {"0,0005", "0,001x10,00=20,00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quantity);
        const std::string line = ItemAmountLine("Feijoada", c.quantity, "10,00", "20,00", kComma);
        const std::string amount = c.amount;
        // The name is fitted to 34 and then cut to leave room for the amount text.
        EXPECT_EQ(line, FitWidth("Feijoada", 34).substr(0, 34 - amount.size()) + "  " + amount);
        EXPECT_EQ(line.size(), 36u);
    }
    EXPECT_EQ(ItemAmountLine("  Chopp  ", "2", " 5,00 ", " 10,00 ", kComma),
              "Chopp" + spaces(17) + "  2x5,00=10,00");
    EXPECT_EQ(ItemAmountLine("Chopp", "1.5", "5.00", "7.50", kPoint),
              "Chopp" + spaces(16) + "  1.5x5.00=7.50");
    // Empty price and total still give "1x=", 3 characters, so the name is 31 spaces.
    EXPECT_EQ(ItemAmountLine("", "1", "", "", kComma), spaces(31) + "  1x=");
}

TEST(ItemAmountLine, LongAmountLeavesNoName) {
    const std::string price(20, '9'), total(20, '8');
    // 1+1+20+1+20 = 43 characters of amount leave no room for the name, and the line runs past 36.
    EXPECT_EQ(ItemAmountLine("Picanha", "1", price, total, kComma), "  1x" + price + "=" + total);
}

TEST(ItemAmountLine, QuantityThatIsNotANumberThrows) {
    // A quantity not readable under comma settings, "1.5" included, throws ConversionError instead
    // of printing.
    for (const char* q : {"", "abc", "1.5", "1,2,3", "2x"}) {
        SCOPED_TRACE(q);
        EXPECT_THROW(ItemAmountLine("Chopp", q, "5,00", "10,00", kComma), ConversionError);
    }
}

// The spaces in front are 18 minus half the trimmed length, rounded up, and never below zero. 13
// gives 18 - 7 = 11, 34 gives 1, and 35 or more give 0.
TEST(centredName, EighteenLessHalfTheTrimmedLength) {
    struct Case {
        size_t length;
        size_t spacesInFront;
    };
    const std::vector<Case> cases = {
        {0, 18}, {1, 17}, {2, 17}, {12, 12}, {13, 11}, {14, 11}, {34, 1}, {35, 0}, {36, 0}, {40, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string name(c.length, 'N');
        EXPECT_EQ(centredName(name), spaces(c.spacesInFront) + name);
    }
    // measured trimmed, written as stored
    const std::string stored = "  Bar do Ze 123   ";  // 13 characters trimmed
    // The 13 trimmed characters give 11 spaces, but the untrimmed text is written after them.
    EXPECT_EQ(centredName(stored), spaces(11) + stored);
}

}  // namespace
