#pragma once
// What the core needs of the outside world to send a ticket: the printers,
// and the preview window. Each has one Qt implementation
// and one test double.
#include <optional>
#include <string>
#include <vector>

#include "output/Ticket.h"

namespace gustel {

class Printers {
public:
    virtual ~Printers() = default;
    // Names of the installed printers, in the print system's order.
    virtual std::vector<std::string> names() = 0;
    // Prints the lines as one job on the printer at that position of
    // names(); -1 is the default printer. Throws std::runtime_error when
    // there is no such printer (no default printer) or the job fails; a job
    // that fails after it was opened is aborted first.
    virtual void print(int position, const std::vector<std::string>& lines, const std::string& fontFace,
                       int fontSize) = 0;
    // What keeps the printer at that position (-1: the default printer)
    // from printing, found out without printing (its queue stopped): "" when
    // nothing does, nothing when the print system cannot tell.
    virtual std::optional<std::string> problem(int /*position*/) { return std::nullopt; }
};

class PreviewWindow {
public:
    virtual ~PreviewWindow() = default;
    // Shows the ticket modally; returns when the user has closed it.
    virtual void show(const TicketBuffer& ticket) = 0;
};

}  // namespace gustel
