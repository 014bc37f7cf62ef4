// The data layer without a server: column values read as text, integer and
// number, and the quoting of texts in statements. Reading real columns from
// the server is in tests/integration/data_test.cpp.
#include "data/Field.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "data/Firebird.h"

using namespace gustel;
using namespace gustel::db;

namespace {

// Fixed settings with a point as the decimal separator instead of the default comma. Under them a
// text with a comma no longer parses as a number, and numbers print with a point.
RegionalSettings withPoint() {
    RegionalSettings r = RegionalSettings::fixed();
    r.decimalSeparator = '.';
    return r;
}

// Fixed settings with other date and time formats. A timestamp joins the two with a space, as in
// 2024-12-25 23h05.
RegionalSettings isoDates() {
    RegionalSettings r = RegionalSettings::fixed();
    r.shortDateFormat = "%Y-%m-%d";
    r.longTimeFormat = "%Hh%M";
    return r;
}

// Column values as the access layer fills them, all of the column "V".
Field value(Field::Kind kind, const RegionalSettings& regional) {
    Field f;
    f.kind = kind;
    f.name = "V";
    f.regional = regional;
    // Only the Null kind is marked null, so every other helper builds a non-null value whose
    // payload the caller fills in next.
    f.null_ = kind == Field::Kind::Null;
    return f;
}

Field textValue(const std::string& stored, const RegionalSettings& r = RegionalSettings::fixed()) {
    Field f = value(Field::Kind::Text, r);
    f.text = stored;
    return f;
}

// integer * 10^scale, as SMALLINT, INTEGER, BIGINT and NUMERIC columns come.
Field scaled(int64_t integer, int scale, const RegionalSettings& r = RegionalSettings::fixed()) {
    Field f = value(Field::Kind::Integer, r);
    f.integer = integer;
    // A negative scale places a decimal point, so 1250 with scale -2 is 12.50. A positive scale
    // multiplies, so 12 with scale 2 is 1200.
    f.scale = scale;
    return f;
}

Field doubleValue(double number, const RegionalSettings& r = RegionalSettings::fixed()) {
    Field f = value(Field::Kind::Double, r);
    // asString keeps 15 significant digits, so 0.1 + 0.2 prints as 0,3 while asFloat returns the
    // unrounded sum; 1e20 prints in exponent form as 1E20.
    f.number = number;
    return f;
}

Field dateValue(int y, int m, int d, const RegionalSettings& r = RegionalSettings::fixed()) {
    Field f = value(Field::Kind::Date, r);
    f.year = y, f.month = m, f.day = d;
    return f;
}

Field timeValue(int h, int mi, int s, const RegionalSettings& r = RegionalSettings::fixed()) {
    Field f = value(Field::Kind::Time, r);
    f.hour = h, f.minute = mi, f.second = s;
    return f;
}

Field timestampValue(int y, int m, int d, int h, int mi, int s,
                     const RegionalSettings& r = RegionalSettings::fixed()) {
    Field f = value(Field::Kind::Timestamp, r);
    f.year = y, f.month = m, f.day = d;
    f.hour = h, f.minute = mi, f.second = s;
    return f;
}

Field nullValue() { return value(Field::Kind::Null, RegionalSettings::fixed()); }

// Infinity prints as INF and has no integer reading, while asFloat returns it unchanged.
constexpr double kInf = std::numeric_limits<double>::infinity();
// The most negative int64 checks that asString prints all nineteen digits and that asInteger
// rejects a value outside 32 bits.
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

// The test below puts every case through all three readers, so a conversion that must fail is
// written as an empty optional.
struct Case {
    const char* what;
    Field field;
    std::string text;                // asString
    std::optional<int32_t> integer;  // asInteger; none: DatabaseError
    std::optional<double> number;    // asFloat; none: DatabaseError
};

// Under the fixed settings the decimal separator is a comma, dates are day/month/year and times
// are hours:minutes:seconds. Integers parse from text only as plain whole numbers within 32 bits.
// Scaled values print with trailing zeros dropped, so 12.50 shows as 12,5, and round half away
// from zero: 12.50 gives 13, -0.05 gives 0, -0.50 gives -1. 2147483647.5 rounds to 2147483648,
// past the int32 maximum, so asInteger fails there while asFloat still returns the value.
const Case kCases[] = {
    // Text columns: as stored; numbers read from them.
    {"whole number", textValue("12"), "12", 12, 12.0},
    {"blanks around", textValue(" 12 "), " 12 ", 12, 12.0},
    {"minus", textValue("-3"), "-3", -3, -3.0},
    {"plus", textValue("+7"), "+7", 7, 7.0},
    {"regional decimal", textValue("1,5"), "1,5", std::nullopt, 1.5},
    {"decimal point", textValue("1.5"), "1.5", std::nullopt, 1.5},
    {"point regional, point", textValue("1.5", withPoint()), "1.5", std::nullopt, 1.5},
    {"point regional, comma", textValue("1,5", withPoint()), "1,5", std::nullopt, std::nullopt},
    {"exponent", textValue("1E3"), "1E3", std::nullopt, 1000.0},
    {"largest integer", textValue("2147483647"), "2147483647", 2147483647, 2147483647.0},
    {"smallest integer", textValue("-2147483648"), "-2147483648", std::numeric_limits<int32_t>::min(),
     -2147483648.0},
    {"beyond 32 bits", textValue("2147483648"), "2147483648", std::nullopt, 2147483648.0},
    {"beyond a double", textValue("1E999"), "1E999", std::nullopt, std::nullopt},
    {"letters", textValue("x"), "x", std::nullopt, std::nullopt},
    {"empty", textValue(""), "", std::nullopt, std::nullopt},
    {"digits then letters", textValue("12abc"), "12abc", std::nullopt, std::nullopt},
    {"sign alone", textValue("-"), "-", std::nullopt, std::nullopt},
    {"high bytes", textValue("\xC1gua"), "\xC1gua", std::nullopt, std::nullopt},

    // Integer columns with a scale: exact decimals, rounded half away from
    // zero into an integer.
    {"integer", scaled(42, 0), "42", 42, 42.0},
    {"negative integer", scaled(-7, 0), "-7", -7, -7.0},
    {"zero", scaled(0, 0), "0", 0, 0.0},
    {"numeric(15,2) 12.50", scaled(1250, -2), "12,5", 13, 12.5},
    {"numeric(15,2) -12.50", scaled(-1250, -2), "-12,5", -13, -12.5},
    {"numeric(15,2) 12.49", scaled(1249, -2), "12,49", 12, 12.49},
    {"numeric(15,2) 1.00", scaled(100, -2), "1", 1, 1.0},
    {"numeric(15,2) 0.05", scaled(5, -2), "0,05", 0, 0.05},
    {"numeric(15,2) -0.05", scaled(-5, -2), "-0,05", 0, -0.05},
    {"numeric(15,2) -0.50", scaled(-50, -2), "-0,5", -1, -0.5},
    {"numeric(15,2) 0.00", scaled(0, -2), "0", 0, 0.0},
    {"numeric(4,3) -1.005", scaled(-1005, -3), "-1,005", -1, -1.005},
    {"point regional", scaled(1250, -2, withPoint()), "12.5", 13, 12.5},
    {"largest after rounding", scaled(214748364749, -2), "2147483647,49", 2147483647, 2147483647.49},
    {"rounds beyond 32 bits", scaled(214748364750, -2), "2147483647,5", std::nullopt, 2147483647.5},
    {"smallest after rounding", scaled(-214748364849, -2), "-2147483648,49",
     std::numeric_limits<int32_t>::min(), -2147483648.49},
    {"rounds below 32 bits", scaled(-214748364850, -2), "-2147483648,5", std::nullopt, -2147483648.5},
    {"bigint beyond 32 bits", scaled(9000000000, 0), "9000000000", std::nullopt, 9000000000.0},
    {"smallest bigint", scaled(kInt64Min, 0), "-9223372036854775808", std::nullopt, -9223372036854775808.0},
    {"positive scale", scaled(12, 2), "1200", 1200, 1200.0},
    {"positive scale, zero", scaled(0, 2), "0", 0, 0.0},
    {"scale below -18", scaled(25, -19), "0,0000000000000000025", 0, 25e-19},

    // Double columns: general format, 15 significant digits.
    {"double", doubleValue(1.5), "1,5", 2, 1.5},
    {"float", doubleValue(0.25), "0,25", 0, 0.25},
    {"negative half", doubleValue(-2.5), "-2,5", -3, -2.5},
    {"whole double", doubleValue(2.0), "2", 2, 2.0},
    {"fifteen digits", doubleValue(0.1 + 0.2), "0,3", 0, 0.1 + 0.2},
    {"point regional", doubleValue(1.5, withPoint()), "1.5", 2, 1.5},
    {"largest after rounding", doubleValue(2147483647.4), "2147483647,4", 2147483647, 2147483647.4},
    {"rounds beyond 32 bits", doubleValue(2147483647.5), "2147483647,5", std::nullopt, 2147483647.5},
    {"rounds below 32 bits", doubleValue(-2147483648.5), "-2147483648,5", std::nullopt, -2147483648.5},
    {"very large", doubleValue(1e20), "1E20", std::nullopt, 1e20},
    {"infinite", doubleValue(kInf), "INF", std::nullopt, kInf},

    // Dates and times: the regional formats; no number.
    {"date", dateValue(2024, 3, 5), "05/03/2024", std::nullopt, std::nullopt},
    {"time", timeValue(13, 45, 10), "13:45:10", std::nullopt, std::nullopt},
    {"timestamp", timestampValue(2024, 3, 5, 8, 9, 7), "05/03/2024 08:09:07", std::nullopt, std::nullopt},
    {"date, other format", dateValue(2024, 3, 5, isoDates()), "2024-03-05", std::nullopt, std::nullopt},
    {"time, other format", timeValue(13, 45, 10, isoDates()), "13h45", std::nullopt, std::nullopt},
    {"timestamp, other format", timestampValue(2024, 12, 25, 23, 5, 0, isoDates()), "2024-12-25 23h05",
     std::nullopt, std::nullopt},

    // Null: the empty text, zero.
    {"null", nullValue(), "", 0, 0.0},
};

// The conversion error names the column and shows the value as text.
std::string errorOf(const Field& f, const char* as) {
    // Runs one conversion and returns its DatabaseError message. A conversion that does not throw
    // yields a marker text, so the comparison in the test fails visibly.
    try {
        // Any label other than integer selects asFloat.
        if (std::string(as) == "integer")
            f.asInteger();
        else
            f.asFloat();
    } catch (const DatabaseError& e) {
        return e.what();
    }
    return "(no error)";
}

// The expected message quotes the case's asString text, so a failed conversion must show the value
// as asString prints it, along with the column name.
TEST(Field, ReadsAsTextIntegerAndNumber) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.field.asString(), c.text);
        if (c.integer) {
            EXPECT_EQ(c.field.asInteger(), *c.integer);
        } else {
            EXPECT_EQ(errorOf(c.field, "integer"),
                      "Field 'V': '" + c.text + "' is not a valid integer value");
        }
        if (c.number) {
            EXPECT_DOUBLE_EQ(c.field.asFloat(), *c.number);
        } else {
            EXPECT_EQ(errorOf(c.field, "floating point"),
                      "Field 'V': '" + c.text + "' is not a valid floating point value");
        }
    }
}

// A default-constructed Field reads as null: empty text and zero from both numeric readers,
// without throwing.
TEST(Field, ANewValueIsNull) {
    const Field f;
    EXPECT_TRUE(f.isNull());
    EXPECT_EQ(f.asString(), "");
    EXPECT_EQ(f.asInteger(), 0);
    EXPECT_EQ(f.asFloat(), 0.0);
}

// q wraps its argument in single quotes and doubles each inner quote, so two quotes become six
// characters. Bytes above 127 pass through unchanged.
TEST(Quoting, QuoteDoublesInnerQuotes) {
    EXPECT_EQ(q(""), "''");
    EXPECT_EQ(q("abc"), "'abc'");
    EXPECT_EQ(q("d'\xC1gua"), "'d''\xC1gua'");
    EXPECT_EQ(q("''"), "''''''");
}

}  // namespace
