// Ticket records on the real server: a failed kitchen sending waits and is
// sent again, oldest first; a ticket that waited too long is only sent by a
// reprint; old records are removed.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "FakeEscPosPrinter.h"
#include "RelayFixture.h"
#include "data/Statements.h"
#include "relay/Journal.h"
#include "relay/RelayCycle.h"
#include "relay/TicketRecords.h"

using namespace gustel;
using test::Relay;

namespace {

// The codes printed, ticket by ticket, in the order they were printed.
std::vector<std::string> printedTickets(const Relay& r) {
    std::vector<std::string> out;
    for (const auto& job : r.printers.jobs) {
        std::string codes;
        for (const auto& line : job.lines)
            if (line.rfind("1     ", 0) == 0) codes += (codes.empty() ? "" : "+") + line.substr(6);
        out.push_back(job.printer + ":" + codes);
    }
    return out;
}

std::vector<std::string> states(Relay& r) {
    return Relay::rows(r.tabletDb,
                       "select KIND || ' ' || SLOT || '/' || SENDING || ' ' || STATE || ' ' || "
                       "ATTEMPTS from GUSTEL_TICKETS order by ID");
}

struct Tickets : ::testing::Test {
    Relay r;
    Tickets() {
        r.openTable("12");
        r.waiter(1, "Ana");
    }
    void order(int id, const std::string& slot = "1") {
        r.order({id, "000012", slot, "1", "C" + std::to_string(id), "Item", "", 1, 1});
    }
};

}  // namespace

TEST_F(Tickets, FailingDestinationKeepsItsTicketsWaitingAndSendsThemOnceInOrder) {
    r.printers.failAll = true;
    testing::internal::CaptureStderr();
    for (int cycle = 1; cycle <= 3; ++cycle) {
        order(cycle);
        r.cycle();
        EXPECT_EQ(r.relay.status.ticketsWaiting, static_cast<size_t>(cycle));
    }
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(r.printers.jobs.empty());
    // The rows are in the main database once, whatever became of the tickets.
    EXPECT_EQ(Relay::rows(r.mainDb, "select codigo from mesa order by codigo"),
              (std::vector<std::string>{"C1", "C2", "C3"}));
    // Only the first waiting ticket of the slot is tried in each cycle; the
    // newer ones wait behind it without an attempt.
    EXPECT_EQ(states(r), (std::vector<std::string>{"K 1/1 W 3", "K 1/1 W 0", "K 1/1 W 0"}));

    r.printers.failAll = false;
    order(4);
    r.cycle();
    EXPECT_EQ(printedTickets(r), (std::vector<std::string>{"K1:C1", "K1:C2", "K1:C3", "K1:C4"}));
    // A ticket sent after waiting is the ticket as composed, to its last feed
    // line: as long as one sent at once.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(r.printers.jobs[i].lines.size(), r.printers.jobs[3].lines.size()) << i;
    EXPECT_EQ(r.relay.status.ticketsWaiting, 0u);
    r.cycle();
    EXPECT_EQ(r.printers.jobs.size(), 4u);
    EXPECT_EQ(Relay::rows(r.mainDb, "select count(*) from mesa"), std::vector<std::string>{"4"});
}

TEST_F(Tickets, ATicketWaitingTooLongIsOnlySentByAReprint) {
    r.printers.failAll = true;
    order(1);
    testing::internal::CaptureStderr();
    r.cycle();
    // A quarter of an hour later (by the program's clock) the kitchen no
    // longer wants it by itself.
    ASSERT_EQ(r.relay.waitingSince.size(), 1u);
    for (auto& [id, since] : r.relay.waitingSince) since -= std::chrono::minutes(16);
    r.printers.failAll = false;
    r.cycle();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(r.printers.jobs.empty());
    EXPECT_EQ(r.relay.status.ticketsFailed, 1u);
    EXPECT_EQ(states(r), std::vector<std::string>{"K 1/1 F 1"});

    const auto list = recentTickets(r.tabletDb, 50);
    ASSERT_EQ(list.size(), 1u);
    const TicketRecord original = loadTicket(r.tabletDb, list[0].id);
    const SendingResult result = reprintTicket(r.tabletDb, r.outputs, r.screen, r.relay.memo1, list[0].id);
    EXPECT_TRUE(result.sent) << result.error;
    ASSERT_EQ(r.printers.jobs.size(), 1u);
    const auto& lines = r.printers.jobs[0].lines;
    ASSERT_GT(lines.size(), 2u);
    EXPECT_EQ(lines[0], "*** REIMPRESSAO ***");
    EXPECT_EQ(lines[1], RegionalSettings::fixed().formatDate(original.moment) + " - " +
                            RegionalSettings::fixed().formatTime(original.moment));
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), original.ticket.lines);
    // The original counts as sent; the reprint is recorded beside it.
    EXPECT_EQ(states(r), (std::vector<std::string>{"K 1/1 S 1", "K 1/1 S 1"}));
    r.cycle();
    EXPECT_EQ(r.printers.jobs.size(), 1u);
    EXPECT_EQ(r.relay.status.ticketsFailed, 0u);

    // Reprinted elsewhere, and discarded.
    EXPECT_TRUE(reprintTicket(r.tabletDb, r.outputs, r.screen, r.relay.memo1, list[0].id, "K3").sent);
    EXPECT_EQ(r.printers.jobs.back().printer, "K3");
    discardTicket(r.tabletDb, list[0].id);
    EXPECT_EQ(loadTicket(r.tabletDb, list[0].id).state, 'D');
}

