/*
 * Byte helpers in which every byte is one character. Each function returns a new string and leaves
 * its argument unchanged; equalsIgnoreCase compares the foldCase results of both sides, and lineAt
 * gives the empty text for any index outside the list.
 */
#include "platform/Text.h"

namespace gustel::text {

std::string trim(const std::string& s) {
    // Bytes are read as unsigned char so bytes 128 and up are kept; only control bytes and the
    // space are cut, and an all-blank text becomes the empty text.
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return s.substr(b, e - b);
}

std::string upperAscii(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string foldCase(const std::string& s) {
    std::string r = s;
    for (char& ch : r) {
        auto c = static_cast<unsigned char>(ch);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c + 32);
        else if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
            c = static_cast<unsigned char>(c + 32);
        else if (c == 0x8A || c == 0x8C || c == 0x8E)
            c = static_cast<unsigned char>(c + 16);
        else if (c == 0x9F)
            c = 0xFF;
        ch = static_cast<char>(c);
    }
    return r;
}

bool equalsIgnoreCase(const std::string& a, const std::string& b) { return foldCase(a) == foldCase(b); }

std::string left(const std::string& s, int n) {
    // Zero or a negative count gives the empty text, and a count past the end gives the whole text
    // because substr stops at the end.
    if (n <= 0) return {};
    return s.substr(0, static_cast<size_t>(n));
}

std::vector<std::string> splitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string cur;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '\n' || c == '\r') {
            lines.push_back(cur);
            cur.clear();
            // CR LF counts as one line end, so "a\r\nb" gives "a" and "b", while "a\n\nb" keeps an
            // empty middle line.
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

std::string lineAt(const std::vector<std::string>& lines, int n) {
    if (n < 0 || static_cast<size_t>(n) >= lines.size()) return {};
    return lines[static_cast<size_t>(n)];
}

}  // namespace gustel::text
