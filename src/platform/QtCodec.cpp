/*
 * Converts between Windows-1252 byte strings and QString one character at a time through
 * codec::toCodePoint. toQString turns each byte into one UTF-16 unit; fromQString looks each unit
 * up in a reverse table built from the same byte-to-code-point mapping.
 */
#include "platform/QtCodec.h"

#include <unordered_map>

#include "platform/Codec.h"

namespace gustel {

namespace {
char16_t toUnicode(unsigned char b) { return static_cast<char16_t>(codec::toCodePoint(b)); }
}  // namespace

QString toQString(const std::string& cp1252) {
    QString out;
    out.reserve(static_cast<qsizetype>(cp1252.size()));
    for (char c : cp1252) out.append(QChar(toUnicode(static_cast<unsigned char>(c))));
    return out;
}

std::string fromQString(const QString& text) {
    // The table is built once, on the first call, from all 256 byte values.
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
        // Any unit not in the table, an unpaired surrogate included, becomes "?".
        auto it = reverse.find(ch.unicode());
        out += it != reverse.end() ? it->second : '?';
    }
    return out;
}

}  // namespace gustel
