#include "output/RtfWriter.h"

#include <charconv>

namespace gustel {

namespace {

const char kHex[] = "0123456789abcdef";

// Text of a group: RTF's special characters escaped, bytes outside printable
// ASCII as hexadecimal escapes of the declared code page.
void appendEscaped(std::string& out, const std::string& text) {
    for (unsigned char c : text) {
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') {
            out += "\\tab ";
        } else if (c < 0x20 || c >= 0x7F) {
            out += "\\'";
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else {
            out += static_cast<char>(c);
        }
    }
}

std::string number(long long n) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, r.ptr);
}

}  // namespace

std::string rtfDocument(const std::vector<std::string>& lines, const std::string& fontFace, int fontSize) {
    std::string face;
    // A semicolon ends a font table entry: it cannot be part of a face name.
    for (char c : fontFace)
        if (c != ';') face += c;
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fmodern\\fcharset0 ";
    appendEscaped(out, face);
    out += ";}}\r\n";
    // Font size in half points (doubled in 64 bits: any whole number of the
    // font file fits).
    out += "\\viewkind4\\uc1\\pard\\f0\\fs" + number(2LL * fontSize) + " ";
    for (const auto& line : lines) {
        appendEscaped(out, line);
        out += "\\par\r\n";
    }
    out += "}\r\n";
    return out;
}

std::string rtfDocument(const TicketBuffer& ticket) {
    return rtfDocument(ticket.lines, ticket.fontFace, ticket.fontSize);
}

}  // namespace gustel
