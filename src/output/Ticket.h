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
    void add(const std::string& line) { lines.push_back(line); }
    // All lines, each followed by a line break.
    std::string text() const {
        std::string t;
        for (const auto& l : lines) t += l + "\n";
        return t;
    }
};

}  // namespace gustel
