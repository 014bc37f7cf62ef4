/*
 * Keeps every kitchen ticket and bill check as a row in the tablet database, so tickets can be
 * sent again, reprinted, counted or discarded. kitchenTicketRecord builds a kitchen ticket's row,
 * storing the lines CR LF joined, the item line indices comma-joined and the monitor rows in a
 * field/row-separated text; recordOf and readMonitorRows turn them back into values.
 * resendWaitingTickets runs on each cycle: it checks the destinations, purges old records hourly,
 * fails tickets that waited too long, and resends the rest. Once a ticket for a slot and sending
 * is not sent, that pair is held, so newer tickets do not overtake it. reprintTicket sends a
 * marked copy and records it as a new row linked to its original.
 */
#include "relay/TicketRecords.h"

#include <algorithm>
#include <charconv>
#include <exception>

#include "data/Statements.h"
#include "data/Tables.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "relay/Keywords.h"

namespace gustel {

namespace {

// Fields and rows of the stored monitor text are split on these two bytes by monitorRows and
// readMonitorRows.
constexpr char kFieldSeparator = '\x1F';
constexpr char kRowSeparator = '\x1E';

// Example: {3, 5} becomes "3,5"; an empty list becomes an empty text.
std::string numberList(const std::vector<size_t>& values) {
    std::string out;
    for (size_t v : values) out += (out.empty() ? "" : ",") + std::to_string(v);
    return out;
}

// Empty pieces are kept: "a" followed by a separator gives {"a", ""}, and an empty text gives one
// empty piece.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The rows a kitchen monitor sending writes, kept with the ticket so that it
// can be sent again: waiter, name, quantity and complement of each.
std::string monitorRows(const OrderBatch& rows) {
    std::string out;
    for (const OrderRow& row : rows) {
        char quant[32];
        auto r = std::to_chars(quant, quant + sizeof quant, row.quant);
        // The separator goes between rows only, with none at the end.
        if (!out.empty()) out += kRowSeparator;
        out += row.vend.asString() + kFieldSeparator + row.nomep + kFieldSeparator +
               std::string(quant, r.ptr) + kFieldSeparator + row.texto;
    }
    return out;
}

TicketRecord recordOf(const sql::StoredTicket& s) {
    TicketRecord r;
    r.id = s.id;
    r.moment = s.moment;
    r.kind = s.kind;
    r.table = s.table;
    r.waiter = s.waiter;
    r.slot = s.slot;
    r.sending = s.sending;
    r.destination = s.destination;
    r.state = s.state;
    r.attempts = s.attempts;
    r.error = s.error;
    r.note = s.note;
    r.original = s.original;
    // Each line was written followed by CR LF: the last empty lines (the
    // feed lines) are lines too.
    r.ticket.lines = text::splitLines(s.text);
    r.ticket.itemLines = readNumberList(s.itemLines);
    r.ticket.fontSize = s.fontSize;
    return r;
}

// Throws when no row has this id, so loadTicket and reprintTicket fail with that message.
sql::StoredTicket storedTicket(db::Connection& tablet, int32_t id) {
    auto stored = sql::readTicket(tablet, id);
    if (!stored) throw std::runtime_error("Ticket " + std::to_string(id) + " n\xE3o encontrado");
    return std::move(*stored);
}

}  // namespace

OrderBatch readMonitorRows(const std::string& text) {
    OrderBatch rows;
    if (text.empty()) return rows;
    for (const std::string& line : split(text, kRowSeparator)) {
        const auto f = split(line, kFieldSeparator);
        // A row with fewer than four fields is skipped, not rejected.
        if (f.size() < 4) continue;
        OrderRow row;
        // vend always comes back as a non-null text field, whatever kind it had when it was
        // stored.
        row.vend.kind = db::Field::Kind::Text;
        row.vend.text = f[0];
        row.vend.null_ = false;
        row.nomep = f[1];
        // When the quantity text is not a number, from_chars leaves row.quant at its default.
        std::from_chars(f[2].data(), f[2].data() + f[2].size(), row.quant);
        row.texto = f[3];
        rows.push_back(std::move(row));
    }
    return rows;
}

// Pieces that do not start with a number are dropped, and a number's prefix counts: "3,x,7a" gives
// {3, 7}.
std::vector<size_t> readNumberList(const std::string& text) {
    std::vector<size_t> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        size_t v = 0;
        auto r = std::from_chars(text.data() + start, text.data() + end, v);
        if (r.ec == std::errc()) out.push_back(v);
        start = end + 1;
    }
    return out;
}

// One key per slot and sending: slot 1 sending 1 gives 2, and slot 5 sending 2 gives 11.
int slotKey(int slot, int sending) { return slot * 2 + (sending == 2 ? 1 : 0); }

