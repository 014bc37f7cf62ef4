#pragma once
// Reading kitchen tickets as they came out of the program: the tickets of a
// stream, and how often each product code stands on an item line.
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace gustel::test {

// The item lines of kitchen tickets: quantity, blanks, product code, at the
// start of a line. The codes of the fault tests are a capital letter and
// digits, so that no name or complement line reads as one.
inline std::map<std::string, int> itemLineCounts(const std::string& tickets) {
    static const std::regex item("(?:^|\\r\\n)[0-9][0-9,]* +([A-Z][0-9]+)(?=\\r\\n)");
    std::map<std::string, int> counts;
    for (std::sregex_iterator it(tickets.begin(), tickets.end(), item), end; it != end; ++it)
        ++counts[(*it)[1].str()];
    return counts;
}

inline int countOf(const std::map<std::string, int>& counts, const std::string& code) {
    auto it = counts.find(code);
    return it == counts.end() ? 0 : it->second;
}

// The line a ticket that may repeat an earlier sending starts with.
inline const std::string kRepeatLine = "*** POSSIVEL REPETICAO ***\r\n";

// The kitchen tickets of a stream, each from its header line on (from its
// repeat line, when it has one).
inline std::vector<std::string> splitTickets(const std::string& text) {
    static const std::string header = "*******  Controle Cozinha  ********";
    std::vector<size_t> starts;
    for (size_t at = text.find(header); at != std::string::npos; at = text.find(header, at + header.size())) {
        const bool marked = at >= kRepeatLine.size() &&
                            text.compare(at - kRepeatLine.size(), kRepeatLine.size(), kRepeatLine) == 0;
        starts.push_back(marked ? at - kRepeatLine.size() : at);
    }
    std::vector<std::string> tickets;
    for (size_t i = 0; i < starts.size(); ++i)
        tickets.push_back(
            text.substr(starts[i], i + 1 < starts.size() ? starts[i + 1] - starts[i] : std::string::npos));
    return tickets;
}

inline bool markedAsRepeat(const std::string& ticket) { return ticket.rfind(kRepeatLine, 0) == 0; }

}  // namespace gustel::test
