// The tickets window on the real server: the recent tickets listed newest
// first with waiting and failed ones standing out, the selected one's text as
// printed, reprints with their marker lines, discards, the tablet rows set
// aside tried again or discarded, the test slip, and the window opened from
// the main window while the relay goes on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CycleHooks.h"
#include "FakeEscPosPrinter.h"
#include "HostControls.h"
#include "PalmsControls.h"
#include "RelayFixture.h"
#include "data/Statements.h"
#include "platform/Files.h"
#include "platform/QtCodec.h"
#include "relay/Journal.h"
#include "relay/RelayCycle.h"
#include "relay/TestSlip.h"
#include "relay/TicketRecords.h"
#include "windows/UnitPalms.h"
#include "windows/UnitTickets.h"

using namespace gustel;
using test::Relay;

namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }

const char* const kMarker = "*** REIMPRESSAO ***";

class TicketsWindow : public ::testing::Test {
protected:
    Relay r;
    std::vector<std::string> errors;         // texts given to the error handler
    std::vector<std::string> confirmations;  // questions asked
    bool answer = true;                      // the operator's answer to them
    int triedNow = 0;                        // cycles started by "Tentar agora"
    std::unique_ptr<TFormTickets> form;
    db::Connection* tablet = &r.tabletDb;  // the tablet database the window works on

    TicketsWindow() {
        r.openTable("12");
        r.openTable("15");
        r.waiter(1, "Jo\xE3o");
        r.waiter(2, "Bia");
    }
    void TearDown() override { form.reset(); }

    void order(int id, const std::string& mesa, const std::string& slot, const std::string& vend = "1") {
        r.order({id, mesa, slot, vend, "C" + std::to_string(id), "Item " + std::to_string(id), "", 1, 1});
    }
    void cycle() {
        testing::internal::CaptureStderr();
        r.cycle();
        testing::internal::GetCapturedStderr();
    }
    void make() {
        TicketsHooks hooks;
        // The relay's work runs here and now: the window's answers come at
        // once, as from a relay on this thread.
        hooks.onRelay = [this](std::function<void(const RelayParts&, RelayState&)> work) {
            work(RelayParts{r.mainDb, *tablet, r.screen, r.outputs, r.parts.establishmentName}, r.relay);
        };
        hooks.showError = [this](const std::string& e) { errors.push_back(e); };
        hooks.tryNow = [this](std::function<void()> done) {
            ++triedNow;
            cycle();
            done();
        };
        hooks.confirm = [this](const std::string& question) {
            confirmations.push_back(question);
            return answer;
        };
        form = std::make_unique<TFormTickets>(hooks);
        form->show();
        QCoreApplication::processEvents();
    }

    // Three kitchen tickets: A of table 12 sent on K1; B of table 15 failed
    // on K2 (it waited too long); C of table 12 waiting for K3.
    void threeTickets() {
        order(1, "000012", "1");
        cycle();
        r.printers.failAll = true;
        order(2, "000015", "2", "2");
        cycle();
        // It waits a quarter of an hour, by the program's clock (the record's
        // time with it, as the list shows it).
        r.onTablet("update GUSTEL_TICKETS set MOMENT = dateadd(-16 minute to MOMENT) where STATE = 'W'");
        for (auto& [id, since] : r.relay.waitingSince) since -= std::chrono::minutes(16);
        order(3, "000012", "3");
        cycle();
        r.printers.failAll = false;
    }
    std::vector<int32_t> ids() {
        std::vector<int32_t> out;
        for (const auto& t : recentTickets(r.tabletDb, 100)) out.push_back(t.id);
        return out;
    }

    QStringList column(QTableWidget* list, int c) const {
        QStringList out;
        for (int i = 0; i < list->rowCount(); ++i) out << list->item(i, c)->text();
        return out;
    }
    QStringList row(QTableWidget* list, int i) const {
        QStringList out;
        for (int c = 0; c < list->columnCount(); ++c) out << list->item(i, c)->text();
        return out;
    }
    int rowOf(int32_t id) const {
        for (int i = 0; i < form->TicketList->rowCount(); ++i)
            if (form->TicketList->item(i, 0)->data(Qt::UserRole).toInt() == id) return i;
        return -1;
    }
    void choose(const char* destination) {
        const int i = form->DestinationBox->findText(u8(destination));
        ASSERT_GE(i, 0) << destination;
        form->DestinationBox->setCurrentIndex(i);
    }
    QStringList destinations() const {
        QStringList out;
        for (int i = 0; i < form->DestinationBox->count(); ++i) out << form->DestinationBox->itemText(i);
        return out;
    }
    std::string state(int32_t id) { return std::string(1, loadTicket(r.tabletDb, id).state); }
    std::string message() const { return form->MessageLine->text().toStdString(); }
};

QString joined(const std::vector<std::string>& lines) {
    QStringList out;
    for (const auto& l : lines) out << toQString(l);
    return out.join('\n');
}

bool containsLine(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

}  // namespace

