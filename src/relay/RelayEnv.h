#pragma once
// Everything the relay cycle works with: both connections, the screen, the
// output devices, the clock and the regional settings, and the state that
// the main window owns and keeps between cycles (the ticket buffer and the
// hidden memos holding copies of setup.INI and ImpPalm.INI).
#include <ctime>
#include <string>
#include <vector>

#include "data/Firebird.h"
#include "output/Devices.h"
#include "output/Ticket.h"
#include "platform/Clock.h"
#include "platform/Regional.h"
#include "relay/ScreenValues.h"

namespace gustel {

// What the relay tells the main window after each cycle.
struct RelayStatus {
    bool journalReady = false;  // the journal and ticket tables exist in the tablet database
    size_t rowsSetAside = 0;    // tablet rows set aside, waiting for the operator
    size_t ticketsWaiting = 0;  // kitchen tickets waiting to be sent again
    size_t ticketsFailed = 0;   // kitchen tickets that waited too long
    std::time_t lastPurge = 0;  // when old ticket records were last removed

    // What the last cycle that ran to its end did.
    struct Cycle {
        std::tm end{};
        int items = 0;    // tablet rows copied into the main database
        int tickets = 0;  // kitchen tickets sent
        int bills = 0;    // bill checks sent
        long ms = 0;      // time taken
    };
    bool cycleDone = false;  // a cycle ran to its end
    Cycle lastCycle;
    Cycle current;  // the cycle running
};

struct MainWindowState {
    TicketBuffer impcupom;           // the ticket buffer
    std::vector<std::string> memo1;  // copy of setup.INI, read by bill checks
    std::vector<std::string> memo2;  // copy of ImpPalm.INI, as last loaded, saved or read
    RelayStatus relay;
};

struct RelayEnv {
    db::Connection& mainDb;    // Logon
    db::Connection& tabletDb;  // LogonP
    ScreenValues& screen;
    Printers& printers;
    PreviewWindow& preview;
    Clock& clock;
    RegionalSettings regional;
    std::string establishmentName;
    MainWindowState& state;
    // Every relayed row goes through the journal, so that no crash or error
    // loses or doubles it. Off only to measure what the journal costs.
    bool journal = true;
};

}  // namespace gustel
