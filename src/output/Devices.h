#pragma once
// What the core needs of the outside world to send a ticket: the printers,
// and the preview window. Each has one Qt implementation
// and one test double.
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
};

class PreviewWindow {
public:
    virtual ~PreviewWindow() = default;
    // Shows the ticket modally; returns when the user has closed it.
    virtual void show(const TicketBuffer& ticket) = 0;
};

}  // namespace gustel
