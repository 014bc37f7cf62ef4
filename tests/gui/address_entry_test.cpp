// The settings screen's boxes as the operator types into them, on the real
// server with the real relay cycle: a text still being typed never takes a
// ticket, a finished one does; an address is checked when its editing ends
// and its reason shows under the boxes; the failure line shows its whole
// text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "HostControls.h"
#include "PalmsControls.h"
#include "RelayFixture.h"
#include "RelayingHooks.h"
#include "platform/Files.h"
#include "platform/QtCodec.h"
#include "relay/TicketRecords.h"
#include "windows/UnitPalms.h"

using namespace gustel;
using test::Relay;
namespace fs = std::filesystem;

namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }

class AddressEntry : public ::testing::Test {
protected:
    Relay r;
    std::vector<std::string> errors;
    test::RecordingMessages messages;  // the save's confirmation
    std::unique_ptr<TFormPalms> form;

    AddressEntry() {
        r.openTable("12");
        r.waiter(1, "Ana");
    }
    void SetUp() override {
        const PalmsHooks hooks = test::relayingHooks([this](const std::string& e) { errors.push_back(e); });
        testing::internal::CaptureStderr();
        form = std::make_unique<TFormPalms>(r.mainDb, r.printers, r.preview, r.clock,
                                            RegionalSettings::fixed(), hooks);
        form->setMessageBox(&messages);
        ASSERT_TRUE(form->startupCompleted());
    }
    void TearDown() override {
        form.reset();
        testing::internal::GetCapturedStderr();
    }
    test::PalmsControls ui() { return test::ui(form.get()); }
    QLabel* reasons() { return form->findChild<QLabel*>("AddressReasons"); }
    // A text typed over a box's and its editing finished with Enter.
    void enter(QLineEdit* box, const std::string& text) {
        box->setText(toQString(text));
        QTest::keyClick(box, Qt::Key_Return);
    }
    // The window shown and active, the address panel open (slot 1's and 2's
    // selectors left on "Informar Porta").
    void showPanel() {
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        for (QComboBox* selector : {ui().ComboBox2, ui().ComboBox3}) {
            selector->setFocus();
            selector->setEditText("Informar Porta");
            ui().Edit28->setFocus();
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(ui().Panel1->isVisible());
    }
    // The only kitchen ticket recorded.
    TicketRecord ticket() {
        const auto records = recentTickets(r.tabletDb, 10);
        if (records.size() != 1) ADD_FAILURE() << records.size() << " tickets recorded";
        return records.empty() ? TicketRecord{} : records.front();
    }
};

// The label's text fits its rectangle as it wraps there.
void expectWhole(QLabel* label) {
    const QRect needed = QFontMetrics(label->font())
                             .boundingRect(QRect(0, 0, label->contentsRect().width(), 100000),
                                           Qt::TextWordWrap, label->text());
    EXPECT_LE(needed.height(), label->contentsRect().height()) << label->text().toStdString();
    EXPECT_LE(needed.width(), label->contentsRect().width()) << label->text().toStdString();
    const QRect inWindow(label->mapTo(label->window(), QPoint(0, 0)), label->size());
    EXPECT_TRUE(label->window()->rect().contains(inWindow)) << label->objectName().toStdString();
}

}  // namespace

// A ticket waits on slot 1's broken address; the operator takes the
// address back to its folder and types a new file name, key by key, a
// relay cycle after every key: no ticket goes to a text being typed (the
// folder itself, "c", "co", ...). Enter gives the new address: the waiting
// ticket goes there, once.
TEST_F(AddressEntry, ATextBeingTypedNeverTakesATicket) {
    const std::string folder = r.folder.path() + "/";
    const std::string broken = folder + "falta/cozinha.txt";
    const std::string name = "cozinha.txt";
    showPanel();
    enter(ui().Edit30, broken);
    r.order({1, "000012", "1", "1", "C1", "Item", "", 1, 1});
    test::cycle(*form);
    ASSERT_EQ(ticket().state, 'W');
    EXPECT_EQ(ticket().destination, "Informar Porta: " + broken);

    auto nothingWritten = [&] {
        for (size_t n = 1; n <= name.size(); ++n)
            if (fs::exists(folder + name.substr(0, n))) return folder + name.substr(0, n);
        return std::string();
    };
    QLineEdit* box = ui().Edit30;
    box->setFocus();
    while (fromQString(box->text()) != folder) {
        QTest::keyClick(box, Qt::Key_Backspace);
        test::cycle(*form);
        ASSERT_EQ(ticket().state, 'W') << fromQString(box->text());
    }
    for (char c : name) {
        QTest::keyClick(box, c);
        test::cycle(*form);
        ASSERT_EQ(ticket().state, 'W') << fromQString(box->text());
        ASSERT_EQ(nothingWritten(), "");
    }
    EXPECT_EQ(fromQString(box->text()), folder + name);
    EXPECT_EQ(form->destinations().addressFor(1, 1).text, broken);

    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(form->destinations().addressFor(1, 1).text, folder + name);
    test::cycle(*form);
    const TicketRecord sent = ticket();
    EXPECT_EQ(sent.state, 'S');
    EXPECT_EQ(sent.destination, "Informar Porta: " + folder + name);
    ASSERT_TRUE(fs::exists(folder + name));
    std::ifstream in(folder + name, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(written.find("ITEM"), std::string::npos) << written;
    // Once: the next cycles send nothing more.
    fs::remove(folder + name);
    test::cycle(*form);
    test::cycle(*form);
    EXPECT_FALSE(fs::exists(folder + name));
    EXPECT_EQ(ticket().state, 'S');
    EXPECT_TRUE(errors.empty());
}

// The feed lines box the same: the relay keeps the finished text while a new
// one is typed; focus leaving the box finishes it too.
TEST_F(AddressEntry, FeedLinesAreTakenOnceFinished) {
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_EQ(form->destinations().feedLines(), "7");
    QLineEdit* box = ui().Edit22;
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, '1');
    EXPECT_EQ(form->destinations().feedLines(), "7");
    QTest::keyClick(box, '2');
    EXPECT_EQ(form->destinations().feedLines(), "7");
    ui().Edit28->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->destinations().feedLines(), "12");
}

