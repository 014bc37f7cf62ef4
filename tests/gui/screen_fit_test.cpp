// The windows on a small screen: under Qt's offscreen platform with two
// screens, 1024 x 768 and 1920 x 1080 beside it, the tickets window opens
// with every button and the ticket's text on the screen, grows and shrinks
// with its layouts, and opens beside the main window where there is room.
// Both windows carry the program's icon.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "PalmsControls.h"
#include "RelayFixture.h"
#include "RelayingHooks.h"
#include "platform/QtCodec.h"
#include "windows/QtProgramIcon.h"
#include "windows/UnitPalms.h"
#include "windows/UnitTickets.h"

using namespace gustel;
using test::Relay;

namespace {

// The same geometries that main writes into the offscreen platform's configuration: the small
// screen at the origin, the large one starting at x 1024, right beside it.
const QRect kSmall(0, 0, 1024, 768);
const QRect kLarge(1024, 0, 1920, 1080);

class SmallScreen : public ::testing::Test {
protected:
    Relay r;
    std::unique_ptr<TFormPalms> palms;

    // Table 12 is opened and waiter 1 added before SetUp builds the main window on this relay.
    SmallScreen() {
        r.openTable("12");
        r.waiter(1, "Ana");
    }
    void SetUp() override {
        // Any error that the hooks report fails the test.
        const PalmsHooks hooks = test::relayingHooks([](const std::string& e) { ADD_FAILURE() << e; });
        // Standard error is captured from before the window is made until TearDown, which reads
        // and drops it, keeping the window's log out of the test output.
        testing::internal::CaptureStderr();
        palms = std::make_unique<TFormPalms>(r.mainDb, r.printers, r.preview, r.clock,
                                             RegionalSettings::fixed(), hooks);
    }
    void TearDown() override {
        // The window is destroyed before the capture is read, so what it writes while closing is
        // captured too.
        palms.reset();
        testing::internal::GetCapturedStderr();
    }
    // The main window centred on the small screen, as a start puts it on
    // its screen.
    void centreOnTheSmallScreen() {
        // The centre of 1024 x 768 is (512, 384); a window of 600 x 400 would go to (212, 184).
        palms->move(kSmall.center() - QPoint(palms->width() / 2, palms->height() / 2));
    }
    TFormTickets* openTickets() {
        palms->show();
        // The window is opened through the button, as the operator does; the main window must be
        // shown first.
        test::ui(palms.get()).TicketsButton->click();
        TFormTickets* tickets = palms->ticketsWindow();
        // Waiting until the window is exposed makes the geometry read afterwards the one it was
        // placed with; a null window is returned as it is for the caller to check.
        if (tickets && !QTest::qWaitForWindowExposed(tickets)) ADD_FAILURE() << "tickets window not shown";
        return tickets;
    }
};

// Every push button of the window, as placed on the screen.
std::vector<std::pair<QString, QRect>> buttonsOnScreen(QWidget* window) {
    std::vector<std::pair<QString, QRect>> out;
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->isVisibleTo(window))
            out.emplace_back(b->text(), QRect(b->mapToGlobal(QPoint(0, 0)), b->size()));
    return out;
}

// Every button inside the window's own area, whole.
void expectButtonsInside(QWidget* window, const QRect& area) {
    const auto buttons = buttonsOnScreen(window);
    // The window is expected to have at least seven visible buttons.
    EXPECT_GE(buttons.size(), 7u);
    for (const auto& [text, rect] : buttons) {
        EXPECT_TRUE(area.contains(rect)) << text.toStdString() << " at " << rect.x() << "," << rect.y() << " "
                                         << rect.width() << "x" << rect.height();
        // A button narrower than its text's advance in the window's font would show that text cut.
        EXPECT_GE(rect.width(), QFontMetrics(window->font()).horizontalAdvance(text)) << text.toStdString();
    }
}

}  // namespace

TEST_F(SmallScreen, TheScreensAreThoseOfTheTest) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    ASSERT_NE(QGuiApplication::screenAt(kSmall.center()), nullptr);
    EXPECT_EQ(QGuiApplication::screenAt(kSmall.center())->geometry(), kSmall);
    ASSERT_NE(QGuiApplication::screenAt(kLarge.center()), nullptr);
    EXPECT_EQ(QGuiApplication::screenAt(kLarge.center())->geometry(), kLarge);
}

