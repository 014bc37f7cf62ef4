/*
 * Composes the two blocks of text along the bottom of the main window from a RelayView snapshot.
 * attentionLines starts from the backlog text and appends each condition that wants the operator
 * as a line of its own through addLine, which drops empty texts. relayStatusLines picks one
 * headline by priority, then adds a second line of connections and non-zero counters. Both work
 * only on their arguments: the caller gathers the connection states, the failure headline and the
 * retry time first.
 */
#include "windows/StatusLines.h"

#include <cstdio>
#include <ctime>

#include "relay/RelayCycle.h"
#include "windows/FailureText.h"

namespace gustel {

namespace {

// Adds text as a line of its own.
void addLine(std::string& lines, const std::string& text) {
    // An empty text adds nothing, so callers can pass fields that are "" when there is nothing to
    // say.
    if (text.empty()) return;
    // The separator goes only between lines, so the result has no leading or trailing newline.
    if (!lines.empty()) lines += "\n";
    lines += text;
}

std::string hhmmss(const std::tm& t) {
    char s[16];
    // The % 100 caps each field at two digits so the text always fits in s; 9:05:07 gives
    // "09:05:07".
    std::snprintf(s, sizeof s, "%02d:%02d:%02d", t.tm_hour % 100, t.tm_min % 100, t.tm_sec % 100);
    return s;
}

}  // namespace

std::string attentionLines(const RelayView& view, const RegionalSettings& regional, const std::string& warning) {
    std::string lines = backlogText(view.status.backlog, regional);
    // The main database away: the kitchen goes on, the items wait.
    addLine(lines, view.status.mainWaiting);
    if (!view.sendingFailures.empty()) {
        // Only the most recent failure is shown, the list's last entry.
        const auto& [destination, error] = view.sendingFailures.back();
        addLine(lines, destination + ": " + error);
    }
    // A count of zero is false, so this line appears only when at least one bill waits.
    if (const size_t n = view.status.billsWaiting.size())
        addLine(lines, (n == 1 ? "1 conta aguardando" : std::to_string(n) + " contas aguardando") +
                           std::string(" itens a caminho do caixa"));
    // A printer that still prints but wants looking after (its paper).
    if (!view.sendingNotes.empty()) {
        const auto& [destination, note] = view.sendingNotes.back();
        addLine(lines, destination + ": " + note);
    }
    // As with the bills, the line appears only when rows were set aside.
    if (const size_t n = view.status.rowsSetAside)
        addLine(lines, std::to_string(n) + (n == 1 ? " linha do tablet separada" : " linhas do tablet separadas") +
                           " (veja em Tickets)");
    addLine(lines, view.wakeWarning);
    addLine(lines, warning);
    return lines;
}

std::string relayStatusLines(const RelayView& view, const ConnectionStates& connections, bool startupCompleted,
                             const std::string& failureHeadline, const std::string& retryAt) {
    const RelayStatus& r = view.status;
    std::string line;
    // The headline's priority is the standby role text (lease on), then the paused relay, then the
    // wait for the tablet at startup, then the last cycle's summary, then the first cycle still to
    // come.
    if (view.leaseEnabled && view.role == RelayRole::Standby) {
        line = view.roleText;
    } else if (view.failures > 0) {
        line = "Repasse pausado: " + failureHeadline + " \x96 nova tentativa \xE0s " + retryAt;
    } else if (!startupCompleted && !connections.tabletConnected && !r.cycleDone) {
        line = "Repasse aguardando o banco de dados do tablet";
    } else if (r.cycleDone) {
        const auto& c = r.lastCycle;
        auto count = [](int n, const char* one, const char* many) {
            // A negative count is shown as zero, clamped before the cast so it cannot turn into a
            // huge size_t.
            return countOf(static_cast<size_t>(n < 0 ? 0 : n), one, many);
        };
        line = "Repasse ativo \x96 \xFAltimo ciclo \xE0s " + hhmmss(c.end) + ": " + count(c.items, "item", "itens") +
               ", " + count(c.tickets, "ticket", "tickets") + ", " + count(c.bills, "conta", "contas") + " (" +
               std::to_string(c.ms) + " ms)";
    } else {
        line = "Repasse ativo \x96 primeiro ciclo em instantes";
    }
    // The newline splits the headline from the connections line.
    line += "\n";
    // The active role's text leads the second line; a standby relay already shows its role as the
    // headline.
    if (view.leaseEnabled && view.role == RelayRole::Active) line += view.roleText + " \xB7 ";
    // mainSilent is tested first, so a connection that does not answer never reads as connected.
    line += "Principal: " + (connections.mainLocal ? std::string("local") : connections.mainText) +
            (connections.mainSilent      ? " (sem resposta)"
             : connections.mainConnected ? " (conectado)"
                                         : " (desconectado)");
    line += " \xB7 Tablet: " + std::string(connections.tabletConnected ? "conectado" : "desconectado");
    // Each counter is added only when it is non-zero.
    if (r.ticketsWaiting) line += " \xB7 Tickets aguardando: " + std::to_string(r.ticketsWaiting);
    if (r.ticketsFailed) line += " \xB7 Tickets com falha: " + std::to_string(r.ticketsFailed);
    if (r.rowsSetAside) line += " \xB7 Linhas separadas: " + std::to_string(r.rowsSetAside);
    // The same wakeWarning that attentionLines lists also adds this short note here.
    if (!view.wakeWarning.empty()) line += " \xB7 Sem eventos: ciclo a cada 5 s";
    return line;
}

}  // namespace gustel