TEST_F(TicketsWindow, ListsTheNewestFirstAndWaitingAndFailedOnesStandOut) {
    threeTickets();
    // A bill check, recorded as the close-out records it.
    sql::TicketInsert bill;
    bill.kind = 'B';
    bill.table = "000015";
    bill.destination = "Visualizar";
    bill.text = "CONTA\r\n";
    db::exec(r.tabletDb, sql::ticketInsert(bill));
    make();

    const auto records = recentTickets(r.tabletDb, 100);
    ASSERT_EQ(records.size(), 4u);
    ASSERT_EQ(form->TicketList->rowCount(), 4);
    // Newest first: the bill check, then C, B and A.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(form->TicketList->item(i, 0)->data(Qt::UserRole).toInt(),
                  records[static_cast<size_t>(i)].id);
    EXPECT_GT(records[0].id, records[1].id);
    EXPECT_GT(records[1].id, records[2].id);
    EXPECT_GT(records[2].id, records[3].id);

    auto when = [&](int i) {
        const std::tm& t = records[static_cast<size_t>(i)].moment;
        return toQString(RegionalSettings::fixed().formatDate(t) + " " +
                         RegionalSettings::fixed().formatTime(t));
    };
    // The first column: the ticket's number, as the log names it.
    auto number = [&](int i) { return QString::number(records[static_cast<size_t>(i)].id); };
    EXPECT_EQ(row(form->TicketList, 0),
              (QStringList{number(0), when(0), "Conta", "000015", "", "", "Visualizar", "enviado", "1", ""}));
    EXPECT_EQ(row(form->TicketList, 1), (QStringList{number(1), when(1), "Cozinha", "000012", u8("João"), "3",
                                                     "K3", "aguardando", "1", "printer failure"}));
    EXPECT_EQ(row(form->TicketList, 2), (QStringList{number(2), when(2), "Cozinha", "000015", "Bia", "2",
                                                     "K2", "falhou", "1", "printer failure"}));
    EXPECT_EQ(row(form->TicketList, 3), (QStringList{number(3), when(3), "Cozinha", "000012", u8("João"), "1",
                                                     "K1", "enviado", "1", ""}));
    EXPECT_EQ(form->TicketList->horizontalHeaderItem(0)->text(), u8("Nº"));
    EXPECT_EQ(form->TicketList->horizontalHeaderItem(4)->text(), u8("Garçom"));
    EXPECT_EQ(form->TicketList->horizontalHeaderItem(9)->text(), u8("Último erro"));

    // Waiting and failed rows: bold on a colour of their own, each state its
    // own; the others as the list draws every row.
    const QBrush waiting = form->TicketList->item(1, 0)->background();
    const QBrush failed = form->TicketList->item(2, 0)->background();
    EXPECT_NE(waiting.style(), Qt::NoBrush);
    EXPECT_NE(failed.style(), Qt::NoBrush);
    EXPECT_NE(waiting.color(), failed.color());
    for (int c = 0; c < form->TicketList->columnCount(); ++c) {
        for (int i : {1, 2}) {
            EXPECT_TRUE(form->TicketList->item(i, c)->font().bold()) << i << "," << c;
            EXPECT_EQ(form->TicketList->item(i, c)->background(), i == 1 ? waiting : failed) << i << "," << c;
        }
        for (int i : {0, 3}) {
            EXPECT_FALSE(form->TicketList->item(i, c)->font().bold()) << i << "," << c;
            EXPECT_EQ(form->TicketList->item(i, c)->background().style(), Qt::NoBrush) << i << "," << c;
        }
    }
    EXPECT_TRUE(errors.empty());

    // New tickets appear when the window reads the records again, the
    // selection staying on its ticket.
    form->selectTicket(records[2].id);
    order(4, "000015", "4", "2");
    cycle();
    form->RefreshButton->click();
    ASSERT_EQ(form->TicketList->rowCount(), 5);
    EXPECT_EQ(form->TicketList->item(0, 6)->text(), "K4");
    EXPECT_EQ(form->selectedTicket(), records[2].id);
}

TEST_F(TicketsWindow, ShowsTheSelectedTicketAsPrinted) {
    threeTickets();
    make();
    EXPECT_TRUE(form->TicketText->toPlainText().isEmpty());
    EXPECT_FALSE(form->ReprintButton->isEnabled());
    const auto list = ids();
    ASSERT_EQ(list.size(), 3u);

    // A: printed on K1, shown line for line, accents as printed.
    form->selectTicket(list[2]);
    ASSERT_EQ(r.printers.jobs.size(), 1u);
    EXPECT_EQ(form->TicketText->toPlainText(), joined(r.printers.jobs[0].lines));
    EXPECT_TRUE(form->TicketText->toPlainText().contains(u8("Garcom :João")));
    EXPECT_EQ(form->TicketText->font().family(), "Lucida Console");
    EXPECT_TRUE(form->TicketText->isReadOnly());
    EXPECT_TRUE(form->ReprintButton->isEnabled());
    EXPECT_FALSE(form->DiscardButton->isEnabled());  // sent: nothing to end

    // C: never printed; shown as it waits.
    form->selectTicket(list[0]);
    const TicketRecord c = loadTicket(r.tabletDb, list[0]);
    EXPECT_EQ(form->TicketText->toPlainText(), joined(c.ticket.lines));
    EXPECT_TRUE(form->TicketText->toPlainText().contains("C3"));
    EXPECT_TRUE(form->DiscardButton->isEnabled());
    form->selectTicket(list[1]);
    EXPECT_TRUE(form->TicketText->toPlainText().contains("C2"));
    EXPECT_TRUE(form->DiscardButton->isEnabled());
}

