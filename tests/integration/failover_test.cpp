// A kitchen destination that fails, on the real server: its printer slot's
// tickets go to the slot's backup once it has been down for the fail-over
// seconds, marked, and back to it once it answers again, nothing twice; a
// printer out of paper is found while idle; a ticket sent late says so.
#include "relay/FailOver.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FakeEscPosPrinter.h"
#include "RelayFixture.h"
#include "TicketText.h"
#include "platform/Files.h"
#include "relay/KitchenTicket.h"
#include "relay/TicketRecords.h"

using namespace gustel;
using test::closedPort;
using test::LoopbackPrinter;
using test::Relay;

namespace {

using Steady = std::chrono::steady_clock;

const LoopbackPrinter::Status kPaperOut{0x1A, 0x32, 0x72}, kReady{};

// How many item lines of the code the printer's connections brought.
int printedOn(LoopbackPrinter& printer, const std::string& code) {
    int n = 0;
    for (const auto& c : printer.connections(0)) n += test::countOf(test::itemLineCounts(c.data), code);
    return n;
}

// The lines of a ticket written to a file (none when there is no file).
std::vector<std::string> fileLines(const std::string& file) {
    std::vector<std::string> lines;
    if (!files::exists(file)) return lines;
    const std::string text = files::readAll(file);
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

bool holdsItem(const std::vector<std::string>& lines, const std::string& code) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    return test::countOf(test::itemLineCounts(text), code) > 0;
}

std::vector<std::string> records(Relay& r) {
    return Relay::rows(r.tabletDb,
                       "select SLOT || '/' || SENDING || ' ' || STATE || ' ' || DESTINO || ' ' || "
                       "coalesce(NOTA, '') from GUSTEL_TICKETS order by ID");
}

struct FailOver : ::testing::Test {
    Relay r;
    FailOver() {
        r.openTable("12");
        r.waiter(1, "Ana");
        testing::internal::CaptureStderr();
    }
    ~FailOver() override { testing::internal::GetCapturedStderr(); }
    void order(int id, const std::string& slot = "1") {
        r.order({id, "000012", slot, "1", "C" + std::to_string(id), "Item", "", 1, 1});
    }
    // What the relay logged since the last look.
    std::string log() {
        std::string text = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        return text;
    }
};

}  // namespace

// Slot 1 to an ESC/POS printer that answers "paper end", or to a port where
// nothing listens, with a file as its backup: the first ticket waits until
// the destination has been down for the fail-over seconds, then goes to the
// backup with the mark at the first cycle after; later tickets go straight
// there; once the printer is ready again the next ticket goes to it and
// nothing comes out twice.
TEST(FailOverToBackup, ADeadPrinterHandsItsTicketsToTheBackupUntilItAnswersAgain) {
    // Ended however the test leaves (a capture left open aborts the next).
    struct Captured {
        Captured() { testing::internal::CaptureStderr(); }
        ~Captured() { testing::internal::GetCapturedStderr(); }
    } captured;
    for (const bool paperOut : {true, false}) {
        SCOPED_TRACE(paperOut ? "paper end" : "nothing listens");
        Relay r;
        r.openTable("12");
        r.waiter(1, "Ana");
        const std::string backup = r.folder.file("reserva.txt");
        const uint16_t port = closedPort();
        std::unique_ptr<LoopbackPrinter> printer;
        if (paperOut) {
            printer = std::make_unique<LoopbackPrinter>(LoopbackPrinter::Mode::EscPos);
            printer->setStatus(kPaperOut, kPaperOut);
        }
        const std::string primary =
            paperOut ? printer->address("escpos") : "escpos://127.0.0.1:" + std::to_string(port);
        r.screen.selectors[2] = "Informar Porta";
        r.screen.addresses[1] = primary;
        r.screen.backup.backups[1] = backup;
        r.screen.backup.seconds = 2;
        auto order = [&](int id) {
            r.order({id, "000012", "1", "1", "C" + std::to_string(id), "Item", "", 1, 1});
        };
        auto backupLines = [&] { return fileLines(backup); };

        order(1);
        r.cycle();
        EXPECT_EQ(r.relay.status.ticketsWaiting, 1u);
        EXPECT_FALSE(files::exists(backup));
        // Down since its failed sending, as the relay tells it (a busy
        // machine may take a while over the cycle).
        ASSERT_EQ(r.relay.failOver.down.size(), 1u);
        const auto failed = r.relay.failOver.down.begin()->second.since;
        // Within the fail-over seconds the ticket waits for its printer.
        r.cycle();
        if (Steady::now() - failed < std::chrono::seconds(2)) {
            EXPECT_FALSE(files::exists(backup));
        }
        std::this_thread::sleep_until(failed + std::chrono::milliseconds(2100));
        r.cycle();
        std::vector<std::string> lines = backupLines();
        ASSERT_GT(lines.size(), 5u);
        EXPECT_EQ(lines[0], kBackupMarker);
        EXPECT_EQ(lines[1], "*******  Controle Cozinha  ********");
        EXPECT_TRUE(holdsItem(lines, "C1"));
        EXPECT_EQ(r.relay.status.ticketsWaiting, 0u);

        // Later tickets go straight to the backup, marked.
        order(2);
        r.cycle();
        lines = backupLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], kBackupMarker);
        EXPECT_TRUE(holdsItem(lines, "C2"));
        EXPECT_FALSE(holdsItem(lines, "C1"));

        // The record names the backup and notes it.
        const auto recs = records(r);
        ASSERT_EQ(recs.size(), 2u);
        for (const auto& rec : recs) {
            EXPECT_EQ(rec.rfind("1/1 S Informar Porta: " + backup +
                                    " impressora reserva (Informar Porta: " + primary + ": ",
                                0),
                      0u)
                << rec;
        }

        // The printer answers again: the next ticket goes to it, unmarked.
        std::unique_ptr<LoopbackPrinter> back;
        if (paperOut)
            printer->setStatus(kReady, kReady);
        else
            back = std::make_unique<LoopbackPrinter>(LoopbackPrinter::Mode::EscPos, port);
        LoopbackPrinter& now = paperOut ? *printer : *back;
        order(3);
        r.cycle();
        r.cycle();
        EXPECT_EQ(printedOn(now, "C3"), 1);
        EXPECT_EQ(printedOn(now, "C1") + printedOn(now, "C2"), 0);
        EXPECT_TRUE(holdsItem(backupLines(), "C2"));  // the backup got nothing more
        EXPECT_EQ(r.relay.status.ticketsWaiting, 0u);
        EXPECT_EQ(Relay::rows(r.mainDb, "select count(*) from mesa"), std::vector<std::string>{"3"});
        EXPECT_EQ(Relay::rows(r.tabletDb, "select count(*) from GUSTEL_TICKETS where STATE = 'S'"),
                  std::vector<std::string>{"3"});
    }
}

