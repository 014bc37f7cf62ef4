#include "platform/QtCodec.h"

#include <array>
#include <unordered_map>

namespace gustel {

namespace {
// Code points of the bytes 0x80 to 0x9F; the rest are Latin-1.
constexpr std::array<char16_t, 32> kHigh = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t toUnicode(unsigned char b) { return (b >= 0x80 && b <= 0x9F) ? kHigh[b - 0x80] : char16_t(b); }
}  // namespace

QString toQString(const std::string& cp1252) {
    QString out;
    out.reserve(static_cast<qsizetype>(cp1252.size()));
    for (char c : cp1252) out.append(QChar(toUnicode(static_cast<unsigned char>(c))));
    return out;
}

std::string fromQString(const QString& text) {
    static const std::unordered_map<char16_t, char> reverse = [] {
        std::unordered_map<char16_t, char> m;
        for (int b = 0; b < 256; ++b) m[toUnicode(static_cast<unsigned char>(b))] = static_cast<char>(b);
        return m;
    }();
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        // A character beyond the 16-bit range (two UTF-16 units) is one
        // character: one "?".
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += '?';
            ++i;
            continue;
        }
        auto it = reverse.find(ch.unicode());
        out += it != reverse.end() ? it->second : '?';
    }
    return out;
}

}  // namespace gustel
