#include "platform/Numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "platform/Text.h"

namespace gustel {

namespace {

// Every finite double written in fixed notation with this many decimals is
// exact: the smallest subnormal has 1074 decimals.
constexpr int kExactDecimals = 1080;

// The placeholders of a number pattern.
struct PatternShape {
    int minIntDigits = 0;  // "0" placeholders from the first "0" up to the "."
    int minDecimals = 0;   // decimals up to the last "0" after the "."
    int maxDecimals = 0;   // placeholders after the "."
};

PatternShape shapeOf(const std::string& pattern) {
    PatternShape s;
    bool afterDot = false;
    bool seenZero = false;
    int placesAfter = 0;
    for (char c : pattern) {
        if (c == '.') {
            if (afterDot) break;  // a second "." ends the pattern
            afterDot = true;
        } else if (c == '0' || c == '#') {
            if (afterDot) {
                ++placesAfter;
                if (c == '0') s.minDecimals = placesAfter;
            } else {
                if (c == '0') seenZero = true;
                if (seenZero) ++s.minIntDigits;
            }
        }
        // other characters carry nothing
    }
    s.maxDecimals = placesAfter;
    return s;
}

// Adds one to the decimal digit string, carrying to the left; returns true
// when a new leading digit is needed.
bool incrementDigits(std::string& digits) {
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] == '9') {
            digits[i] = '0';
        } else {
            ++digits[i];
            return false;
        }
    }
    return true;
}

std::string nonFinite(double value) {
    if (std::isnan(value)) return "NAN";
    return value < 0 ? "-INF" : "INF";
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string formatPattern(const std::string& pattern, double value, const RegionalSettings& r) {
    if (!std::isfinite(value)) return nonFinite(value);
    if (pattern.empty()) return formatGeneral(value, r);
    const PatternShape shape = shapeOf(pattern);

    const size_t keep = static_cast<size_t>(shape.maxDecimals);

    // The exact decimal expansion of the stored double, without sign. A
    // double f * 2^e (0.5 <= f < 1, 53 bits) has at most 53 - e decimals.
    int binaryExponent = 0;
    std::frexp(value, &binaryExponent);
    int decimals = std::min(std::max(53 - binaryExponent, 0), kExactDecimals);
    decimals = std::max(decimals, static_cast<int>(std::min<size_t>(keep, kExactDecimals)) + 1);
    static thread_local std::array<char, 310 + 2 + kExactDecimals + 2> buf;
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(value), std::chars_format::fixed,
                             decimals);
    std::string exact(buf.data(), res.ptr);
    const size_t dot = exact.find('.');
    std::string intDigits = exact.substr(0, dot);
    std::string frac = dot == std::string::npos ? std::string() : exact.substr(dot + 1);

    // Round half away from zero to maxDecimals: the expansion is exact, so a
    // next digit of 5 or more means at least half a unit.
    bool roundUp = frac.size() > keep && frac[keep] >= '5';
    frac.resize(keep, '0');
    if (roundUp) {
        std::string all = intDigits + frac;
        if (incrementDigits(all)) all.insert(all.begin(), '1');
        intDigits = all.substr(0, all.size() - keep);
        frac = all.substr(all.size() - keep);
    }

    // Decimals: "0" placeholders always give a digit, "#" only up to the last
    // non-zero one.
    size_t fracLen = frac.size();
    while (fracLen > static_cast<size_t>(shape.minDecimals) && frac[fracLen - 1] == '0') --fracLen;
    frac.resize(fracLen);

    // Integer part: no leading zeros beyond those the pattern asks for.
    size_t firstNonZero = intDigits.find_first_not_of('0');
    intDigits = firstNonZero == std::string::npos ? std::string() : intDigits.substr(firstNonZero);
    if (intDigits.size() < static_cast<size_t>(shape.minIntDigits))
        intDigits.insert(0, static_cast<size_t>(shape.minIntDigits) - intDigits.size(), '0');

    // A value that rounds to zero is written without a minus sign.
    const bool isZero = intDigits.find_first_not_of('0') == std::string::npos &&
                        frac.find_first_not_of('0') == std::string::npos;
    std::string out;
    if (value < 0 && !isZero) out += '-';
    out += intDigits;
    if (!frac.empty()) {
        out += r.decimalSeparator;
        out += frac;
    }
    return out;
}

