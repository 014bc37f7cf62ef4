#pragma once
// Rich Text Format of a ticket: what the preview window saves as a document.
// Plain C++; the text stays Windows-1252 bytes and is written with code page
// 1252 declared, so any RTF reader shows the accents as they were.
#include <string>
#include <vector>

#include "output/Ticket.h"

namespace gustel {

// One paragraph per line, all in the given font face and size (points).
// "\", "{" and "}" are escaped; bytes above 0x7F and control characters are
// written as \'xx, a tab as \tab.
std::string rtfDocument(const std::vector<std::string>& lines, const std::string& fontFace, int fontSize);
std::string rtfDocument(const TicketBuffer& ticket);

}  // namespace gustel