// Without a backup the tickets wait for their printer as they always did,
// and print there, unmarked, once it is ready.
TEST_F(FailOver, WithoutABackupTicketsWaitForTheirPrinter) {
    LoopbackPrinter printer(LoopbackPrinter::Mode::EscPos);
    printer.setStatus(kPaperOut, kPaperOut);
    r.screen.selectors[2] = "Informar Porta";
    r.screen.addresses[1] = printer.address("escpos");
    r.screen.backup.seconds = 0;
    order(1);
    r.cycle();
    order(2);
    r.cycle();
    r.cycle();
    EXPECT_EQ(r.relay.status.ticketsWaiting, 2u);
    EXPECT_EQ(printedOn(printer, "C1") + printedOn(printer, "C2"), 0);
    printer.setStatus(kReady, kReady);
    r.cycle();
    EXPECT_EQ(r.relay.status.ticketsWaiting, 0u);
    EXPECT_EQ(printedOn(printer, "C1"), 1);
    EXPECT_EQ(printedOn(printer, "C2"), 1);
    for (const auto& c : printer.connections(0)) {
        EXPECT_EQ(c.data.find("RESERVA"), std::string::npos);
        EXPECT_EQ(c.data.find("ATRASADO"), std::string::npos);
    }
}

// A printer out of paper while nobody orders: the log and the status line
// (the failures reported) say so at the next check, without a ticket; it
// counts as down, so the next ticket goes to the backup without trying it;
// ready again, it is logged once.
TEST_F(FailOver, AnIdlePrinterOutOfPaperIsFoundWithoutATicket) {
    LoopbackPrinter printer(LoopbackPrinter::Mode::EscPos);
    const std::string address = printer.address("escpos");
    r.screen.selectors[2] = "Informar Porta";
    r.screen.addresses[1] = address;
    r.screen.selectors[3] = "K2";
    r.screen.backup.backups[1] = "K4";
    r.screen.backup.seconds = 0;
    r.cycle();
    EXPECT_EQ(log().find("sem papel"), std::string::npos);
    EXPECT_TRUE(r.screen.failures.empty());

    printer.setStatus(kPaperOut, kPaperOut);
    // Checked again once the idle interval has passed.
    r.cycle();
    EXPECT_TRUE(r.screen.failures.empty());
    r.relay.failOver.lastIdleCheck -= kIdleCheckInterval;
    r.cycle();
    EXPECT_NE(log().find("Impressora 1 (" + address + "): sem papel"), std::string::npos);
    ASSERT_EQ(r.screen.failures.size(), 1u);
    EXPECT_EQ(r.screen.failures[0].first, "Informar Porta: " + address);
    EXPECT_EQ(r.screen.failures[0].second, "sem papel");
    for (const auto& c : printer.connections(0)) EXPECT_TRUE(c.data.empty());

    order(1);
    r.cycle();
    ASSERT_EQ(r.printers.jobs.size(), 1u);
    EXPECT_EQ(r.printers.jobs[0].printer, "K4");
    EXPECT_EQ(r.printers.jobs[0].lines.at(0), kBackupMarker);
    for (const auto& c : printer.connections(0)) EXPECT_TRUE(c.data.empty());

    printer.setStatus(kReady, kReady);
    r.cycle();
    r.cycle();
    const std::string text = log();
    const std::string back = "Impressora 1 (" + address + "): de volta";
    ASSERT_NE(text.find(back), std::string::npos) << text;
    EXPECT_EQ(text.find(back, text.find(back) + 1), std::string::npos) << text;
    ASSERT_FALSE(r.screen.successes.empty());
    EXPECT_EQ(r.screen.successes.back(), "Informar Porta: " + address);
}