TEST_F(TicketsWindow, ReprintsWithTheMarkerLinesToItsOwnOrAnotherDestination) {
    threeTickets();
    make();
    const auto list = ids();  // C, B, A
    const TicketRecord b = loadTicket(r.tabletDb, list[1]);
    auto dateLine = [](const TicketRecord& t) {
        return RegionalSettings::fixed().formatDate(t.moment) + " - " +
               RegionalSettings::fixed().formatTime(t.moment);
    };

    // The destinations are those of the selectors, after the ticket's own.
    form->selectTicket(list[1]);
    EXPECT_EQ(destinations(), (QStringList{u8("(destino próprio)"), "K1", "K2", "K3", "K4", "Informar Porta",
                                           "Monitor Cozinha", "Nao Imprimir", "Visualizar"}));
    EXPECT_EQ(form->DestinationBox->currentIndex(), 0);

    // B failed for good: a reprint to its own destination (the slot's
    // selector now) sends it, with the marker and its original date and time.
    r.screen.selectors[3] = "K3";
    form->ReprintButton->click();
    ASSERT_EQ(r.printers.jobs.size(), 2u);
    const auto& job = r.printers.jobs.back();
    EXPECT_EQ(job.printer, "K3");
    ASSERT_EQ(job.lines.size(), b.ticket.lines.size() + 2);
    EXPECT_EQ(job.lines[0], kMarker);
    EXPECT_EQ(job.lines[1], dateLine(b));
    EXPECT_EQ(std::vector<std::string>(job.lines.begin() + 2, job.lines.end()), b.ticket.lines);
    EXPECT_NE(message().find("reimpresso"), std::string::npos) << message();

    // Recorded: the newest row is the reprint, the original counts as sent and
    // no longer stands out.
    ASSERT_EQ(form->TicketList->rowCount(), 4);
    EXPECT_EQ(form->TicketList->item(0, 2)->text(), u8("Cozinha (reimpressão)"));
    EXPECT_EQ(form->TicketList->item(0, 7)->text(), "enviado");
    EXPECT_EQ(state(list[1]), "S");
    EXPECT_EQ(form->TicketList->item(rowOf(list[1]), 7)->text(), "enviado");
    EXPECT_FALSE(form->TicketList->item(rowOf(list[1]), 0)->font().bold());
    EXPECT_EQ(form->selectedTicket(), list[1]);
    EXPECT_EQ(r.relay.status.ticketsFailed, 0u);

    // A to another destination chosen from the list.
    form->selectTicket(list[2]);
    choose("K4");
    form->ReprintButton->click();
    ASSERT_EQ(r.printers.jobs.size(), 3u);
    EXPECT_EQ(r.printers.jobs.back().printer, "K4");
    EXPECT_EQ(r.printers.jobs.back().lines[0], kMarker);
    EXPECT_EQ(r.printers.jobs.back().lines[1], dateLine(loadTicket(r.tabletDb, list[2])));
    // The rest is the ticket as it was printed, to its last feed line.
    EXPECT_EQ(std::vector<std::string>(r.printers.jobs.back().lines.begin() + 2,
                                       r.printers.jobs.back().lines.end()),
              r.printers.jobs[0].lines);

    // To the preview window.
    choose("Visualizar");
    form->ReprintButton->click();
    ASSERT_EQ(r.preview.shown.size(), 1u);
    EXPECT_EQ(r.preview.shown[0].lines.at(0), kMarker);

    // A reprint that fails says so in the message line and is recorded failed.
    r.printers.failAll = true;
    choose("K1");
    testing::internal::CaptureStderr();
    form->ReprintButton->click();
    testing::internal::GetCapturedStderr();
    EXPECT_NE(message().find("falhou"), std::string::npos) << message();
    EXPECT_NE(message().find("printer failure"), std::string::npos) << message();
    EXPECT_EQ(form->TicketList->item(0, 7)->text(), "falhou");
    EXPECT_TRUE(errors.empty());

    // A bill check offers the bill check selector's entries.
    sql::TicketInsert bill;
    bill.kind = 'B';
    bill.table = "000015";
    bill.destination = "K1";
    bill.text = "CONTA\r\nTOTAL\r\n";
    db::exec(r.tabletDb, sql::ticketInsert(bill));
    form->RefreshButton->click();
    form->selectTicket(ids()[0]);
    EXPECT_EQ(destinations(), (QStringList{u8("(destino próprio)"), "K1", "K2", "K3", "K4", "Informar Porta",
                                           "Nao Imprimir", "Visualizar"}));
    EXPECT_EQ(form->DestinationBox->currentText(), "K1");  // the choice stays
    r.printers.failAll = false;
    form->ReprintButton->click();
    EXPECT_EQ(r.printers.jobs.back().printer, "K1");
    EXPECT_EQ(r.printers.jobs.back().lines,
              (std::vector<std::string>{kMarker, r.printers.jobs.back().lines[1], "CONTA", "TOTAL"}));
}

