#pragma once
// Where tickets go, as the settings screen names them at the moment of use,
// saved or not; and where the relay reports how a kitchen sending went. The
// relay never changes the screen's values.
#include <array>
#include <string>

namespace gustel {

// An address of "Informar Porta": the text typed and the label of its box
// as the screen shows it ("Imp 1").
struct Address {
    std::string text;
    std::string label;
};

// What to do when a kitchen destination fails, as the program's own
// settings file holds it (gustel-tablet.ini, keys reserva/... and atraso/...).
struct BackupSettings {
    // The backup destination of printer slot 0..5, as typed: a printer name,
    // a selector's keyword, or an address (a path, tcp://, escpos:...);
    // empty for none.
    std::array<std::string, 6> backups;
    int seconds = 20;      // how long a destination may fail before its tickets go to the backup
    int lateMinutes = 10;  // a ticket sent this late after its order was read is marked; 0 = never
};

class Destinations {
public:
    virtual ~Destinations() = default;
    // The destination of printer slot 1..5's sending: its first one, or
    // (sending 2) the second sending of slot 5.
    virtual std::string kitchenDestination(int slot, int sending) const = 0;
    // The destination of bill checks.
    virtual std::string billDestination() const = 0;
    // The address "Informar Porta" writes a kitchen sending of slot 1..5 to.
    virtual Address addressFor(int slot, int sending) const = 0;
    // The address "Informar Porta" writes bill checks to.
    virtual Address billAddress() const = 0;
    // The feed-line count after a kitchen ticket, as typed.
    virtual std::string feedLines() const = 0;
    // The backup destinations and the fail-over and late limits in use now.
    virtual BackupSettings backupSettings() const { return {}; }
};

// A kitchen sending to this destination failed and was swallowed, or
// succeeded: the main window shows the latest failure in its status line
// until the next successful sending to that destination.
class SendingReports {
public:
    virtual ~SendingReports() = default;
    virtual void sendingFailed(const std::string& destination, const std::string& error) = 0;
    virtual void sendingSucceeded(const std::string& destination) = 0;
    // A sending went out with a note the operator should see (a printer's
    // paper near its end).
    virtual void sendingNoted(const std::string& /*destination*/, const std::string& /*note*/) {}
};

}  // namespace gustel