// Each kind of address, and what is wrong with the wrong ones, as the box's
// editing ends: the reason stands under the boxes, whole, and on the box's
// tooltip; a wrong address still saves.
TEST_F(AddressEntry, AnAddressIsCheckedWhereItIsTyped) {
    const std::string folder = r.folder.path();
    const std::string device = r.folder.file("lp0");
    std::ofstream(device).put('\n');
    struct Case {
        std::string address;
        std::string reason;  // "" when it reads
    };
    const std::vector<Case> cases = {
        {"tcp://10.0.0.5:9100", ""},
        {"escpos://192.168.0.50:9100?cut=0&beep=1&buzzer=bel", ""},
        {"ESCPOS://[fe80::1]:9100", ""},
        {"escpos:" + device + "?double=1", ""},
        {folder + "/cozinha.txt", ""},
        {"", ""},
        {"escpos://192.168.0.50:99999", "a porta deve ser um n\xFAmero de 1 a 65535"},
        {"tcp://10.0.0.5:0", "a porta deve ser um n\xFAmero de 1 a 65535"},
        {"tcp://impressora", "falta a porta (HOST:PORTA)"},
        {"escpos://", "falta o nome ou endere\xE7o da impressora"},
        {"escpos://10.0.0.5:9100?corte=1", "op\xE7\xE3o desconhecida: corte"},
        {"escpos://10.0.0.5:9100?cut=2", "cut deve ser 0 ou 1"},
        {"escpos:" + folder + "/lp9", "o dispositivo \"" + folder + "/lp9\" n\xE3o existe"},
        {folder + "/falta/cozinha.txt", "a pasta \"" + folder + "/falta\" n\xE3o existe"},
        {folder, "\xE9 uma pasta, n\xE3o um arquivo"},
        {std::string(260, 'a'), "mais de 259 caracteres"},
    };
    showPanel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        enter(ui().Edit31, c.address);
        EXPECT_EQ(fromQString(ui().Edit31->toolTip()), c.reason);
        if (c.reason.empty()) {
            EXPECT_FALSE(reasons()->isVisible());
            continue;
        }
        ASSERT_TRUE(reasons()->isVisible());
        EXPECT_EQ(fromQString(reasons()->text()), "Imp 2: " + c.reason);
        expectWhole(reasons());
        EXPECT_TRUE(ui().Panel1->rect().contains(reasons()->geometry()));
    }
    // Two wrong boxes: each its line, in the boxes' order.
    enter(ui().Edit33, "tcp://x:1?cut=1");
    EXPECT_FALSE(ui().Edit33->toolTip().isEmpty());
    enter(ui().Edit30, "escpos://192.168.0.50:99999");
    EXPECT_EQ(fromQString(reasons()->text()),
              "Imp 1: a porta deve ser um n\xFAmero de 1 a 65535\nImp 2: mais de 259 caracteres\nImp 4: " +
                  fromQString(ui().Edit33->toolTip()));
    expectWhole(reasons());

    // Nothing refuses to save: the wrong address is written, the relay uses
    // it and says why at its sending.
    testing::internal::GetCapturedStderr();
    ui().Button3->click();
    testing::internal::CaptureStderr();
    const auto lines = files::readLines(r.folder.file("ImpPalm.INI"));
    ASSERT_GE(lines.size(), 16u);
    EXPECT_EQ(lines[15], "escpos://192.168.0.50:99999");
    EXPECT_EQ(form->destinations().addressFor(1, 1).text, "escpos://192.168.0.50:99999");
}

// The failure line shows its whole text, however long: it wraps over the
// lines it needs, a long path included, and the window grows with it.
TEST_F(AddressEntry, TheFailureLineShowsItsWholeReason) {
    showPanel();
    const int bare = form->height();
    const std::string address = "escpos://192.168.0.50:99999";
    enter(ui().Edit30, address);
    const std::string error =
        "Endere\xE7o inv\xE1lido: \"" + address + "\": a porta deve ser um n\xFAmero de 1 a 65535";
    test::sendingFailed(*form, "Informar Porta: " + address, error);
    QLabel* line = ui().StatusLine;
    ASSERT_TRUE(line->isVisible());
    EXPECT_EQ(fromQString(line->text()), "Informar Porta: " + address + ": " + error);
    expectWhole(line);
    EXPECT_GT(form->height(), bare);
    EXPECT_FALSE(line->geometry().intersects(ui().RelayStatusLine->geometry()));
    expectWhole(ui().RelayStatusLine);

    // A path longer than the line is wide still shows whole.
    const std::string path = r.folder.path() + "/" + std::string(150, 'p') + "/cozinha.txt";
    enter(ui().Edit30, path);
    test::sendingFailed(*form, "Informar Porta: " + path, "N\xE3o foi poss\xEDvel abrir o endere\xE7o \"" + path +
                                                       "\": Arquivo ou diret\xF3rio inexistente");
    expectWhole(line);
    EXPECT_TRUE(line->toolTip().endsWith(u8("inexistente")));

    // Gone with its failure: the window as it was.
    test::sendingSucceeded(*form, "Informar Porta: " + path);
    EXPECT_FALSE(line->isVisible());
    EXPECT_EQ(form->height(), bare);
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