TEST_F(TicketsWindow, DiscardEndsAWaitingOrFailedTicket) {
    threeTickets();
    make();
    const auto list = ids();  // C waiting, B failed, A sent
    EXPECT_EQ(r.relay.status.ticketsWaiting, 1u);

    form->selectTicket(list[2]);
    EXPECT_FALSE(form->DiscardButton->isEnabled());
    form->discardButtonClick();  // a sent ticket stays as it is
    EXPECT_EQ(state(list[2]), "S");

    EXPECT_TRUE(confirmations.empty());

    // Only once the operator says so, told that the items stay on the bill.
    form->selectTicket(list[0]);
    ASSERT_TRUE(form->DiscardButton->isEnabled());
    answer = false;
    form->DiscardButton->click();
    ASSERT_EQ(confirmations.size(), 1u);
    EXPECT_NE(confirmations[0].find("ticket " + std::to_string(list[0]) + " (mesa 000012)"),
              std::string::npos)
        << confirmations[0];
    EXPECT_NE(confirmations[0].find("continuam na conta da mesa"), std::string::npos) << confirmations[0];
    EXPECT_EQ(state(list[0]), "W");
    EXPECT_TRUE(form->DiscardButton->isEnabled());
    answer = true;
    form->DiscardButton->click();
    EXPECT_EQ(confirmations.size(), 2u);
    EXPECT_EQ(state(list[0]), "D");
    EXPECT_EQ(form->TicketList->item(rowOf(list[0]), 7)->text(), "descartado");
    EXPECT_FALSE(form->TicketList->item(rowOf(list[0]), 0)->font().bold());
    EXPECT_FALSE(form->DiscardButton->isEnabled());
    EXPECT_EQ(r.relay.status.ticketsWaiting, 0u);
    EXPECT_NE(message().find("descartado"), std::string::npos) << message();

    form->selectTicket(list[1]);
    form->DiscardButton->click();
    EXPECT_EQ(state(list[1]), "D");

    // The relay no longer sends them, now that K3 would print.
    cycle();
    EXPECT_EQ(r.printers.jobs.size(), 1u);
    EXPECT_EQ(state(list[0]), "D");
    EXPECT_TRUE(errors.empty());
}

// Bill requests held by the relay are listed with why; "Tentar agora" on a
// waiting ticket or a failing bill tries them at once.
TEST_F(TicketsWindow, HeldBillsAreListedAndTryNowSendsWhatWaits) {
    order(1, "000012", "1");
    // An item of table 15 for a waiter the restaurant system does not know:
    // it stays on its way, and holds its table's bill.
    order(2, "000015", "2", "9");
    r.onTablet("insert into mesa (id, mesa, COZINHA, Quant) values (50, '12', '7', 2)");
    r.onTablet("insert into mesa (id, mesa, COZINHA, Quant) values (51, '15', '7', 2)");
    r.screen.selectors[1] = "K1";
    r.printers.failAll = true;
    cycle();
    make();

    ASSERT_EQ(form->BillList->rowCount(), 2);
    QStringList table12 = row(form->BillList, 0), table15 = row(form->BillList, 1);
    if (table12[0] != "12") std::swap(table12, table15);
    EXPECT_EQ(table12.mid(0, 3), (QStringList{"12", "falhou", "K1"})) << table12.join('|').toStdString();
    EXPECT_FALSE(table12[3].isEmpty());
    EXPECT_EQ(table15.mid(0, 2), (QStringList{"15", "aguardando itens"}));
    EXPECT_EQ(table15[3], "aguardando 1 item a caminho do caixa");
    EXPECT_EQ(form->BillsBox->title(), "Contas em espera (2)");

    // Only a waiting ticket can be tried now.
    const auto list = ids();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(state(list[0]), "W");
    form->selectTicket(list[0]);
    ASSERT_TRUE(form->TryNowButton->isEnabled());
    EXPECT_FALSE(form->TryBillButton->isEnabled());

    r.printers.failAll = false;
    form->TryNowButton->click();
    EXPECT_EQ(triedNow, 1);
    EXPECT_EQ(state(list[0]), "S");
    EXPECT_EQ(message(), "Enviado");
    EXPECT_FALSE(form->TryNowButton->isEnabled());
    // The bill of table 12 went out in the same try; table 15's still waits.
    ASSERT_EQ(form->BillList->rowCount(), 1);
    EXPECT_EQ(form->BillList->item(0, 0)->text(), "15");
    ASSERT_EQ(r.printers.jobs.size(), 2u);

    // A bill whose destination fails again is tried from its own list.
    r.onTablet("insert into mesa (id, mesa, COZINHA, Quant) values (52, '12', '7', 1)");
    r.printers.failAll = true;
    cycle();
    form->refresh();
    ASSERT_EQ(form->BillList->rowCount(), 2);
    for (int i = 0; i < 2; ++i)
        if (form->BillList->item(i, 0)->text() == "12") form->BillList->selectRow(i);
    ASSERT_TRUE(form->TryBillButton->isEnabled());
    r.printers.failAll = false;
    form->TryBillButton->click();
    EXPECT_EQ(triedNow, 2);
    EXPECT_EQ(message(), "Enviada");
    EXPECT_EQ(r.printers.jobs.size(), 3u);
    EXPECT_EQ(form->BillList->rowCount(), 1);
    EXPECT_TRUE(errors.empty());
}

