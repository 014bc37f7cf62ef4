/*
 * Small builders for fixed-width ticket lines, each working byte by byte on Windows-1252 text. The
 * two line builders share a 34-column field for the name or label, then two spaces and the
 * right-hand text.
 */
#include "output/TextHelpers.h"

#include <array>
#include <cmath>

#include "platform/Text.h"

namespace gustel {

std::string FitWidth(const std::string& text, int width) {
    if (width <= 0) return {};
    // Pads with 150 spaces, then cuts: 'abc' at width 5 gives 'abc  ', and at width 2 gives 'ab'.
    return (text + std::string(150, ' ')).substr(0, static_cast<size_t>(width));
}

std::string RepeatText(const std::string& text, int count) {
    std::string out;
    if (count <= 0) return out;
    out.reserve(text.size() * static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) out += text;
    return out;
}

std::string StripAccents(const std::string& text) {
    // Windows-1252, position by position:
    // a-grave..y-diaeresis, A-grave..U-acute, with the capital O going to the
    // digit zero (47th pair).
    static constexpr char kFrom[] =
        "\xE0\xE1\xE2\xE3\xE4\xE5\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF\xF1\xF2\xF3\xF4\xF5\xF6\xF9\xFC\xFA\xFF"
        "\xC0\xC1\xC2\xC3\xC4\xC5\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF\xD1\xD2\xD3\xD4\xD5\xD6\x4F\xD9\xDC"
        "\xDA";
    static constexpr char kTo[] =
        "aaaaaaceeeeiiiinooooouuuy"
        "AAAAAACEEEEIIIINOOOOO0UUU";
    static_assert(sizeof kFrom == 51 && sizeof kTo == 51);
    // Built once: every byte maps to itself, then the first 50 pairs of kFrom and kTo overwrite
    // their entries, leaving out each array's terminating zero.
    static const std::array<char, 256> table = [] {
        std::array<char, 256> t{};
        for (int b = 0; b < 256; ++b) t[static_cast<size_t>(b)] = static_cast<char>(b);
        for (size_t k = 0; k < 50; ++k) t[static_cast<unsigned char>(kFrom[k])] = kTo[k];
        return t;
    }();
    std::string out = text;
    // A lookup per byte keeps the length unchanged.
    for (char& c : out) c = table[static_cast<unsigned char>(c)];
    return out;
}

std::string RightAlignNumber(const std::string& pattern, int width, double value, const RegionalSettings& r) {
    const std::string s = formatPattern(pattern, value, r);
    // Spaces are clamped to 0..19: a 5-character number in width 10 gets 5 spaces, in width 30
    // only 19, and a number wider than the width gets none.
    long spaces = static_cast<long>(width) - static_cast<long>(s.size());
    if (spaces < 0) spaces = 0;
    if (spaces > 19) spaces = 19;
    return std::string(static_cast<size_t>(spaces), ' ') + s;
}

std::string LabelValueLine(const std::string& label, const std::string& value) {
    const std::string l = text::trim(label);
    const std::string v = text::trim(value);
    // The label, padded to 34 by FitWidth, is given to text::left with 34 minus the value's
    // length; two spaces and the value follow.
    return text::left(FitWidth(l, 34), 34 - static_cast<int>(v.size())) + "  " + v;
}

std::string ItemAmountLine(const std::string& name, const std::string& quantity, const std::string& price,
                           const std::string& total, const RegionalSettings& r) {
    const std::string n = text::trim(name);
    const std::string qText = text::trim(quantity);
    const std::optional<double> q = readNumber(qText, r);
    if (!q) throw ConversionError("'" + qText + "' is not a valid number");
    // A whole quantity is written with '0', so 2 prints as 2; any other uses '0.###', up to three
    // decimals.
    const std::string qOut = formatPattern(*q == std::trunc(*q) ? "0" : "0.###", *q, r);
    const std::string amount = qOut + "x" + text::trim(price) + "=" + text::trim(total);
    return text::left(FitWidth(n, 34), 34 - static_cast<int>(amount.size())) + "  " + amount;
}

std::string centredName(const std::string& name) {
    const int length = static_cast<int>(text::trim(name).size());
    // Half the length written with the pattern "0": rounded half away from
    // zero, i.e. up for odd lengths.
    const int half = (length + 1) / 2;
    // A name of length 3 gives half 2 and 16 spaces; from length 35 on the count is 0 or less, and
    // RepeatText adds none.
    return RepeatText(" ", 18 - half) + name;
}

}  // namespace gustel
