#pragma once
// The ticket buffer (impcupom): the lines of the kitchen ticket or bill check
// being composed, and the font they print in.
#include <cstddef>
#include <string>
#include <vector>

namespace gustel {

struct TicketBuffer {
    std::vector<std::string> lines;
    // Positions in lines of the item lines (a kitchen ticket's product
    // names), in ascending order: the lines an ESC/POS printer may print in
    // double height. Nothing else treats them apart.
    std::vector<size_t> itemLines;
    std::string fontFace = "Lucida Console";
    int fontSize = 7;

    void clear() {
        lines.clear();
        itemLines.clear();
    }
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
    // Adds a line as add() does and marks the lines it becomes as item lines.
    void addItemLine(const std::string& line) {
        const size_t first = lines.size();
        add(line);
        for (size_t i = first; i < lines.size(); ++i) itemLines.push_back(i);
    }
    // All lines, each followed by a line break.
    std::string text() const {
        std::string t;
        for (const auto& l : lines) t += l + "\n";
        return t;
    }
};

}  // namespace gustel