void ensureTicketRecords(db::Connection& tablet) {
    sql::ensureTicketsTable(tablet);
}

sql::TicketInsert kitchenTicketRecord(const TicketBuffer& ticket, const std::string& table,
                                      const std::string& waiter, const KitchenSending& to,
                                      const KitchenBatch& batch, const SendingResult& result) {
    sql::TicketInsert t;
    t.kind = 'K';
    t.table = table;
    t.waiter = waiter;
    t.slot = to.slot;
    t.sending = to.sending;
    t.destination = result.destination;
    t.text = files::joinCrLf(ticket.lines);
    t.itemLines = numberList(ticket.itemLines);
    t.fontSize = ticket.fontSize;
    t.monitor = monitorRows(batch.rows);
    t.lastItemId = batch.lastItemId;
    // A ticket that did not go out is recorded as waiting ('W'). A ticket held behind older ones
    // gets zero attempts.
    t.state = result.sent ? 'S' : 'W';
    t.attempts = result.attempted ? 1 : 0;
    t.error = result.error;
    t.note = result.note;
    return t;
}

HeldSlots resendWaitingTickets(db::Connection& tablet, const Outputs& outputs,
                               const Destinations& destinations, RelayState& relay) {
    HeldSlots held;
    // The destinations are checked before anything is resent. tryNow then lets every destination
    // that is down try one ticket on this pass.
    checkDestinations(outputs, destinations, relay.failOver);
    if (relay.failOver.tryNow) {
        for (auto& [name, down] : relay.failOver.down) down.tryTicket = true;
        relay.failOver.tryNow = false;
    }
    const std::time_t now = std::time(nullptr);
    // lastPurge starts at 0, so the first pass purges; after that, purging happens at most once
    // per hour of wall-clock time.
    if (now - relay.status.lastPurge >= 3600) {
        db::exec(tablet, sql::purgeTickets(kKeepDays));
        relay.status.lastPurge = now;
    }

    // Waiting ages use the steady clock, so a change to the system clock neither fails tickets
    // early nor keeps them waiting longer.
    const auto steadyNow = std::chrono::steady_clock::now();
    const std::vector<sql::StoredTicket> waiting = sql::readWaitingTickets(tablet);
    // Tickets that are no longer waiting (sent, failed or discarded) stop being tracked.
    std::erase_if(relay.waitingSince, [&](const auto& entry) {
        return std::none_of(waiting.begin(), waiting.end(),
                            [&](const sql::StoredTicket& t) { return t.id == entry.first; });
    });
    for (const sql::StoredTicket& stored : waiting) {
        // Its age: by this program's clock while it runs; a ticket it has not
        // seen wait yet (recorded before a start) by the server's.
        auto since = relay.waitingSince.find(stored.id);
        // A ticket seen for the first time is backdated by its age on the server; a negative age
        // counts as 0.
        if (since == relay.waitingSince.end())
            since = relay.waitingSince
                        .emplace(stored.id, steadyNow - std::chrono::seconds(std::max(0L, stored.ageSeconds)))
                        .first;
        // A ticket that has waited the limit is marked failed without another try.
        if (steadyNow - since->second >= std::chrono::minutes(kWaitLimitMinutes)) {
            db::exec(tablet, sql::failWaitingTicket(stored.id));
            relay.waitingSince.erase(since);
            logLine(outputs.clock.now(), "Ticket de cozinha " + std::to_string(stored.id) + " da mesa " +
                                             stored.table + " falhou: aguardou " +
                                             std::to_string(kWaitLimitMinutes) + " minutos");
            continue;
        }
        const TicketRecord r = recordOf(stored);
        const int key = slotKey(r.slot, r.sending);
        // A held slot and sending keeps its later tickets waiting on this pass.
        if (held.count(key)) continue;
        // When the stored length differs from the text that was read, the record is marked failed
        // rather than sent in part.
        if (stored.textLength != static_cast<int64_t>(stored.text.size())) {
            // Never a part of a ticket for the whole of it.
            db::exec(tablet, sql::ticketAttempt(r.id, false, r.destination, kIncompleteRecord, ""));
            db::exec(tablet, sql::failWaitingTicket(r.id));
            logLine(outputs.clock.now(), "Ticket de cozinha " + std::to_string(r.id) + " da mesa " + r.table +
                                             ": " + kIncompleteRecord);
            continue;
        }
        const OrderBatch rows = readMonitorRows(stored.monitor);
        const KitchenBatch batch{r.table, rows, stored.lastItemId};
        // The resend goes to the screen's current destination for the slot, which may not be the
        // one recorded.
        const SendingResult result = sendKitchenTicketOrBackup(
            outputs, destinations, relay.failOver, r.ticket, kitchenSending(destinations, r.slot, r.sending),
            batch, TicketAge{since->second, r.moment});
        // Not tried (its destination is down): it only waits on.
        if (result.attempted)
            db::exec(tablet,
                     sql::ticketAttempt(r.id, result.sent, result.destination, result.error, result.note));
        // A ticket that was not sent, whether it was tried or not, holds its slot and sending for
        // the rest of this pass.
        if (result.sent) {
            relay.waitingSince.erase(stored.id);
            logLine(outputs.clock.now(), "Ticket de cozinha " + std::to_string(r.id) + " da mesa " + r.table +
                                             " enviado para \"" + result.destination + "\" ap\xF3s espera");
        } else {
            held.insert(key);
        }
    }
    // The caller gets the held keys.
    return held;
}

