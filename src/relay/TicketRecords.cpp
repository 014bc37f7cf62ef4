#include "relay/TicketRecords.h"

#include <charconv>
#include <exception>

#include "data/Statements.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "relay/Keywords.h"

namespace gustel {

namespace {

constexpr char kFieldSeparator = '\x1F';
constexpr char kRowSeparator = '\x1E';

std::string numberList(const std::vector<size_t>& values) {
    std::string out;
    for (size_t v : values) out += (out.empty() ? "" : ",") + std::to_string(v);
    return out;
}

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
        if (!out.empty()) out += kRowSeparator;
        out += row.vend.asString() + kFieldSeparator + row.nomep + kFieldSeparator +
               std::string(quant, r.ptr) + kFieldSeparator + row.texto;
    }
    return out;
}

OrderBatch readMonitorRows(const std::string& text) {
    OrderBatch rows;
    if (text.empty()) return rows;
    for (const std::string& line : split(text, kRowSeparator)) {
        const auto f = split(line, kFieldSeparator);
        if (f.size() < 4) continue;
        OrderRow row;
        row.vend.kind = db::Field::Kind::Text;
        row.vend.text = f[0];
        row.vend.null_ = false;
        row.nomep = f[1];
        std::from_chars(f[2].data(), f[2].data() + f[2].size(), row.quant);
        row.texto = f[3];
        rows.push_back(std::move(row));
    }
    return rows;
}

TicketRecord recordOf(const db::Query& q, bool withText) {
    TicketRecord r;
    r.id = q.field("ID").asInteger();
    r.moment = q.field("MOMENT").asTm();
    const std::string kind = q.field("KIND").asString();
    r.kind = kind.empty() ? 'K' : kind[0];
    r.table = q.field("MESA").asString();
    r.waiter = q.field("GARCOM").asString();
    r.slot = q.field("SLOT").asInteger();
    r.sending = q.field("SENDING").asInteger();
    r.destination = q.field("DESTINO").asString();
    const std::string state = q.field("STATE").asString();
    r.state = state.empty() ? 'S' : state[0];
    r.attempts = q.field("ATTEMPTS").asInteger();
    r.error = q.field("ERRO").asString();
    r.note = q.field("NOTA").asString();
    r.original = q.field("ORIGINAL").asInteger();
    if (withText) {
        // Each line was written followed by CR LF: the last empty lines (the
        // feed lines) are lines too.
        r.ticket.lines = text::splitLines(q.field("TEXTO").asString());
        r.ticket.itemLines = readNumberList(q.field("ITEM_LINES").asString());
        r.ticket.fontSize = q.field("FONTE").asInteger();
    }
    return r;
}

bool tableExists(db::Connection& c, const char* name) {
    db::Query probe(c);
    probe.setSql({sql::tableColumns(name)});
    probe.open();
    return !probe.isEmpty();
}

}  // namespace

int slotKey(int slot, int sending) { return slot * 2 + (sending == 2 ? 1 : 0); }

void ensureTicketRecords(RelayEnv& env) {
    if (tableExists(env.tabletDb, sql::kTicketsTable)) return;
    for (const auto& statement : sql::ticketsCreate()) {
        db::Query create(env.tabletDb);
        create.setLineBreakCrLf(true);
        create.setSql(statement);
        create.execSql();
    }
}

sql::TicketInsert kitchenTicketRecord(RelayEnv& env, const std::string& table, const std::string& waiter,
                                      int slot, int sending, const KitchenBatch& batch,
                                      const SendingResult& result) {
    const TicketBuffer& ticket = env.state.impcupom;
    sql::TicketInsert t;
    t.kind = 'K';
    t.table = table;
    t.waiter = waiter;
    t.slot = slot;
    t.sending = sending;
    t.destination = result.destination;
    t.text = files::joinCrLf(ticket.lines);
    t.itemLines = numberList(ticket.itemLines);
    t.fontSize = ticket.fontSize;
    t.monitor = monitorRows(batch.rows);
    t.lastItemId = batch.lastItemId;
    std::vector<size_t> ids;
    for (const OrderRow& row : batch.rows) ids.push_back(static_cast<size_t>(row.id));
    t.tabletRows = numberList(ids);
    t.state = result.sent ? 'S' : 'W';
    t.attempts = result.attempted ? 1 : 0;
    t.error = result.error;
    t.note = result.note;
    return t;
}