TEST_F(SmallScreen, TicketsWindowFitsWithEveryButtonAndTheTicketText) {
    r.order({1, "000012", "1", "1", "C1", "Picanha acebolada com farofa e vinagrete", "bem passada", 1, 1});
    r.cycle();
    centreOnTheSmallScreen();
    TFormTickets* tickets = openTickets();
    ASSERT_NE(tickets, nullptr);
    // The window's area without its frame; buttons are checked against both this area and the
    // small screen.
    const QRect window(tickets->mapToGlobal(QPoint(0, 0)), tickets->size());
    EXPECT_TRUE(kSmall.contains(tickets->frameGeometry()))
        << tickets->frameGeometry().width() << "x" << tickets->frameGeometry().height();
    expectButtonsInside(tickets, kSmall);
    expectButtonsInside(tickets, window);

    // The ticket's text, each line whole, beside the list (read where the
    // relay is, then shown).
    QTRY_COMPARE_WITH_TIMEOUT(tickets->TicketList->rowCount(), 1, 10000);
    // The first column's UserRole holds the ticket number, which selectTicket takes.
    tickets->selectTicket(tickets->TicketList->item(0, 0)->data(Qt::UserRole).toInt());
    QTRY_VERIFY_WITH_TIMEOUT(!tickets->TicketText->toPlainText().isEmpty(), 10000);
    const QStringList lines = tickets->TicketText->toPlainText().split('\n');
    ASSERT_GT(lines.size(), 3);
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, QFontMetrics(tickets->TicketText->font()).horizontalAdvance(line));
    EXPECT_GE(tickets->TicketText->viewport()->width(), widest);
    const QRect text(tickets->TicketText->mapToGlobal(QPoint(0, 0)), tickets->TicketText->size());
    EXPECT_TRUE(kSmall.contains(text));
    EXPECT_GT(tickets->TicketText->height(), 200);
    EXPECT_GT(tickets->TicketList->width(), 250);
    // The number column names the ticket as the log does.
    EXPECT_EQ(tickets->TicketList->item(0, 0)->text(),
              QString::number(tickets->TicketList->item(0, 0)->data(Qt::UserRole).toInt()));
    EXPECT_EQ(tickets->TicketList->textElideMode(), Qt::ElideRight);
}

TEST_F(SmallScreen, LayoutsGrowAndShrinkWithTheWindow) {
    centreOnTheSmallScreen();
    TFormTickets* tickets = openTickets();
    ASSERT_NE(tickets, nullptr);
    // Both ends of the range: the minimum size, and 1900 x 1000, where the list must be over 633
    // pixels wide and 200 tall.
    for (const QSize size : {tickets->minimumSize(), QSize(1900, 1000)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        tickets->resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(tickets->size(), size);
        expectButtonsInside(tickets, QRect(tickets->mapToGlobal(QPoint(0, 0)), tickets->size()));
        // The list takes what the window gains.
        EXPECT_GT(tickets->TicketList->width(), size.width() / 3);
        EXPECT_GT(tickets->TicketList->height(), size.height() / 5);
    }
}

TEST_F(SmallScreen, TicketsWindowOpensBesideTheMainWindowWhereThereIsRoom) {
    // Places the main window at (1124, 80) on the large screen, where there is room to its right.
    palms->move(kLarge.topLeft() + QPoint(100, 80));
    TFormTickets* tickets = openTickets();
    ASSERT_NE(tickets, nullptr);
    const QRect main = palms->frameGeometry();
    const QRect beside = tickets->frameGeometry();
    EXPECT_TRUE(kLarge.contains(main));
    EXPECT_TRUE(kLarge.contains(beside)) << beside.x() << "," << beside.y();
    EXPECT_FALSE(beside.intersects(main));
    // The tickets window starts at or right of the main window's right edge, at the same top, and
    // opens at 1000 x 700.
    EXPECT_GE(beside.left(), main.right());
    EXPECT_EQ(beside.top(), main.top());
    EXPECT_EQ(tickets->size(), QSize(1000, 700));
}

TEST_F(SmallScreen, WindowsCarryTheProgramsIcon) {
    const QIcon icon = programIcon();
    ASSERT_FALSE(icon.isNull());
    // The program's icon has exactly one size, 64 x 64; each window's icon is compared with it
    // pixel for pixel at that size.
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(64, 64)});
    TFormTickets* tickets = openTickets();
    ASSERT_NE(tickets, nullptr);
    for (QWidget* w : {static_cast<QWidget*>(palms.get()), static_cast<QWidget*>(tickets)}) {
        EXPECT_FALSE(w->windowIcon().isNull()) << w->windowTitle().toStdString();
        EXPECT_EQ(w->windowIcon().pixmap(64).toImage(), icon.pixmap(64).toImage());
    }
}

int main(int argc, char** argv) {
    // Two screens side by side.
    char path[] = "/tmp/gustel-screens-XXXXXX";
    // mkstemp fills in the XXXXXX of path and opens the file; the program exits with 2 before any
    // test when it cannot.
    const int fd = mkstemp(path);
    if (fd < 0) return 2;
    const std::string config =
        R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96},)"
        R"( {"name": "large", "x": 1024, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96}]})";
    if (write(fd, config.data(), config.size()) != static_cast<ssize_t>(config.size())) return 2;
    close(fd);
    // The offscreen platform reads its screens from the file named after configfile=, so the
    // variable must be set before the QApplication is made.
    setenv("QT_QPA_PLATFORM", (std::string("offscreen:configfile=") + path).c_str(), 1);
    QApplication app(argc, argv);
    // The platform has read the file by the time the QApplication is constructed, so it can be
    // removed now.
    std::remove(path);
    // Closing a test's windows must not make the application quit while later tests still run.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
