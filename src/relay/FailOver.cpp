/*
 * Decides where a kitchen ticket goes when its destination fails, and watches destinations between
 * tickets. checkDestinations runs at the start of a cycle and updates FailOverState::down from
 * checks made without printing. sendKitchenTicketOrBackup then reads and updates the same map for
 * each ticket: it sends to the destination when that is not down or is due to be tried, and
 * otherwise, after the configured seconds, sends to the slot's backup. Both report changes through
 * the outputs' SendingReports and the log, and they share the map keyed by reportedDestination.
 */
#include "relay/FailOver.h"

#include <exception>
#include <set>
#include <vector>

#include "output/PortOutput.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "relay/Keywords.h"
#include "relay/KitchenTicket.h"

namespace gustel {

namespace {

using Steady = std::chrono::steady_clock;

// Selector keywords that name no printer and no address; destinationProblem cannot check these
// without printing.
bool isKeyword(const std::string& trimmed) {
    return trimmed == keywords::kMonitor || trimmed == keywords::kPreview || trimmed == keywords::kNoOutput ||
           trimmed == keywords::kScreen;
}

bool looksLikeAddress(const std::string& text) {
    // Seven characters are enough to hold "escpos:"; the prefixes are compared without regard to
    // case, and a slash or backslash anywhere makes the text a path.
    const std::string start = text::foldCase(text.substr(0, 7));
    return start.rfind("tcp:", 0) == 0 || start.rfind("escpos:", 0) == 0 ||
           text.find_first_of("/\\") != std::string::npos;
}

int printerPosition(Printers& printers, const std::string& name) {
    const std::vector<std::string> names = printers.names();
    for (size_t i = 0; i < names.size(); ++i)
        if (text::equalsIgnoreCase(names[i], name)) return static_cast<int>(i);
    // -1 when no installed printer has the name, compared without regard to case.
    return -1;
}

// The slots' sendings as the screen names them now, then their backups:
// each destination once, by the name its sendings report.
struct InUse {
    KitchenSending to;
    std::string name, label;
};

// The main sendings are added before any backup, so a backup that shares a main destination's
// reported name keeps that destination's "Impressora" label.
std::vector<InUse> destinationsInUse(const Destinations& destinations) {
    std::vector<InUse> out;
    std::set<std::string> seen;
    auto add = [&](const KitchenSending& to, bool backup) {
        std::string name = reportedDestination(to);
        if (!seen.insert(name).second) return;
        out.push_back({to, std::move(name), destinationLabel(to, backup)});
    };
    for (int backup = 0; backup <= 1; ++backup)
        for (int slot = 1; slot <= 5; ++slot)
            for (int sending = 1; sending <= (slot == 5 ? 2 : 1); ++sending) {
                if (!backup)
                    add(kitchenSending(destinations, slot, sending), false);
                else if (auto b = backupSending(destinations, slot, sending))
                    add(*b, true);
            }
    return out;
}

// A failing report must not stop the check or the sending, so its exception is swallowed.
void reportFailed(const Outputs& outputs, const std::string& name, const std::string& error) {
    try {
        outputs.reports.sendingFailed(name, error);
    } catch (...) {
    }
}

void reportBack(const Outputs& outputs, const std::string& name, const DestinationDown& d) {
    logLine(outputs.clock.now(), d.label + ": de volta, pronta");
    try {
        outputs.reports.sendingSucceeded(name);
    } catch (...) {
    }
}

}  // namespace

std::optional<KitchenSending> backupSending(const Destinations& destinations, int slot, int sending) {
    // Slot 0 passes this check and indexes backups[0]; the callers here pass slots 1 to 5.
    if (slot < 0 || slot > 5) return std::nullopt;
    const BackupSettings settings = destinations.backupSettings();
    std::string text = text::trim(settings.backups[static_cast<size_t>(slot)]);
    // For example, slot 5's second sending with reserva/imp5 empty takes slot 2's backup, and its
    // first sending takes slot 1's.
    if (text.empty() && slot == 5) text = text::trim(settings.backups[sending == 2 ? 2 : 1]);
    if (text.empty()) return std::nullopt;
    KitchenSending to = kitchenSending(destinations, slot, sending, text);
    // A typed address becomes an "Informar Porta" sending of its own, labelled "Reserva N", so it
    // does not take the slot's address box.
    if (text != keywords::kAddress && !isKeyword(text) && looksLikeAddress(text)) {
        to.destination = keywords::kAddress;
        to.address = Address{text, "Reserva " + std::to_string(slot)};
    }
    return to;
}

std::string destinationLabel(const KitchenSending& to, bool backup) {
    // An address sending shows its typed text, any other its destination name: slot 2 as a backup
    // to "HP Cozinha" gives "Reserva 2 (HP Cozinha)".
    const std::string shown = to.destination == keywords::kAddress ? to.address.text : to.destination;
    return (backup ? "Reserva " : "Impressora ") + std::to_string(to.slot) + " (" + shown + ")";
}

std::optional<std::string> destinationProblem(const Outputs& outputs, const KitchenSending& to) {
    if (isKeyword(text::trim(to.destination))) return std::nullopt;
    try {
        if (to.destination == keywords::kAddress) return addressProblem(to.address.text);
        // A name that no installed printer has prints on the default printer:
        // nothing to tell of it beforehand.
        const int position = printerPosition(outputs.printers, to.destination);
        if (position < 0) return std::nullopt;
        return outputs.printers.problem(position);
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

void checkDestinations(const Outputs& outputs, const Destinations& destinations, FailOverState& state) {
    const auto now = Steady::now();
    const std::vector<InUse> inUse = destinationsInUse(destinations);
    auto findInUse = [&](const std::string& name) -> const InUse* {
        for (const InUse& u : inUse)
            if (u.name == name) return &u;
        return nullptr;
    };

    // Every destination down, once: one no longer in use is forgotten.
    for (auto it = state.down.begin(); it != state.down.end();) {
        DestinationDown& d = it->second;
        const InUse* use = findInUse(it->first);
        // Neither the slots nor their backups name it any more, so it is forgotten without a
        // report.
        if (!use) {
            it = state.down.erase(it);
            continue;
        }
        const std::optional<std::string> problem = destinationProblem(outputs, use->to);
        if (!problem) {
            // Nothing can be checked without printing, so the next ticket is what checks it.
            d.tryTicket = true;  // its next ticket tells
        } else if (!problem->empty()) {
            d.error = *problem;
            d.tryTicket = false;
            d.checkedUp = false;
        } else if (d.foundIdle || (d.checkedUp && now - d.checkedUpAt >= kIdleCheckInterval)) {
            // Found down by a check and up by one; or up by its checks since
            // with no ticket to say otherwise.
            if (!d.checkedUp) reportBack(outputs, it->first, d);
            it = state.down.erase(it);
            continue;
        } else if (!d.checkedUp) {
            // A sending failed there: its next ticket goes to it, and the
            // time it has been down runs on until one goes out.
            reportBack(outputs, it->first, d);
            d.checkedUp = true;
            d.checkedUpAt = now;
            d.tryTicket = true;
        }
        ++it;
    }

    // lastIdleCheck starts at the epoch, so the first cycle runs the idle check; after that it
    // runs at most once per kIdleCheckInterval.
    if (now - state.lastIdleCheck < kIdleCheckInterval) return;
    state.lastIdleCheck = now;
    for (const InUse& use : inUse) {
        if (state.down.count(use.name)) continue;
        const std::optional<std::string> problem = destinationProblem(outputs, use.to);
        // Only a destination whose check reports a real problem is marked down; one that cannot be
        // checked, or that passes, is left alone.
        if (!problem || problem->empty()) continue;
        DestinationDown d;
        d.since = now;
        d.error = *problem;
        d.label = use.label;
        d.foundIdle = true;
        state.down.emplace(use.name, d);
        logLine(outputs.clock.now(), use.label + ": " + *problem);
        reportFailed(outputs, use.name, *problem);
    }
}

SendingResult sendKitchenTicketOrBackup(const Outputs& outputs, const Destinations& destinations,
                                        FailOverState& state, const TicketBuffer& ticket,
                                        const KitchenSending& to, const KitchenBatch& batch,
                                        const std::optional<TicketAge>& age) {
    const auto now = Steady::now();
    const BackupSettings settings = destinations.backupSettings();
    TicketBuffer sent = ticket;
    // For example, with lateMinutes 10, a ticket whose rows were read 12 minutes ago is marked
    // late; lateMinutes 0 never marks.
    if (age && settings.lateMinutes > 0 && now - age->readAt >= std::chrono::minutes(settings.lateMinutes))
        markLate(sent, age->readMoment);

    const std::string name = reportedDestination(to);
    auto down = state.down.find(name);
    SendingResult result;
    // Sent directly when the destination is not down, or when it is down but due to be tried.
    if (down == state.down.end() || down->second.tryTicket) {
        result = sendKitchenTicket(outputs, sent, to, batch);
        if (result.sent) {
            if (down != state.down.end()) {
                if (!down->second.checkedUp) reportBack(outputs, name, down->second);
                // A ticket that goes out brings the destination back: it is dropped from the map,
                // and reported back only if no check had already done so.
                state.down.erase(down);
            }
            return result;
        }
        if (down == state.down.end()) {
            DestinationDown d;
            d.since = now;
            d.label = destinationLabel(to, false);
            // First failure: its time down starts now, and the backup waits for the configured
            // seconds from here.
            down = state.down.emplace(name, d).first;
        }
        down->second.error = result.error;
        down->second.tryTicket = false;
        // A failed ticket cancels any passing check, so the checks must find it able again; since
        // is kept, and the time down runs on.
        down->second.checkedUp = false;
    } else {
        // Down: the ticket waits behind the destination's check, or goes to
        // the backup.
        result.destination = name;
        result.attempted = false;
        result.error = down->second.error;
    }

    DestinationDown& d = down->second;
    const std::optional<KitchenSending> backup = backupSending(destinations, to.slot, to.sending);
    // Without a backup, or with a backup that is this same destination, the ticket waits.
    if (!backup || reportedDestination(*backup) == name) return result;
    const auto downFor = std::chrono::duration_cast<std::chrono::seconds>(now - d.since);
    // For example, with seconds 20 a destination down for 15 s keeps its tickets; at 20 s they go
    // to the backup.
    if (downFor < std::chrono::seconds(settings.seconds)) return result;
    // The switch to the backup is logged only once per spell down; every later ticket goes
    // straight to the backup.
    if (!d.failedOver) {
        d.failedOver = true;
        logLine(outputs.clock.now(), d.label + " fora h\xE1 " + std::to_string(downFor.count()) + " s (" +
                                         d.error + "): tickets para " + destinationLabel(*backup, true));
    }
    // The backup mark goes on the copy, after any late mark.
    markBackup(sent);
    SendingResult viaBackup = sendKitchenTicket(outputs, sent, *backup, batch);
    if (viaBackup.sent) {
        // The note names the backup and why it was used, for example "impressora reserva (X: sem
        // papel)", followed by the backup's own note if it has one.
        viaBackup.note = std::string(kBackupNote) + " (" + name + ": " + d.error + ")" +
                         (viaBackup.note.empty() ? "" : "; " + viaBackup.note);
        return viaBackup;
    }
    // The backup failed too: the ticket waits for either.
    result.attempted = true;
    result.error = d.error + "; reserva \"" + viaBackup.destination + "\": " + viaBackup.error;
    return result;
}

}  // namespace gustel
