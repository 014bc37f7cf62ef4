#pragma once
// A kitchen destination that fails hands its printer slot's tickets to the
// slot's backup destination, and printers are watched while idle.
//
// A kitchen sending that fails marks its destination down. While it is
// down its tickets are not sent to it: at the start of every cycle it is
// checked once without printing (a status query, a connection, whether
// its folder can be written); found able again it is up, and its tickets
// go to it. A destination that cannot be checked without printing (a
// kitchen monitor row, a printer the print system says nothing of) is
// checked by its oldest waiting ticket, as before. A destination whose
// sending failed and that its check finds able again is up once a ticket
// goes out there (or after a while of checks without a ticket): a check that
// passes while sendings still fail does not restart its time down. Once a destination has
// been down for BackupSettings::seconds and its slot has a backup, every
// waiting and every new ticket of the slot goes to the backup, oldest
// first, marked "*** IMPRESSORA RESERVA ***"; a backup that fails too
// leaves them waiting. Every destination in use (the slots' and the
// backups') that can be checked without printing is checked while idle, at
// most 30 s apart; one found down is logged and reported before any ticket
// fails, and counts as down.
#include <chrono>
#include <ctime>
#include <map>
#include <optional>
#include <string>

#include "output/Ticket.h"
#include "relay/Destinations.h"
#include "relay/Outputs.h"
#include "relay/Sendings.h"

namespace gustel {

// A destination is checked while idle at the first cycle this long after
// its last check: with the cycle's 5 s, at most 30 s apart.
inline constexpr std::chrono::seconds kIdleCheckInterval{25};

// The note of a ticket sent to the backup.
inline constexpr const char* kBackupNote = "impressora reserva";

using SteadyTime = std::chrono::steady_clock::time_point;

struct DestinationDown {
    SteadyTime since;          // by this program's steady clock
    std::string error;         // what its last check or sending said
    std::string label;         // "Impressora 1 (escpos://10.0.0.5:9100)"
    bool foundIdle = false;    // found down by a check, no sending failed
    bool tryTicket = false;    // its next ticket is sent to it (and tells)
    bool checkedUp = false;    // a check found it able again after a failed sending
    SteadyTime checkedUpAt{};  // when
    bool failedOver = false;   // its tickets go to the backup (logged once)
};

// What the relay knows of its kitchen destinations between cycles.
struct FailOverState {
    // The destinations down, by the name their sendings report.
    std::map<std::string, DestinationDown> down;
    SteadyTime lastIdleCheck{};  // the epoch: the first cycle checks
    // "Tentar agora": at the next cycle's resending, each destination down
    // takes its next waiting ticket instead of only its check.
    bool tryNow = false;
};

// When a waiting ticket's rows were read: by this program's steady clock
// (its age) and as a time of day (the late mark).
struct TicketAge {
    SteadyTime readAt;
    std::tm readMoment{};
};

// The backup sending of a slot's sending, or nothing when the slot has
// none. Slot 5's sendings take reserva/imp5 when it is set, otherwise the
// backup of the slot whose selector each shares (1, and 2 for its second
// sending). A backup text is trimmed; a selector keyword is that
// destination ("Informar Porta": the address box of the slot's sending), a
// text starting with tcp: or escpos: or holding a slash or backslash is an
// address, anything else a printer name.
std::optional<KitchenSending> backupSending(const Destinations& destinations, int slot, int sending);

// How the logs name a destination: "Impressora 1 (escpos://10.0.0.5:9100)",
// "Reserva 2 (HP Cozinha)".
std::string destinationLabel(const KitchenSending& to, bool backup);

// What keeps the destination from taking a ticket, found out without
// printing: "" when nothing, nothing when it cannot be told that way.
std::optional<std::string> destinationProblem(const Outputs& outputs, const KitchenSending& to);

// At the start of a cycle: every destination down is checked once, and,
// when the idle check is due, every destination in use that is not down.
// A destination found down is logged ("Impressora 1 (ADDRESS): sem papel")
// and reported as a failed sending; one found up again is logged once and
// reported as a successful one.
void checkDestinations(const Outputs& outputs, const Destinations& destinations, FailOverState& state);

// Sends a kitchen ticket to its destination, or, while that is down and has
// been for the settings' seconds, to its slot's backup with the backup mark
// (the result then names the backup and notes kBackupNote). A ticket whose
// rows were read the settings' late minutes ago or more (age given) gets
// the late mark first. A destination that is down and not to be tried is
// not sent to: the result is not attempted and carries its error.
SendingResult sendKitchenTicketOrBackup(const Outputs& outputs, const Destinations& destinations,
                                        FailOverState& state, const TicketBuffer& ticket,
                                        const KitchenSending& to, const KitchenBatch& batch,
                                        const std::optional<TicketAge>& age = std::nullopt);

}  // namespace gustel