void recordBillCheck(db::Connection& tablet, const std::string& table, const std::string& destination,
                     const TicketBuffer& ticket) {
    // Bill checks are recorded without a waiter, slot, monitor rows or state.
    sql::TicketInsert t;
    t.kind = 'B';
    t.table = table;
    t.destination = destination;
    t.text = files::joinCrLf(ticket.lines);
    t.fontSize = ticket.fontSize;
    db::exec(tablet, sql::ticketInsert(t));
}

void countTickets(db::Connection& tablet, RelayStatus& status) {
    const sql::TicketCounts counts = sql::readTicketCounts(tablet);
    status.ticketsWaiting = counts.waiting;
    status.ticketsFailed = counts.failed;
}

std::vector<TicketRecord> recentTickets(db::Connection& tablet, int limit) {
    std::vector<TicketRecord> out;
    for (const sql::StoredTicket& s : sql::readRecentTickets(tablet, limit)) out.push_back(recordOf(s));
    return out;
}

TicketRecord loadTicket(db::Connection& tablet, int32_t id) { return recordOf(storedTicket(tablet, id)); }

SendingResult reprintTicket(db::Connection& tablet, const Outputs& outputs, const Destinations& destinations,
                            const std::vector<std::string>& memo1, int32_t id,
                            const std::string& destination) {
    const sql::StoredTicket stored = storedTicket(tablet, id);
    const TicketRecord r = recordOf(stored);
    TicketBuffer reprint;
    reprint.fontSize = r.ticket.fontSize;
    reprint.add(kReprintMarker);
    reprint.add(outputs.regional.formatDate(r.moment) + " - " + outputs.regional.formatTime(r.moment));
    const size_t shift = reprint.lines.size();
    for (const auto& line : r.ticket.lines) reprint.lines.push_back(line);
    for (size_t i : r.ticket.itemLines) reprint.itemLines.push_back(i + shift);

    SendingResult result;
    // A bill reprint goes to the destination given, or else to the current bill destination. Only
    // std::exception is caught here, while the kitchen path never throws.
    if (r.kind == 'B') {
        result.destination = destination.empty() ? destinations.billDestination() : destination;
        try {
            sendBillCheck(outputs, reprint, result.destination, destinations.billAddress(), memo1);
            result.sent = true;
        } catch (const std::exception& e) {
            result.error = e.what();
        }
    } else {
        const OrderBatch rows = readMonitorRows(stored.monitor);
        result =
            sendKitchenTicket(outputs, reprint, kitchenSending(destinations, r.slot, r.sending, destination),
                              KitchenBatch{r.table, rows, stored.lastItemId});
    }

    // Each reprint becomes a new record pointing to its original. It is stored as sent ('S') or
    // failed ('F'), never as waiting, so it is never resent.
    sql::TicketInsert t;
    t.kind = r.kind;
    t.table = r.table;
    t.waiter = r.waiter;
    t.slot = r.slot;
    t.sending = r.sending;
    t.destination = result.destination;
    t.text = files::joinCrLf(reprint.lines);
    t.itemLines = numberList(reprint.itemLines);
    t.fontSize = reprint.fontSize;
    t.monitor = stored.monitor;
    t.lastItemId = stored.lastItemId;
    t.state = result.sent ? 'S' : 'F';
    t.error = result.error;
    t.note = result.note;
    t.original = r.id;
    db::exec(tablet, sql::ticketInsert(t));
    // When a reprint of a waiting or failed ticket goes out, the original is marked sent, so
    // resendWaitingTickets stops trying it.
    if (result.sent && (r.state == 'W' || r.state == 'F')) db::exec(tablet, sql::ticketState(r.id, 'S'));
    logLine(outputs.clock.now(), "Ticket " + std::to_string(r.id) + " da mesa " + r.table +
                                     " reimpresso para \"" + result.destination + "\"" +
                                     (result.sent ? "" : ": " + result.error));
    return result;
}

// A discarded ticket gets state 'D'.
void discardTicket(db::Connection& tablet, int32_t id) { db::exec(tablet, sql::ticketState(id, 'D')); }

}  // namespace gustel