std::string formatGeneral(double value, const RegionalSettings& r) {
    if (!std::isfinite(value)) return nonFinite(value);
    if (value == 0) return "0";

    // 15 significant digits, correctly rounded: d.dddddddddddddde±x
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
    std::string sci(buf, res.ptr);
    const size_t e = sci.find('e');
    std::string digits = sci.substr(0, 1) + sci.substr(2, e - 2);
    int exponent = 0;
    const char* expBegin = sci.data() + e + 1;
    if (*expBegin == '+') ++expBegin;
    std::from_chars(expBegin, sci.data() + sci.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string out = value < 0 ? "-" : "";
    const int n = static_cast<int>(digits.size());
    if (exponent >= 15 || exponent < -5) {
        // Very large or very small magnitudes: d,dddE±x
        out += digits[0];
        if (n > 1) {
            out += r.decimalSeparator;
            out += digits.substr(1);
        }
        out += 'E';
        if (exponent < 0) out += '-';
        out += std::to_string(std::abs(exponent));
    } else if (exponent < 0) {
        out += '0';
        out += r.decimalSeparator;
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += digits;
    } else if (n <= exponent + 1) {
        out += digits;
        out.append(static_cast<size_t>(exponent + 1 - n), '0');
    } else {
        out += digits.substr(0, static_cast<size_t>(exponent + 1));
        out += r.decimalSeparator;
        out += digits.substr(static_cast<size_t>(exponent + 1));
    }
    return out;
}

std::optional<double> readNumber(const std::string& text, const RegionalSettings& r) {
    size_t i = 0, end = text.size();
    while (i < end && text[i] == ' ') ++i;
    while (end > i && text[end - 1] == ' ') --end;

    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

    std::string intDigits, fracDigits;
    while (i < end && isDigit(text[i])) intDigits += text[i++];
    if (i < end && text[i] == r.decimalSeparator) {
        ++i;
        while (i < end && isDigit(text[i])) fracDigits += text[i++];
    }
    if (intDigits.empty() && fracDigits.empty()) return std::nullopt;

    std::string expPart;
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < end && (text[i] == '+' || text[i] == '-')) {
            if (text[i] == '-') expPart += '-';
            ++i;
        }
        size_t startDigits = i;
        while (i < end && isDigit(text[i])) expPart += text[i++];
        if (i == startDigits) return std::nullopt;
    }
    if (i != end) return std::nullopt;

    std::string normal =
        (intDigits.empty() ? "0" : intDigits) + "." + (fracDigits.empty() ? "0" : fracDigits);
    if (!expPart.empty()) normal += "e" + expPart;
    double v = 0;
    auto res = std::from_chars(normal.data(), normal.data() + normal.size(), v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Too small to hold gives zero; too large is not a number the
        // program can use.
        std::string all = intDigits + fracDigits;
        const size_t firstNonZero = all.find_first_not_of('0');
        bool overflow = false;
        if (firstNonZero != std::string::npos) {
            // Decimal order of magnitude of the leading digit.
            long long order =
                static_cast<long long>(intDigits.size()) - static_cast<long long>(firstNonZero) - 1;
            long long exp10 = 0;
            auto er = std::from_chars(expPart.data(), expPart.data() + expPart.size(), exp10);
            if (expPart.empty())
                exp10 = 0;
            else if (er.ec != std::errc())
                exp10 = expPart[0] == '-' ? -1000000 : 1000000;
            overflow = order + exp10 > 0;
        }
        if (overflow) return std::nullopt;
        v = 0;
    } else if (res.ec != std::errc() || res.ptr != normal.data() + normal.size()) {
        return std::nullopt;
    }
    return negative ? -v : v;
}

std::optional<int32_t> readInteger(const std::string& text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == text.size()) return std::nullopt;
    for (size_t k = i; k < text.size(); ++k)
        if (!isDigit(text[k])) return std::nullopt;
    // from_chars takes a minus but no plus sign.
    const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
    int32_t v = 0;
    auto res = std::from_chars(begin, text.data() + text.size(), v);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

std::string FormatDecimalDot(double value) {
    if (!std::isfinite(value)) throw ConversionError("Invalid number for a statement: " + nonFinite(value));
    const std::string s = formatPattern("0.000", value, RegionalSettings::fixed());
    const size_t n = s.size();
    return s.substr(0, n - 4) + "." + s.substr(n - 3);
}

}  // namespace gustel