// "Tentar agora" says what came of the try: the error in red while the
// ticket still fails (its destination found down by its check is tried all
// the same, and the try counts), "Enviado" in green once it went out.
TEST_F(TicketsWindow, TryNowSaysWhatCameOfIt) {
    const std::string broken = r.folder.file("falta/cozinha.txt");
    r.screen.selectors[2] = "Informar Porta";
    r.screen.addresses[1] = broken;
    order(1, "000012", "1");
    cycle();
    const auto list = ids();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(state(list[0]), "W");
    const int before = loadTicket(r.tabletDb, list[0]).attempts;
    make();
    form->selectTicket(list[0]);
    ASSERT_TRUE(form->TryNowButton->isEnabled());

    form->TryNowButton->click();
    EXPECT_EQ(triedNow, 1);
    TicketRecord record = loadTicket(r.tabletDb, list[0]);
    EXPECT_EQ(record.state, 'W');
    EXPECT_EQ(record.attempts, before + 1);
    EXPECT_EQ(fromQString(form->MessageLine->text()), "N\xE3o enviado: " + record.error);
    EXPECT_NE(record.error.find(broken), std::string::npos) << record.error;
    EXPECT_TRUE(form->MessageLine->styleSheet().contains("#B00000"));
    EXPECT_EQ(form->TicketList->item(rowOf(list[0]), 8)->text(), QString::number(before + 1));

    form->TryNowButton->click();
    EXPECT_EQ(loadTicket(r.tabletDb, list[0]).attempts, before + 2);

    r.screen.addresses[1] = r.folder.file("cozinha.txt");
    form->TryNowButton->click();
    record = loadTicket(r.tabletDb, list[0]);
    EXPECT_EQ(record.state, 'S');
    EXPECT_EQ(record.attempts, before + 3);
    EXPECT_EQ(message(), "Enviado");
    EXPECT_TRUE(form->MessageLine->styleSheet().contains("#1B5E20"));
    EXPECT_TRUE(files::exists(r.folder.file("cozinha.txt")));
    EXPECT_TRUE(errors.empty());
}

