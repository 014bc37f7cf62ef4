#pragma once
// The ticket buffer (impcupom): the lines of the kitchen ticket or bill check
// being composed, and the font they print in.
#include <string>
#include <vector>

namespace gustel {

struct TicketBuffer {
    std::vector<std::string> lines;
    std::string fontFace = "Lucida Console";
    int fontSize = 7;

    void clear() { lines.clear(); }
    // Adds a line. A text holding line breaks (CR LF, CR or LF, as a complement
    // typed on a tablet may) becomes one line per piece, as the lines of a
    // text control would, so no line of the ticket carries a break inside it.
    // A NUL byte prints as a blank.
    void add(const std::string& text) {
        std::string line = text;
        for (char& c : line)
            if (c == '\0') c = ' ';
        size_t start = 0;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] != '\r' && line[i] != '\n') continue;
            lines.push_back(line.substr(start, i - start));
            if (line[i] == '\r' && i + 1 < line.size() && line[i + 1] == '\n') ++i;
            start = i + 1;
        }
        lines.push_back(line.substr(start));
    }
    // All lines, each followed by a line break.
    std::string text() const {
        std::string t;
        for (const auto& l : lines) t += l + "\n";
        return t;
    }
};

}  // namespace gustel