HeldSlots resendWaitingTickets(RelayEnv& env) {
    HeldSlots held;
    const std::time_t now = std::time(nullptr);
    if (now - env.state.relay.lastPurge >= 3600) {
        exec(env.tabletDb, sql::purgeTickets(kKeepDays));
        env.state.relay.lastPurge = now;
    }
    exec(env.tabletDb, sql::expireWaitingTickets(kWaitLimitMinutes));

    std::vector<TicketRecord> waiting;
    std::vector<std::string> monitor;
    std::vector<int32_t> lastIds;
    {
        db::Query q(env.tabletDb);
        q.setSql({sql::kWaitingTickets});
        q.open();
        for (; !q.eof(); q.next()) {
            waiting.push_back(recordOf(q, true));
            monitor.push_back(q.field("MONITOR").asString());
            lastIds.push_back(q.field("ID_MESA").asInteger());
        }
    }
    for (size_t i = 0; i < waiting.size(); ++i) {
        const TicketRecord& r = waiting[i];
        const int key = slotKey(r.slot, r.sending);
        if (held.count(key)) continue;
        const OrderBatch rows = readMonitorRows(monitor[i]);
        const KitchenBatch batch{r.table, rows, lastIds[i]};
        env.state.impcupom = r.ticket;
        const SendingResult result =
            sendKitchenTicket(env, sendingDestination(env, r.slot, r.sending), r.slot, r.sending == 2, batch);
        exec(env.tabletDb,
             sql::ticketAttempt(r.id, result.sent, result.destination, result.error, result.note));
        if (result.sent)
            logLine(env.clock.now(), "Ticket de cozinha " + std::to_string(r.id) + " da mesa " + r.table +
                                         " enviado para \"" + result.destination + "\" ap\xF3s espera");
        else
            held.insert(key);
    }
    return held;
}

void recordBillCheck(RelayEnv& env, const std::string& table) {
    if (!env.state.relay.journalReady) return;
    sql::TicketInsert t;
    t.kind = 'B';
    t.table = table;
    t.destination = env.screen.selectorText(1);
    t.text = files::joinCrLf(env.state.impcupom.lines);
    t.fontSize = env.state.impcupom.fontSize;
    exec(env.tabletDb, sql::ticketInsert(t));
}

void countTickets(RelayEnv& env) {
    db::Query q(env.tabletDb);
    q.setSql({sql::kTicketCounts});
    q.open();
    env.state.relay.ticketsWaiting = 0;
    env.state.relay.ticketsFailed = 0;
    for (; !q.eof(); q.next()) {
        const auto n = static_cast<size_t>(q.field("N").asInteger());
        const std::string state = q.field("STATE").asString();
        if (state == "W") env.state.relay.ticketsWaiting = n;
        if (state == "F") env.state.relay.ticketsFailed = n;
    }
}

std::vector<TicketRecord> recentTickets(db::Connection& tablet, int limit) {
    db::Query q(tablet);
    q.setSql({sql::recentTickets(limit)});
    q.open();
    std::vector<TicketRecord> out;
    for (; !q.eof(); q.next()) out.push_back(recordOf(q, false));
    return out;
}

TicketRecord loadTicket(db::Connection& tablet, int32_t id) {
    db::Query q(tablet);
    q.setSql({sql::ticketById(id)});
    q.open();
    if (q.eof()) throw std::runtime_error("Ticket " + std::to_string(id) + " n\xE3o encontrado");
    return recordOf(q, true);
}

SendingResult reprintTicket(RelayEnv& env, int32_t id, const std::string& destination) {
    std::string monitor;
    int32_t lastId = 0;
    TicketRecord r;
    {
        db::Query q(env.tabletDb);
        q.setSql({sql::ticketById(id)});
        q.open();
        if (q.eof()) throw std::runtime_error("Ticket " + std::to_string(id) + " n\xE3o encontrado");
        r = recordOf(q, true);
        monitor = q.field("MONITOR").asString();
        lastId = q.field("ID_MESA").asInteger();
    }
    TicketBuffer reprint;
    reprint.fontSize = r.ticket.fontSize;
    reprint.add(kReprintMarker);
    reprint.add(env.regional.formatDate(r.moment) + " - " + env.regional.formatTime(r.moment));
    const size_t shift = reprint.lines.size();
    for (const auto& line : r.ticket.lines) reprint.lines.push_back(line);
    for (size_t i : r.ticket.itemLines) reprint.itemLines.push_back(i + shift);
    env.state.impcupom = reprint;

    SendingResult result;
    if (r.kind == 'B') {
        result.destination = destination.empty() ? env.screen.selectorText(1) : destination;
        try {
            sendBillCheckTo(env, result.destination);
            result.sent = true;
        } catch (const std::exception& e) {
            result.error = e.what();
        }
    } else {
        const std::string to = destination.empty() ? sendingDestination(env, r.slot, r.sending) : destination;
        const OrderBatch rows = readMonitorRows(monitor);
        result = sendKitchenTicket(env, to, r.slot, r.sending == 2, KitchenBatch{r.table, rows, lastId});
    }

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
    t.monitor = monitor;
    t.lastItemId = lastId;
    t.state = result.sent ? 'S' : 'F';
    t.error = result.error;
    t.note = result.note;
    t.original = r.id;
    exec(env.tabletDb, sql::ticketInsert(t));
    if (result.sent && (r.state == 'W' || r.state == 'F')) exec(env.tabletDb, sql::ticketState(r.id, 'S'));
    logLine(env.clock.now(), "Ticket " + std::to_string(r.id) + " da mesa " + r.table +
                                 " reimpresso para \"" + result.destination + "\"" +
                                 (result.sent ? "" : ": " + result.error));
    return result;
}

void discardTicket(db::Connection& tablet, int32_t id) { exec(tablet, sql::ticketState(id, 'D')); }

}  // namespace gustel
