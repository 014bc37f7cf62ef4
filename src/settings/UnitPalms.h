#pragma once
// The main window TFormPalms: the settings screen, the owner of the relay
// timers, the ticket buffer and the hidden memos, and the tablet connection.
//
// Interface contract (the window's own layout and handlers are declared in
// the class body by its implementation):
//   - constructed by the program entry after TLogon; the constructor runs the
//     creation steps (FormCreate) in order: open the tablet database, empty
//     Edit29..Edit33, hooks.networkCheck(), the side-table check,
//     hooks.establishmentName(), the application title "Interface Gustel
//     Tablet", Label33, fill the selectors and load ImpPalm.INI. A tablet
//     database that cannot be opened shows the client's error through
//     hooks.showError and skips the remaining steps.
//   - showEvent runs the show step (the policy flags).
//   - Timer3 (2000 ms, armed at creation) arms Timer2 (5000 ms); Timer2Timer
//     disarms Timer2, runs hooks.relayCycle(env) and arms Timer2 again; an
//     exception shows through hooks.showError and leaves Timer2 disarmed.
//   - implements ScreenValues for the relay.
//   - constructor: TFormPalms(db::Connection& mainDb, Printers& printers,
//       PreviewWindow& preview, Clock& clock, RegionalSettings regional,
//       PalmsHooks hooks, QWidget* parent = nullptr); it owns the tablet
//       connection LogonP (database text paths::tabletDatabaseText()) and the
//       MainWindowState, and builds the RelayEnv handed to hooks.relayCycle.
//   - bool startupCompleted() const: false when the tablet database could
//     not be opened (steps after it skipped).
// Qt implementations: output/QtPrinters.h (QtPrinters), output/UnitVisao.h
// (TFormVisao and QtPreviewWindow), platform/QtGeneralError.h.
#include <functional>
#include <string>

#include "data/Firebird.h"
#include "relay/RelayEnv.h"

namespace gustel {

struct PalmsHooks {
    std::function<void()> networkCheck;              // second network check
    std::function<std::string()> establishmentName;  // "" when asking fails
    std::function<void(RelayEnv&)> relayCycle;       // one relay cycle
    std::function<void(const std::string&)> showError;  // general error handler
};

}  // namespace gustel
