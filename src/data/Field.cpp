// Reading a column value as text, integer or double.
#include "data/Field.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>

#include "platform/Numbers.h"
#include "platform/Text.h"

namespace gustel::db {

namespace {

std::string digits(uint64_t v) {
    char buf[24];
    // Twenty-four bytes hold any uint64_t, whose largest value has 20 decimal digits, so the
    // conversion cannot run out of room.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Multiplies out 10^k in int64_t; the result fits only for k up to 18.
int64_t pow10i(int k) {
    int64_t p = 1;
    while (k-- > 0) p *= 10;
    return p;
}

// An exact decimal: integer * 10^scale, trailing zeros of the fraction
// dropped, regional separator.
std::string scaledText(int64_t v, int scale, char separator) {
    bool negative = v < 0;
    // Negating in unsigned arithmetic gives the magnitude even for the lowest int64_t, whose
    // positive value is not representable as int64_t.
    uint64_t mag = negative ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    std::string s = digits(mag);
    if (scale > 0) {
        // A positive scale appends zeros, e.g. 12 with scale 2 gives "1200"; zero stays "0".
        if (mag != 0) s.append(size_t(scale), '0');
    } else if (scale < 0) {
        size_t k = size_t(-scale);
        // Pads with leading zeros so one digit stays before the separator: 5 with scale -3 becomes
        // "0005", then "0" and fraction "005", giving "0,005" for a comma separator.
        if (s.size() <= k) s.insert(0, k + 1 - s.size(), '0');
        std::string frac = s.substr(s.size() - k);
        s.erase(s.size() - k);
        while (!frac.empty() && frac.back() == '0') frac.pop_back();
        if (!frac.empty()) s += separator + frac;
    }
    if (negative && s != "0") s.insert(0, 1, '-');
    return s;
}

[[noreturn]] void conversionError(const Field& f, const std::string& shown, const char* what) {
    throw DatabaseError("Field '" + f.name + "': '" + shown + "' is not a valid " + what + " value");
}

}  // namespace

std::tm Field::asTm() const {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

std::string Field::asString() const {
    switch (kind) {
        case Kind::Null: return {};
        case Kind::Text: return text;
        case Kind::Integer: return scaledText(integer, scale, regional.decimalSeparator);
        case Kind::Double: return formatGeneral(number, regional);
        case Kind::Date: return regional.formatDate(asTm());
        case Kind::Time: return regional.formatTime(asTm());
        case Kind::Timestamp: return regional.formatDate(asTm()) + " " + regional.formatTime(asTm());
    }
    return {};
}

int32_t Field::asInteger() const {
    constexpr auto lo = std::numeric_limits<int32_t>::min();
    constexpr auto hi = std::numeric_limits<int32_t>::max();
    switch (kind) {
        case Kind::Null: return 0;
        case Kind::Text: {
            auto v = readInteger(gustel::text::trim(text));
            if (!v) conversionError(*this, text, "integer");
            return *v;
        }
        case Kind::Integer: {
            // Integers with a positive scale or a scale below -18 are converted through asFloat
            // and std::round instead.
            if (scale > 0 || scale < -18) break;  // through the double below
            int64_t p = pow10i(-scale);
            int64_t q = integer / p, r = integer % p;
            // Rounds half away from zero: the remainder counts when twice its size reaches p; e.g.
            // -125 with scale -1 gives q -12, r -5, and 5 >= 10 - 5, so the result is -13.
            if (r != 0 && (r < 0 ? -r : r) >= p - (r < 0 ? -r : r)) q += integer < 0 ? -1 : 1;
            if (q < lo || q > hi) conversionError(*this, asString(), "integer");
            return int32_t(q);
        }
        case Kind::Double: break;
        default: conversionError(*this, asString(), "integer");
    }
    // Non-finite values and values that round outside int32_t raise a conversion error instead of
    // being cast.
    double d = asFloat();
    if (!std::isfinite(d)) conversionError(*this, asString(), "integer");
    double r = std::round(d);
    if (r < double(lo) || r > double(hi)) conversionError(*this, asString(), "integer");
    return int32_t(r);
}

double Field::asFloat() const {
    switch (kind) {
        case Kind::Null: return 0;
        case Kind::Text: {
            // Text is read with the regional separator first, then again with '.', so "2.5" is
            // accepted even where the separator is a comma.
            if (auto v = readNumber(text, regional)) return *v;
            RegionalSettings point = regional;
            point.decimalSeparator = '.';
            if (auto v = readNumber(text, point)) return *v;
            conversionError(*this, text, "floating point");
        }
        case Kind::Integer:
            if (scale >= 0) return double(integer) * double(pow10i(scale));
            if (scale >= -18) return double(integer) / double(pow10i(-scale));
            // Scales below -18 use pow, since pow10i(19) would overflow int64_t.
            return double(integer) * std::pow(10.0, scale);
        case Kind::Double: return number;
        default: conversionError(*this, asString(), "floating point");
    }
}

}  // namespace gustel::db
