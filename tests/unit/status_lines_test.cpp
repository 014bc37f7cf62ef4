// The main window's two bottom lines, composed from the relay's view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "windows/StatusLines.h"

using namespace gustel;

namespace {

// Sets every source of attention at once, so the one expected string below fixes their order, from
// backlog to wake warning.
RelayView everythingWaits() {
    RelayView v;
    // The pair's second value is written first and the first value after "de". Both are grouped by
    // the regional settings, so 3875 and 10000 show as 3.875 and 10.000.
    v.status.backlog = {10000, 3875};
    v.status.mainWaiting = "Banco principal sem resposta: tickets continuam, itens aguardando";
    // Only the last entry, K2, appears in the expected text; K1's failure does not.
    v.sendingFailures = {{"K1", "sem papel"}, {"K2", "desligada"}};
    v.status.billsWaiting = {"000012", "000015"};
    v.sendingNotes = {{"K3", "papel acabando"}};
    // A count of one takes the singular wording; the second test view below shows the plural.
    v.status.rowsSetAside = 1;
    v.wakeWarning = "Sem eventos do banco do tablet";
    return v;
}

}  // namespace

// Each thing that wants looking after on a line of its own, in a fixed
// order; of a destination's failures and notes, the latest.
TEST(StatusLines, AttentionLinesInTheirOrder) {
    const RegionalSettings regional = RegionalSettings::fixed();
    // With nothing to report and no extra text, the result is an empty string, not a blank line.
    EXPECT_EQ(attentionLines(RelayView{}, regional, ""), "");
    // The third argument alone becomes the single line, with no trailing newline; in the full case
    // it is always the last line.
    EXPECT_EQ(attentionLines(RelayView{}, regional, "Tela da cozinha desligada"), "Tela da cozinha desligada");
    EXPECT_EQ(attentionLines(everythingWaits(), regional, "Tela da cozinha desligada"),
              "Repassando itens pendentes: 3.875 de 10.000\n"
              "Banco principal sem resposta: tickets continuam, itens aguardando\n"
              "K2: desligada\n"
              "2 contas aguardando itens a caminho do caixa\n"
              "K3: papel acabando\n"
              "1 linha do tablet separada (veja em Tickets)\n"
              "Sem eventos do banco do tablet\n"
              "Tela da cozinha desligada");
    // One bill and two set-aside rows check that the count picks the singular "conta" and the
    // plural "linhas ... separadas".
    RelayView one;
    one.status.billsWaiting = {"000012"};
    one.status.rowsSetAside = 2;
    EXPECT_EQ(attentionLines(one, regional, ""),
              "1 conta aguardando itens a caminho do caixa\n2 linhas do tablet separadas (veja em Tickets)");
}

// The result is two lines: the relay state first, then the connections joined by a separator byte,
// with waiting counts appended to that second line.
TEST(StatusLines, RelayStatusByItsState) {
    ConnectionStates up;
    up.mainText = "192.168.0.10:C:\\VELM\\VELMGUSTEL16.FDB";
    up.mainConnected = up.tabletConnected = true;
    const std::string upLine = "Principal: 192.168.0.10:C:\\VELM\\VELMGUSTEL16.FDB (conectado) \xB7 Tablet: conectado";

    // A finished cycle at 09:05:07 with 1 item, 2 tickets and 0 bills. The count of 1 takes
    // "item", while 2 and 0 take the plural.
    RelayView done;
    done.status.cycleDone = true;
    done.status.lastCycle.end.tm_hour = 9;
    done.status.lastCycle.end.tm_min = 5;
    done.status.lastCycle.end.tm_sec = 7;
    done.status.lastCycle.items = 1;
    done.status.lastCycle.tickets = 2;
    done.status.lastCycle.bills = 0;
    done.status.lastCycle.ms = 42;

    // Any nonzero failure count switches the first line to "pausado", filled from the reason and
    // retry time given as the last two arguments.
    RelayView paused;
    paused.failures = 2;
    // In standby the role text replaces the whole first line, and no cycle is described.
    RelayView standby;
    standby.leaseEnabled = true;
    standby.role = RelayRole::Standby;
    standby.roleText = "Em espera (ativo: CAIXA, desde 08:00)";
    // Copies the finished cycle. With the lease enabled, the role text is put in front of the
    // connection line while the cycle line stays.
    RelayView active = done;
    active.leaseEnabled = true;
    active.roleText = "Ativo";

    struct Case {
        const char* what;
        RelayView view;
        bool startupCompleted;
        std::string expected;
    } cases[] = {
        {"first cycle to come", RelayView{}, true, "Repasse ativo \x96 primeiro ciclo em instantes\n" + upLine},
        {"last cycle", done, true,
         "Repasse ativo \x96 \xFAltimo ciclo \xE0s 09:05:07: 1 item, 2 tickets, 0 contas (42 ms)\n" + upLine},
        {"paused", paused, true,
         "Repasse pausado: Banco do tablet fora \x96 nova tentativa \xE0s 10:00:05\n" + upLine},
        {"standby", standby, true, "Em espera (ativo: CAIXA, desde 08:00)\n" + upLine},
        {"active of two", active, true,
         "Repasse ativo \x96 \xFAltimo ciclo \xE0s 09:05:07: 1 item, 2 tickets, 0 contas (42 ms)\nAtivo \xB7 " + upLine},
    };
    // Every case passes the same connections, reason and retry time, so only the view decides the
    // first line.
    for (const auto& c : cases)
        EXPECT_EQ(relayStatusLines(c.view, up, c.startupCompleted, "Banco do tablet fora", "10:00:05"), c.expected)
            << c.what;

    // The tablet database not open since the start; the main database local,
    // silent or away; what waits.
    ConnectionStates down;
    // Not connected to the tablet and startup not completed gives the "aguardando" line instead of
    // a cycle line.
    down.mainText = "C:\\VELM\\VELMGUSTEL16.FDB";
    // A local main database shows as "local" instead of its path. The default false connected
    // flags show as "desconectado".
    down.mainLocal = true;
    EXPECT_EQ(relayStatusLines(RelayView{}, down, false, "", ""),
              "Repasse aguardando o banco de dados do tablet\n"
              "Principal: local (desconectado) \xB7 Tablet: desconectado");
    // A silent main database that is still flagged connected reads "sem resposta" instead of
    // "conectado".
    ConnectionStates silent = up;
    silent.mainSilent = true;
    // Nonzero waiting, failed and set-aside counts and the wake warning are each appended to the
    // second line after a separator. Here the set-aside count is the short "Linhas separadas: 2",
    // not the attention-line wording. In the expected text the warning is followed by a 5-second
    // cycle note that no field of this view sets.
    RelayView waits = done;
    waits.status.ticketsWaiting = 3;
    waits.status.ticketsFailed = 1;
    waits.status.rowsSetAside = 2;
    waits.wakeWarning = "Sem eventos";
    EXPECT_EQ(relayStatusLines(waits, silent, true, "", ""),
              "Repasse ativo \x96 \xFAltimo ciclo \xE0s 09:05:07: 1 item, 2 tickets, 0 contas (42 ms)\n"
              "Principal: 192.168.0.10:C:\\VELM\\VELMGUSTEL16.FDB (sem resposta) \xB7 Tablet: conectado \xB7 "
              "Tickets aguardando: 3 \xB7 Tickets com falha: 1 \xB7 Linhas separadas: 2 \xB7 Sem eventos: ciclo a "
              "cada 5 s");
}
