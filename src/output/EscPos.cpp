#include "output/EscPos.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace gustel {

namespace {

const std::string kInvalid = "Endere\xE7o inv\xE1lido: ";

// The whole address goes into the message, not only the piece that failed, so the user can find
// what they wrote.
std::runtime_error invalid(const std::string& address, const std::string& why) {
    return std::runtime_error(kInvalid + "\"" + address + "\": " + why);
}

bool startsWithIgnoreCase(const std::string& s, const std::string& prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// A decimal number of digits only, within [low, high].
std::optional<int> readBounded(const std::string& s, int low, int high) {
    // At most five digits keeps from_chars within int before the bounds test, and the all-digits
    // check also rejects "-1" and "+1". For example, "65536" passes both checks but fails a high
    // bound of 65535.
    if (s.empty() || s.size() > 5) return std::nullopt;
    if (!std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < low || v > high) return std::nullopt;
    return v;
}

// HOST:PORT of a network form.
void parseHostPort(const std::string& address, const std::string& hostPort, PrinterAddress& out) {
    if (hostPort.empty()) throw invalid(address, "falta o nome ou endere\xE7o da impressora");
    std::string host;
    std::string rest;
    // For "[::1]:9100", host is "::1" and rest is ":9100"; only hex digits, colons and dots may
    // stand inside the brackets.
    if (hostPort[0] == '[') {
        const size_t close = hostPort.find(']');
        if (close == std::string::npos) throw invalid(address, "falta o \"]\" do endere\xE7o IPv6");
        host = hostPort.substr(1, close - 1);
        rest = hostPort.substr(close + 1);
        if (host.empty() || host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos)
            throw invalid(address, "endere\xE7o IPv6 inv\xE1lido");
    } else {
        // For "printer.local:9100", host is "printer.local" and rest is ":9100". With no colon,
        // rest stays empty and fails the port check below. For "a:b:c", rest is ":b:c", which
        // readBounded rejects.
        const size_t colon = hostPort.find(':');
        host = hostPort.substr(0, colon);
        rest = colon == std::string::npos ? std::string() : hostPort.substr(colon);
        if (host.empty()) throw invalid(address, "falta o nome ou endere\xE7o da impressora");
        for (char c : host) {
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_';
            if (!ok) throw invalid(address, "caractere n\xE3o permitido no nome \"" + host + "\"");
        }
    }
    // Both branches meet here, so "[::1]9100" and "host" alone fail alike.
    if (rest.empty() || rest[0] != ':') throw invalid(address, "falta a porta (HOST:PORTA)");
    const auto port = readBounded(rest.substr(1), 1, 65535);
    if (!port) throw invalid(address, "a porta deve ser um n\xFAmero de 1 a 65535");
    // out is written only after every check has passed.
    out.host = host;
    out.port = static_cast<uint16_t>(*port);
}

// Only the exact texts "0" and "1" are accepted; "true", " 1" or "" throws.
bool readSwitch(const std::string& address, const std::string& name, const std::string& value) {
    if (value == "0") return false;
    if (value == "1") return true;
    throw invalid(address, name + " deve ser 0 ou 1");
}

void parseOptions(const std::string& address, const std::string& query, EscPosOptions& options) {
    // Names already read are kept so a repeated option such as "cut=0&cut=1" throws instead of the
    // last one winning.
    std::vector<std::string> seen;
    bool buzzerGiven = false;
    size_t start = 0;
    while (true) {
        const size_t amp = query.find('&', start);
        const std::string pair =
            query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        const size_t eq = pair.find('=');
        // An empty pair comes from an empty query, "&&" or a trailing "&": "cut=1&" loops once
        // more and throws on "". eq == 0 rejects "=1". An empty value such as "cut=" passes here
        // and fails in its own reader.
        if (pair.empty() || eq == std::string::npos || eq == 0)
            throw invalid(address, "op\xE7\xE3o sem NOME=VALOR: \"" + pair + "\"");
        const std::string name = pair.substr(0, eq);
        const std::string value = pair.substr(eq + 1);
        if (std::find(seen.begin(), seen.end(), name) != seen.end())
            throw invalid(address, "op\xE7\xE3o repetida: " + name);
        seen.push_back(name);
        if (name == "codepage") {
            const auto n = readBounded(value, 0, 255);
            if (!n) throw invalid(address, "codepage deve ser um n\xFAmero de 0 a 255");
            options.codePage = *n;
        } else if (name == "cut") {
            options.cut = readSwitch(address, name, value);
        } else if (name == "double") {
            options.doubleHeight = readSwitch(address, name, value);
        } else if (name == "beep") {
            options.beep = readSwitch(address, name, value);
        } else if (name == "buzzer") {
            if (value == "escb")
                options.buzzer = BuzzerForm::EscB;
            else if (value == "bel")
                options.buzzer = BuzzerForm::Bel;
            else if (value == "pulse")
                options.buzzer = BuzzerForm::Pulse;
            else
                throw invalid(address, "buzzer deve ser escb, bel ou pulse");
            buzzerGiven = true;
        } else {
            throw invalid(address, "op\xE7\xE3o desconhecida: " + name);
        }
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    // This is checked after the loop, so order does not matter: "buzzer=bel&beep=1" passes,
    // "buzzer=bel" alone throws. beep=1 with no buzzer keeps EscB.
    if (buzzerGiven && !options.beep) throw invalid(address, "buzzer s\xF3 vale com beep=1");
}

}  // namespace

std::optional<PrinterAddress> parsePrinterAddress(const std::string& address) {
    PrinterAddress out;
    // Any "tcp:" prefix belongs to this form, so "tcp:host:9100" throws instead of being taken for
    // a path.
    if (startsWithIgnoreCase(address, "tcp:")) {
        if (!startsWithIgnoreCase(address, "tcp://")) throw invalid(address, "escreva tcp://HOST:PORTA");
        const std::string hostPort = address.substr(6);
        if (hostPort.find('?') != std::string::npos)
            throw invalid(address,
                          "tcp:// n\xE3o aceita op\xE7\xF5"
                          "es");
        out.kind = PrinterAddress::Kind::RawTcp;
        parseHostPort(address, hostPort, out);
        return out;
    }
    // Everything else is a path and yields nothing, never an exception.
    if (!startsWithIgnoreCase(address, "escpos:")) return std::nullopt;

    // The options are read before the target is cut at '?'. So "escpos:?cut=0" parses its options
    // and then throws for the empty target.
    std::string target = address.substr(7);
    const size_t question = target.find('?');
    if (question != std::string::npos) {
        parseOptions(address, target.substr(question + 1), out.options);
        target.erase(question);
    }
    if (target.rfind("//", 0) == 0) {
        out.kind = PrinterAddress::Kind::EscPosTcp;
        parseHostPort(address, target.substr(2), out);
    } else {
        if (target.empty())
            throw invalid(address,
                          "falta o dispositivo (escpos:/dev/...) ou a impressora (escpos://HOST:PORTA)");
        out.kind = PrinterAddress::Kind::EscPosDevice;
        out.device = target;
    }
    return out;
}

std::string plainTicketBytes(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

std::string escPosTicketBytes(const std::vector<std::string>& lines, const std::vector<size_t>& itemLines,
                              const EscPosOptions& options) {
    std::string out = "\x1B@";  // initialise
    out += "\x1Bt";             // character code table
    out += static_cast<char>(options.codePage);
    // i is the line's position, matched against itemLines by a linear search for each line.
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        // Only bytes below 32 become blanks; bytes from 128 up stay, for the chosen code page to
        // print.
        for (char& c : line)
            if (static_cast<unsigned char>(c) < 32) c = ' ';
        const bool tall =
            options.doubleHeight && std::find(itemLines.begin(), itemLines.end(), i) != itemLines.end();
        // Double height is turned on and off around each item line so it never spills into the
        // next line. The explicit length 3 keeps the trailing NUL of the off sequence, which a
        // plain C string would drop.
        if (tall) out += std::string("\x1D!\x01", 3);
        out += line;
        if (tall) out += std::string("\x1D!\x00", 3);
        out += "\r\n";
    }
    // Length 4 for the same reason: the final NUL byte is part of the command.
    if (options.cut) out += std::string("\x1DVB\x00", 4);  // feed to the cutter, partial cut
    if (options.beep) {
        switch (options.buzzer) {
            case BuzzerForm::EscB:
                out += std::string(
                    "\x1B"
                    "B\x03\x03",
                    4);
                break;
            case BuzzerForm::Bel: out += '\x07'; break;
            // Length 5 keeps the embedded NUL that a C string would end at.
            case BuzzerForm::Pulse: out += std::string("\x1Bp\x00\x32\xFA", 5); break;
        }
    }
    return out;
}

// n goes out as a single byte, so the caller's value must fit in one byte.
std::string statusQuestion(int n) { return std::string("\x10\x04", 2) + static_cast<char>(n); }

// The tests run in order, so cover open wins over paper out and both win over offline; a status
// matching none stays Ready. paperNearEnd is set whatever the condition is.
PrinterStatus decodePrinterStatus(uint8_t printer, uint8_t offlineCause, uint8_t paper) {
    PrinterStatus s;
    s.paperNearEnd = (paper & 0x0C) != 0;
    if (offlineCause & 0x04)
        s.condition = PrinterStatus::Condition::CoverOpen;
    else if ((paper & 0x60) || (offlineCause & 0x20))
        s.condition = PrinterStatus::Condition::PaperOut;
    else if (printer & 0x08)
        s.condition = PrinterStatus::Condition::Offline;
    return s;
}

std::string conditionText(PrinterStatus::Condition c) {
    switch (c) {
        case PrinterStatus::Condition::Ready: return "";
        case PrinterStatus::Condition::Offline: return "offline";
        case PrinterStatus::Condition::CoverOpen: return "tampa aberta";
        case PrinterStatus::Condition::PaperOut: return "sem papel";
    }
    // Reached only for a value outside the four enumerators.
    return "";
}

}  // namespace gustel