// A ticket that waited past the late limit arrives with the late mark and
// the time its rows were read; behind the backup mark when both apply.
TEST_F(FailOver, ATicketSentLateSaysSinceWhen) {
    r.screen.backup.lateMinutes = 1;
    r.printers.failing = {"K1"};
    order(1);
    order(2, "2");
    r.cycle();
    ASSERT_EQ(r.relay.waitingSince.size(), 1u);
    ASSERT_EQ(r.printers.jobs.size(), 1u);  // slot 2's, on time
    EXPECT_EQ(r.printers.jobs[0].lines.at(0), "*******  Controle Cozinha  ********");
    for (auto& [id, since] : r.relay.waitingSince) since -= std::chrono::seconds(61);
    r.printers.failing.clear();
    r.cycle();
    ASSERT_EQ(r.printers.jobs.size(), 2u);
    const auto& late = r.printers.jobs[1];
    EXPECT_EQ(late.printer, "K1");
    const TicketRecord record = recentTickets(r.tabletDb, 10).back();
    EXPECT_EQ(late.lines.at(0), lateMarker(record.moment));
    char hhmm[6];
    std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", record.moment.tm_hour, record.moment.tm_min);
    EXPECT_EQ(late.lines.at(0), std::string("*** ATRASADO: pedido das ") + hhmm + " ***");
    EXPECT_EQ(late.lines.at(1), "*******  Controle Cozinha  ********");

    // Late and to the backup: both marks, the backup's first.
    r.printers.failing = {"K1"};
    r.screen.backup.backups[1] = "K3";
    r.screen.backup.seconds = 3600;
    order(3);
    r.cycle();
    ASSERT_EQ(r.printers.jobs.size(), 2u);
    for (auto& [id, since] : r.relay.waitingSince) since -= std::chrono::seconds(61);
    r.relay.failOver.down.begin()->second.since -= std::chrono::hours(2);
    r.cycle();
    ASSERT_EQ(r.printers.jobs.size(), 3u);
    const auto& both = r.printers.jobs[2];
    EXPECT_EQ(both.printer, "K3");
    EXPECT_EQ(both.lines.at(0), kBackupMarker);
    EXPECT_EQ(both.lines.at(1).rfind("*** ATRASADO: pedido das ", 0), 0u);
    EXPECT_EQ(both.lines.at(2), "*******  Controle Cozinha  ********");
}

// Slot 5's two sendings fail over each on its own; a backup that fails too
// leaves the ticket waiting, and it goes out once, when the backup can take
// it.
TEST_F(FailOver, SlotFiveFailsOverSendingBySendingAndAFailingBackupKeepsTheTicketWaiting) {
    r.screen.selectors[2] = "K1";
    r.screen.selectors[3] = "K2";
    r.screen.backup.backups[5] = "K4";
    r.screen.backup.seconds = 0;
    r.printers.failing = {"K1", "K4"};
    order(1, "5");
    r.cycle();
    ASSERT_EQ(r.printers.jobs.size(), 1u);
    EXPECT_EQ(r.printers.jobs[0].printer, "K2");
    EXPECT_EQ(r.printers.jobs[0].lines.at(0), "*******  Controle Cozinha  ********");
    EXPECT_EQ(r.relay.status.ticketsWaiting, 1u);
    r.cycle();
    EXPECT_EQ(r.printers.jobs.size(), 1u);
    EXPECT_EQ(r.relay.status.ticketsWaiting, 1u);

    r.printers.failing = {"K1"};
    r.cycle();
    r.cycle();
    ASSERT_EQ(r.printers.jobs.size(), 2u);
    EXPECT_EQ(r.printers.jobs[1].printer, "K4");
    EXPECT_EQ(r.printers.jobs[1].lines.at(0), kBackupMarker);
    EXPECT_EQ(r.relay.status.ticketsWaiting, 0u);
    const auto recs = records(r);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].rfind("5/1 S K4 impressora reserva (K1: printer failure)", 0), 0u) << recs[0];
    EXPECT_EQ(recs[1], "5/2 S K2 ");
}
