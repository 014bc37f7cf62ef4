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

// The kitchen tickets of a stream, each from its header line on.
inline std::vector<std::string> splitTickets(const std::string& text) {
    static const std::string header = "*******  Controle Cozinha  ********";
    std::vector<std::string> tickets;
    size_t at = text.find(header);
    while (at != std::string::npos) {
        const size_t next = text.find(header, at + header.size());
        tickets.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return tickets;
}

}  // namespace gustel::test
