#pragma once
// What sending a ticket needs of the outside: the printers, the preview
// window, the main database's kitchen monitor table, where outcomes are
// reported, the clock of the log lines and the regional settings of the
// monitor rows.
#include "data/Firebird.h"
#include "output/Devices.h"
#include "platform/Clock.h"
#include "platform/Regional.h"
#include "relay/Destinations.h"

namespace gustel {

struct Outputs {
    Printers& printers;
    PreviewWindow& preview;
    db::Connection& monitor;  // the main database (cozinha2)
    SendingReports& reports;
    Clock& clock;
    RegionalSettings regional;
};

}  // namespace gustel
