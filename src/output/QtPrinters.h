#pragma once
// The printers through Qt's print support: the print system's printer list,
// and a print job that draws the ticket's lines one below the other.
#include <QFont>
#include <string>
#include <vector>

#include "output/Devices.h"

namespace gustel {

class QtPrinters : public Printers {
public:
    std::vector<std::string> names() override;
    void print(int position, const std::vector<std::string>& lines, const std::string& fontFace,
               int fontSize) override;
    // A queue the print system reports stopped: "fila parada".
    std::optional<std::string> problem(int position) override;
};

// The ticket font: the face asked for (Windows-1252 bytes) in points, falling
// back to the system's fixed-pitch family where that face is not installed.
// A size below 1 point is taken as 7.
QFont ticketFont(const std::string& fontFace, int fontSize);

}  // namespace gustel