TEST_F(Tickets, SlotFiveSendingsWaitEachOnItsOwn) {
    r.screen.selectors[2] = "K1";
    r.screen.selectors[3] = "Nowhere";  // no such printer, and no default printer
    order(1, "5");
    testing::internal::CaptureStderr();
    r.cycle();
    EXPECT_EQ(printedTickets(r), std::vector<std::string>{"K1:C1"});
    EXPECT_EQ(states(r), (std::vector<std::string>{"K 5/1 S 1", "K 5/2 W 1"}));

    r.printers.defaultPosition = 3;  // a default printer now: K4
    r.cycle();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(printedTickets(r), (std::vector<std::string>{"K1:C1", "K4:C1"}));
    EXPECT_EQ(states(r), (std::vector<std::string>{"K 5/1 S 1", "K 5/2 S 2"}));
    // The record says it went to the default printer.
    EXPECT_NE(Relay::rows(r.tabletDb, "select NOTA from GUSTEL_TICKETS where SENDING = 2")[0].find("padr"),
              std::string::npos);
}

TEST_F(Tickets, RecordsPastTheirKeepingTimeAreRemoved) {
    ensureJournal(r.tabletDb, r.relay.status);
    // 10 000 tickets over 60 days, about 1 KB of text each.
    std::string sql =
        "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < 10000) DO BEGIN "
        "INSERT INTO GUSTEL_TICKETS (ID, MOMENT, KIND, MESA, SLOT, SENDING, DESTINO, TEXTO, STATE) "
        "VALUES (NEXT VALUE FOR GUSTEL_TICKET_SEQ, dateadd(-:i * 518 second to current_timestamp), "
        "'K', '000012', 1, 1, 'K1', '" +
        std::string(1000, 'x') + "', 'S'); i = i + 1; END END^\nSET TERM ; ^\n";
    test::runIsql(r.tabletText, sql);
    r.cycle();
    const int kept = std::stoi(Relay::rows(r.tabletDb, "select count(*) from GUSTEL_TICKETS")[0]);
    // 30 of the 60 days are kept: about half.
    EXPECT_GT(kept, 4900);
    EXPECT_LT(kept, 5100);
    EXPECT_TRUE(
        Relay::rows(r.tabletDb,
                    "select ID from GUSTEL_TICKETS where MOMENT < dateadd(-30 day to current_timestamp)")
            .empty());
}

// A kitchen printer on the network out of paper: the ticket waits; once the
// printer is ready again, it prints once.
TEST_F(Tickets, PrinterOutOfPaperKeepsTheTicketWaitingUntilItIsReady) {
    test::LoopbackPrinter printer(test::LoopbackPrinter::Mode::EscPos);
    const test::LoopbackPrinter::Status paperOut{0x1A, 0x32, 0x72}, ready{};
    printer.setStatus(paperOut, paperOut);
    r.screen.selectors[2] = "Informar Porta";
    r.screen.addresses[1] = printer.address("escpos");
    order(1);
    testing::internal::CaptureStderr();
    r.cycle();
    EXPECT_EQ(r.relay.status.ticketsWaiting, 1u);
    const auto waiting = recentTickets(r.tabletDb, 10);
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_NE(waiting[0].error.find("sem papel"), std::string::npos) << waiting[0].error;

    printer.setStatus(ready, ready);
    r.cycle();
    r.cycle();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.relay.status.ticketsWaiting, 0u);
    size_t printed = 0;
    for (const auto& c : printer.connections(2))
        if (c.data.find("C1") != std::string::npos) ++printed;
    EXPECT_EQ(printed, 1u);
    // The printer was found out of paper by its check before the ticket, so
    // the ticket was not tried on it until it was ready: one attempt.
    EXPECT_EQ(states(r), std::vector<std::string>{"K 1/1 S 1"});
}
