/*
 * Converts between the program's Windows-1252 byte texts and Unicode. The kHigh table covers only
 * the bytes 0x80 to 0x9F, and every other byte equals its code point. The UTF-8 converters go
 * through toCodePoint and fromCodePoint one character at a time.
 */
#include "platform/Codec.h"

#include <array>

namespace gustel::codec {

namespace {
// Code points of the bytes 0x80 to 0x9F; the rest are Latin-1.
constexpr std::array<char32_t, 32> kHigh = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace

char32_t toCodePoint(unsigned char byte) {
    return (byte >= 0x80 && byte <= 0x9F) ? kHigh[byte - 0x80] : byte;
}

char fromCodePoint(char32_t c) {
    // Code points 0x80 to 0x9F are not taken directly: only those listed in kHigh map back, found
    // by linear search, and the rest become '?'.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == c) return static_cast<char>(0x80 + i);
    return '?';
}

std::string utf8ToCp1252(const std::string& in) {
    std::string out;
    size_t i = 0;
    while (i < in.size()) {
        const auto b = static_cast<unsigned char>(in[i]);
        // The lead byte gives the count of continuation bytes and its own payload bits; a stray
        // continuation byte or an invalid lead lands in the last branch.
        int extra = 0;
        char32_t c = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            c = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            c = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            c = b & 0x07;
        } else {
            out += '?';
            ++i;
            continue;
        }
        // All continuation bytes must lie inside the string and start with bits 10. On failure
        // only the lead byte is consumed and replaced by '?', and the scan resumes at the next
        // byte; a lone C3 at the end gives '?'.
        bool ok = i + static_cast<size_t>(extra) < in.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto cb = static_cast<unsigned char>(in[i + static_cast<size_t>(k)]);
            if ((cb & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (cb & 0x3F);
        }
        if (!ok) {
            out += '?';
            ++i;
            continue;
        }
        out += fromCodePoint(c);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

std::string cp1252ToUtf8(const std::string& in) {
    std::string out;
    for (char ch : in) {
        const char32_t c = toCodePoint(static_cast<unsigned char>(ch));
        // Every code point the table yields is below 0x10000, so at most three bytes are needed;
        // 0xE9 gives C3 A9.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace gustel::codec