TEST_F(TicketsWindow, SetAsideRowsAreListedWithTheirErrorTriedAgainOrDiscarded) {
    // A price and a quantity the main database cannot hold, among good rows.
    order(1, "000012", "1");
    r.orderUnholdableRows();
    cycle();
    ASSERT_EQ(r.relay.status.rowsSetAside, 2u);
    make();

    ASSERT_EQ(form->SetAsideList->rowCount(), 2);
    std::map<int32_t, std::string> moments;
    for (const auto& e : readJournal(r.tabletDb)) moments[e.tabletId] = e.moment;
    const QStringList first = row(form->SetAsideList, 0);
    EXPECT_EQ(first.mid(0, 4), (QStringList{"20", toQString(moments[20]), "000012", "P20 Caro"}));
    EXPECT_EQ(first[4], u8("o valor 1e+300 do campo valor não cabe no banco principal"));
    EXPECT_EQ(row(form->SetAsideList, 1).mid(0, 4),
              (QStringList{"21", toQString(moments[21]), "000015", "P21 Muito"}));
    EXPECT_EQ(form->SetAsideBox->title(), u8("Linhas do tablet separadas (2)"));
    EXPECT_FALSE(form->RetryButton->isEnabled());
    EXPECT_FALSE(form->DiscardRowButton->isEnabled());

    // Mended and tried again: the next cycle relays it once.
    r.onTablet("update mesa set Valor = 10 where id = 20");
    form->SetAsideList->selectRow(0);
    ASSERT_TRUE(form->RetryButton->isEnabled());
    form->RetryButton->click();
    EXPECT_EQ(form->SetAsideList->rowCount(), 1);
    EXPECT_EQ(form->SetAsideList->item(0, 0)->text(), "21");
    cycle();
    EXPECT_EQ(Relay::rows(r.mainDb, "select count(*) from mesa where codigo = 'P20'"),
              std::vector<std::string>{"1"});
    EXPECT_EQ(r.relay.status.rowsSetAside, 1u);

    // Discarded only once the operator says so.
    form->SetAsideList->selectRow(0);
    answer = false;
    form->DiscardRowButton->click();
    ASSERT_EQ(confirmations.size(), 1u);
    EXPECT_NE(confirmations[0].find("linha 21"), std::string::npos) << confirmations[0];
    EXPECT_NE(confirmations[0].find("P21 Muito"), std::string::npos) << confirmations[0];
    EXPECT_EQ(form->SetAsideList->rowCount(), 1);
    EXPECT_EQ(Relay::rows(r.tabletDb, "select count(*) from mesa where id = 21"),
              std::vector<std::string>{"1"});

    answer = true;
    form->DiscardRowButton->click();
    EXPECT_EQ(confirmations.size(), 2u);
    EXPECT_EQ(form->SetAsideList->rowCount(), 0);
    EXPECT_EQ(Relay::rows(r.tabletDb, "select count(*) from mesa where id = 21"),
              std::vector<std::string>{"0"});
    EXPECT_TRUE(readJournal(r.tabletDb).empty());
    cycle();
    EXPECT_EQ(Relay::rows(r.mainDb, "select count(*) from mesa where codigo = 'P21'"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(r.relay.status.rowsSetAside, 0u);
    EXPECT_TRUE(errors.empty());
}

// Rows without a usable key are listed with their reason; "Tentar de novo"
// is not offered (they go on by themselves once their id is unique), and
// "Descartar" removes exactly the row shown, never another with its id.
TEST_F(TicketsWindow, RowsWithoutAUsableKeyAreListedAndDiscardedByTheirValues) {
    order(7, "000012", "1");
    r.order({7, "000012", "2", "1", "C7b", "Item 7b", "", 1, 1});
    r.onTablet(
        "insert into mesa (mesa, imp, COZINHA, vend, Codigo, Nomep, Texto, Valor, Quant) values "
        "('000012', '1', '9', '1', 'CN', 'Sem id', '', 1, 1)");
    cycle();
    EXPECT_TRUE(r.printers.jobs.empty());
    EXPECT_EQ(r.relay.status.rowsSetAside, 3u);
    make();
    ASSERT_EQ(form->SetAsideList->rowCount(), 3);
    std::map<std::string, QStringList> byProduct;
    for (int i = 0; i < 3; ++i)
        byProduct[row(form->SetAsideList, i)[3].toStdString()] = row(form->SetAsideList, i);
    EXPECT_EQ(byProduct["CN Sem id"][0], "(sem id)");
    EXPECT_EQ(byProduct["CN Sem id"][4], "id ausente");
    EXPECT_EQ(byProduct["C7b Item 7b"][0], "7");
    EXPECT_EQ(byProduct["C7b Item 7b"][4], "id repetido");

    int shared = -1;
    for (int i = 0; i < 3; ++i)
        if (row(form->SetAsideList, i)[3] == "C7b Item 7b") shared = i;
    form->SetAsideList->selectRow(shared);
    EXPECT_FALSE(form->RetryButton->isEnabled());
    ASSERT_TRUE(form->DiscardRowButton->isEnabled());
    answer = true;
    form->DiscardRowButton->click();
    EXPECT_EQ(Relay::rows(r.tabletDb, "select Codigo from mesa where id = 7"),
              std::vector<std::string>{"C7"});
    // Its twin's id is unique now: it flows on, printed and copied once.
    cycle();
    EXPECT_EQ(Relay::rows(r.mainDb, "select codigo from mesa"), std::vector<std::string>{"C7"});
    EXPECT_EQ(r.printers.jobs.size(), 1u);
    EXPECT_EQ(r.relay.status.rowsSetAside, 1u);
    EXPECT_TRUE(errors.empty());
}

// "Tentar de novo" reads the row again first: a row that the relay would set
// aside again at once (a waiter code that is no whole number), or that is no
// longer there, stays as it is and the message line says why; once mended
// it goes back.
TEST_F(TicketsWindow, RetryOfARowStillRefusedChangesNothingAndSaysWhy) {
    // A restaurant whose waiter codes are texts: the batch finds the row by
    // its code, the transfer cannot read it as a number.
    r.onMain("alter table vendedor alter codigo type varchar(11)");
    r.onMain("insert into vendedor (codigo, Nome) values ('A1', 'Carla')");
    r.onTablet(
        "insert into mesa (id, mesa, imp, COZINHA, vend, Codigo, Nomep, Texto, Valor, Quant) values "
        "(22, '000012', '1', '9', 'A1', 'P22', 'Vend', '', 1, 1)");
    r.orderUnholdableRows();
    cycle();
    ASSERT_EQ(r.relay.status.rowsSetAside, 3u);
    make();
    ASSERT_EQ(form->SetAsideList->rowCount(), 3);
    auto asideRow = [&](const char* id) {
        for (int i = 0; i < form->SetAsideList->rowCount(); ++i)
            if (form->SetAsideList->item(i, 0)->text() == id) return i;
        return -1;
    };
    const auto journalBefore = readJournal(r.tabletDb);
    auto said = [&] { return fromQString(form->MessageLine->text()); };  // Windows-1252, as the texts here
    auto journalText = [](const std::vector<JournalEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(std::to_string(e.tabletId) + e.state + e.error + e.moment);
        return out;
    };

    // The waiter code still no whole number.
    form->SetAsideList->selectRow(asideRow("22"));
    form->RetryButton->click();
    EXPECT_NE(said().find("A linha 22 do tablet continua separada: "), std::string::npos) << message();
    EXPECT_NE(said().find("(Vend) n\xE3o \xE9 um n\xFAmero inteiro"), std::string::npos) << message();
    EXPECT_NE(form->MessageLine->styleSheet().indexOf("#B00000"), -1);  // told as a failure

    // A price the main table still cannot hold.
    form->SetAsideList->selectRow(asideRow("20"));
    form->RetryButton->click();
    EXPECT_NE(
        said().find("A linha 20 do tablet continua separada: o valor 1e+300 do campo valor n\xE3o cabe no "
                    "banco principal"),
        std::string::npos)
        << message();

    // A row removed from the tablet database behind the window's back.
    r.onTablet("delete from mesa where id = 20");
    form->SetAsideList->selectRow(asideRow("20"));
    form->RetryButton->click();
    EXPECT_NE(
        said().find("A linha 20 do tablet continua separada: ela n\xE3o est\xE1 mais no banco do tablet"),
        std::string::npos)
        << message();

    // A second row with the id of the set-aside row 21 (the tablets' table
    // has no key on its ids): the relay could not tell them apart.
    r.onTablet(
        "insert into mesa (id, mesa, imp, COZINHA, vend, Codigo, Nomep, Texto, Valor, Quant) values "
        "(21, '000015', '2', '9', '2', 'P21B', 'Outro', '', 1, 1)");
    form->SetAsideList->selectRow(asideRow("21"));
    form->RetryButton->click();
    EXPECT_NE(
        said().find(
            "A linha 21 do tablet continua separada: 2 linhas do banco do tablet t\xEAm o n\xFAmero 21"),
        std::string::npos)
        << message();
    r.onTablet("delete from mesa where Codigo = 'P21B'");

    // Nothing changed: the journal, the list, the relay's count.
    EXPECT_EQ(journalText(readJournal(r.tabletDb)), journalText(journalBefore));
    form->RefreshButton->click();
    EXPECT_EQ(form->SetAsideList->rowCount(), 3);
    cycle();
    EXPECT_EQ(Relay::rows(r.mainDb, "select count(*) from mesa where codigo = 'P22'"),
              std::vector<std::string>{"0"});
    EXPECT_TRUE(errors.empty());

    // Mended (a waiter whose code is a number): it goes back and is relayed.
    r.onMain("insert into vendedor (codigo, Nome) values ('7', 'Davi')");
    r.onTablet("update mesa set vend = '7' where id = 22");
    form->RefreshButton->click();
    form->SetAsideList->selectRow(asideRow("22"));
    form->RetryButton->click();
    EXPECT_NE(said().find("volta ao pr\xF3ximo ciclo"), std::string::npos) << message();
    cycle();
    EXPECT_EQ(Relay::rows(r.mainDb, "select count(*) from mesa where codigo = 'P22'"),
              std::vector<std::string>{"1"});
}

TEST_F(TicketsWindow, ATestSlipReachesItsDestinationWithTheAccentedLetters) {
    make();
    const std::string accents = "\xE3\xF5\xE7\xC3\xD5\xC7\xE9\x80";
    const test::FixedClock clock;
    const std::string now = RegionalSettings::fixed().formatDate(clock.value) + " - " +
                            RegionalSettings::fixed().formatTime(clock.value);
    test::LoopbackPrinter network(test::LoopbackPrinter::Mode::EscPos);
    const std::string file = r.folder.file("cozinha3.txt");
    r.screen.addresses[2] = network.address("escpos", "?codepage=16");
    r.screen.addresses[3] = file;
    r.screen.selectors[3] = "K2";

    struct Case {
        int slot;
        const char* destination;  // nullptr: the slot's own
        const char* printer;      // where it prints; nullptr: no printer
    };
    const Case cases[] = {
        {1, "K3", "K3"},
        {2, nullptr, "K2"},
        {2, "Informar Porta", nullptr},  // Edit31: the network printer
        {3, "Informar Porta", nullptr},  // Edit32: the file
        {4, "Visualizar", nullptr},
    };
    for (const Case& c : cases) {
        const size_t jobs = r.printers.jobs.size();
        form->SlotBox->setCurrentIndex(c.slot - 1);
        if (c.destination)
            choose(c.destination);
        else
            form->DestinationBox->setCurrentIndex(0);
        form->TestButton->click();
        EXPECT_NE(message().find("enviada"), std::string::npos) << message();
        if (!c.printer) continue;
        ASSERT_EQ(r.printers.jobs.size(), jobs + 1) << c.slot;
        const auto& job = r.printers.jobs.back();
        EXPECT_EQ(job.printer, c.printer);
        EXPECT_TRUE(containsLine(job.lines, accents));
        EXPECT_TRUE(containsLine(job.lines, now));
        EXPECT_TRUE(containsLine(job.lines, "Cozinha (" + std::to_string(c.slot) + ")"));
    }

    // The network printer got the code page's choice and the letters as
    // Windows-1252 bytes.
    const auto connections = network.connections(1);
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_NE(connections[0].data.find("\x1Bt\x10"), std::string::npos);
    EXPECT_NE(connections[0].data.find(accents), std::string::npos);
    EXPECT_NE(connections[0].data.find("Cozinha (2)"), std::string::npos);
    // The file of slot 3's address box holds them too.
    const std::string written = files::readAll(file);
    EXPECT_NE(written.find(accents + "\r\n"), std::string::npos);
    EXPECT_NE(written.find("Cozinha (3)"), std::string::npos);
    ASSERT_EQ(r.preview.shown.size(), 1u);
    EXPECT_TRUE(containsLine(r.preview.shown[0].lines, accents));

    // The kitchen monitor prints nothing: no slip goes there.
    choose("Monitor Cozinha");
    form->TestButton->click();
    EXPECT_NE(message().find("Monitor Cozinha"), std::string::npos) << message();
    EXPECT_EQ(Relay::rows(r.mainDb, "select count(*) from cozinha2"), std::vector<std::string>{"0"});

    // A failing printer: the message line says why.
    r.printers.failAll = true;
    choose("K1");
    testing::internal::CaptureStderr();
    form->TestButton->click();
    testing::internal::GetCapturedStderr();
    EXPECT_NE(message().find("printer failure"), std::string::npos) << message();

    // Slips are not tickets: nothing recorded, nothing to send again.
    EXPECT_TRUE(recentTickets(r.tabletDb, 100).empty());
    EXPECT_EQ(form->TicketList->rowCount(), 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(TicketsWindow, ErrorsOfTheDatabaseGoToTheMessageLineOrTheErrorHandler) {
    threeTickets();
    make();
    const auto list = ids();
    form->selectTicket(list[0]);
    const QString shown = form->TicketText->toPlainText();

    // The tablet database out of reach: an action's error goes to the error
    // handler; reading the records says so on the message line, and the list
    // stays as it was read last.
    test::TestFolder elsewhere;
    db::Connection gone("127.0.0.1:" + elsewhere.file("gone.fdb"), test::kUser, test::kPassword);
    tablet = &gone;
    form->ReprintButton->click();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("gone.fdb"), std::string::npos) << errors[0];
    EXPECT_EQ(r.printers.jobs.size(), 1u);
    EXPECT_NE(form->MessageLine->text().indexOf(u8("Não foi possível ler os tickets")), -1) << message();
    EXPECT_EQ(form->TicketList->rowCount(), 3);
    EXPECT_EQ(form->selectedTicket(), list[0]);
    EXPECT_EQ(form->TicketText->toPlainText(), shown);
    form->DiscardButton->click();
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_EQ(state(list[0]), "W");

    // Back: the next reading clears the message.
    tablet = &r.tabletDb;
    form->RefreshButton->click();
    EXPECT_TRUE(form->MessageLine->text().isEmpty()) << message();
    EXPECT_EQ(form->TicketList->rowCount(), 3);
}

// The main window's "Tickets" opens the window beside it, not modal: the
// relay's cycles go on while it is open and it shows their tickets; a
// reprint to its own destination reads the main window's selector now.
TEST(TicketsFromTheMainWindow, TheWindowIsNotModalAndTheRelayGoesOn) {
    Relay r;
    r.openTable("12");
    r.waiter(1, "Ana");
    PalmsHooks hooks;
    hooks.networkCheck = [] {};
    hooks.establishmentName = [] { return std::string("Bar"); };
    int cycles = 0;
    hooks.relayCycleSteps = test::realCycle([&] { ++cycles; });
    std::vector<std::string> errors;
    hooks.showError = [&](const std::string& e) { errors.push_back(e); };
    TFormPalms palms(r.mainDb, r.printers, r.preview, r.clock, RegionalSettings::fixed(), hooks);
    ASSERT_TRUE(palms.startupCompleted());
    test::ui(&palms).ComboBox2->setEditText("K1");
    palms.show();

    EXPECT_EQ(test::ui(&palms).TicketsButton->text(), "Tickets");
    EXPECT_EQ(test::ui(&palms).TicketsButton->pos(), QPoint(90, 354));
    EXPECT_EQ(test::ui(&palms).BitBtn1->pos(), QPoint(8, 354));
    EXPECT_FALSE(
        test::ui(&palms).TicketsButton->geometry().intersects(test::ui(&palms).StatusLine->geometry()));
    EXPECT_FALSE(
        test::ui(&palms).TicketsButton->geometry().intersects(test::ui(&palms).RadioGroup1->geometry()));
    EXPECT_EQ(palms.ticketsWindow(), nullptr);

    test::ui(&palms).TicketsButton->click();
    TFormTickets* tickets = palms.ticketsWindow();
    ASSERT_NE(tickets, nullptr);
    EXPECT_TRUE(tickets->isVisible());
    EXPECT_TRUE(tickets->isWindow());
    EXPECT_FALSE(tickets->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(tickets->windowTitle(), "Tickets");
    EXPECT_EQ(tickets->TicketList->rowCount(), 0);
    test::ui(&palms).TicketsButton->click();  // the same window again
    EXPECT_EQ(palms.ticketsWindow(), tickets);

    // An order while the window is open: a cycle relays it and the window
    // shows its ticket by itself.
    r.order({1, "000012", "1", "1", "C1", "Item", "", 1, 1});
    tickets->RefreshTimer->setInterval(100);
    test::onRelayTimer(palms, "Timer3", [](QTimer& t) { t.start(10); });
    test::onRelayTimer(palms, "Timer2", [](QTimer& t) { t.setInterval(50); });
    QTRY_COMPARE_WITH_TIMEOUT(tickets->TicketList->rowCount(), 1, 10000);
    EXPECT_GE(cycles, 1);
    EXPECT_TRUE(tickets->isVisible());
    ASSERT_EQ(r.printers.jobs.size(), 1u);
    EXPECT_EQ(r.printers.jobs[0].printer, "K1");

    // Its own destination is the selector's text as it is now.
    test::ui(&palms).ComboBox2->setEditText("K2");
    tickets->selectTicket(tickets->TicketList->item(0, 0)->data(Qt::UserRole).toInt());
    QCoreApplication::processEvents();
    tickets->ReprintButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(r.printers.jobs.size(), 2u, 10000);
    EXPECT_EQ(r.printers.jobs[1].printer, "K2");
    EXPECT_EQ(r.printers.jobs[1].lines[0], kMarker);
    EXPECT_TRUE(errors.empty());
    test::onRelayTimer(palms, "Timer2", [](QTimer& t) { t.stop(); });
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
