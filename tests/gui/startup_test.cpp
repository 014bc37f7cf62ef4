// The start-up windows under Qt offscreen: the connection error window, the
// network check window, the data module against the real server with the
// stand-in client library, and the single-instance socket.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <QPointer>
#include <QTest>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Doubles.h"
#include "TestDatabases.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/QtCodec.h"
#include "startup/QtSingleInstance.h"
#include "startup/UnitErro.h"
#include "startup/UnitLogon.h"
#include "startup/UnitVerRede.h"

namespace gustel {
namespace {

const std::string kDeadServer = "127.0.0.1/3059";  // nothing listens there

// Acts on modal windows as they come up, until stopped: each modal widget
// that act accepts (returns true) is handled once.
class ModalDriver {
public:
    explicit ModalDriver(std::function<bool(QWidget*)> act) : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (w && w != last_ && act_(w)) last_ = w;
        });
        timer_.start(20);
    }

private:
    std::function<bool(QWidget*)> act_;
    QTimer timer_;
    QWidget* last_ = nullptr;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class StartupWindows : public ::testing::Test {
protected:
    test::TestFolder folder;
    void SetUp() override {
        ::setenv("VELMORA_BARES", folder.path().c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("VELMORA_BARES");
    }
    void libraryAnswers(const std::string& serverAddress, const std::string& name = "Bar") {
        files::writeAllSafely(folder.file("VelmClientServ.ini"), serverAddress + "\r\n" + name + "\r\n");
    }
};

// --- TFormErro

TEST_F(StartupWindows, ErrorWindowTextsAndLayout) {
    TFormErro w(" 10.0.0.1 ", "Your user name and password are not defined.");
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8(".: Problema da Conex\xC3\xA3o :."));
    w.show();
    // The window's texts, then the client's error on a line of its own.
    EXPECT_EQ(w.size(), QSize(376, 245));
    EXPECT_EQ(w.LabelErro->text(), QStringLiteral("Your user name and password are not defined."));
    EXPECT_GT(w.LabelErro->y(), w.BitBtn1->geometry().bottom());
    EXPECT_LE(w.LabelErro->geometry().bottom(), w.height());
    struct Expected {
        QLabel* label;
        const char* text;  // UTF-8
        int pixels;
    };
    const Expected texts[] = {
        {w.Label1, "Erro ao Conectar com o servidor", 19},
        {w.Label2, "IP do servidor :  10.0.0.1 ", 19},
        {w.Label3, "Verificar se o computador esta conectado a rede local ", 13},
        {w.Label4, "Se esse computador for o servidor click em Conectar", 13},
        {w.Label5, "Se for um terminal aborte e verifique as conex\xC3\xA3o /hub e tente novamente", 13},
    };
    int previousTop = -1;
    for (const auto& e : texts) {
        EXPECT_EQ(e.label->text(), QString::fromUtf8(e.text));
        EXPECT_EQ(e.label->font().family(), QStringLiteral("Arial"));
        EXPECT_EQ(e.label->font().pixelSize(), e.pixels);
        EXPECT_GT(e.label->y(), previousTop);  // top to bottom
        EXPECT_LE(e.label->geometry().right(), w.width());
        previousTop = e.label->y();
    }
    EXPECT_EQ(w.BitBtn1->text(), QStringLiteral("Abortar"));
    EXPECT_EQ(w.BitBtn2->text(), QStringLiteral("Conectar"));
    EXPECT_LT(w.BitBtn1->x(), w.width() / 2);
    EXPECT_GT(w.BitBtn2->x(), w.width() / 2);
    EXPECT_GT(w.BitBtn1->y(), previousTop);
    EXPECT_EQ(w.BitBtn1->y(), w.BitBtn2->y());
    EXPECT_LE(w.BitBtn2->geometry().bottom(), w.height());
}

TEST_F(StartupWindows, ErrorWindowAddressBytesAreWindows1252) {
    TFormErro w("servidor-\xE7");
    EXPECT_EQ(fromQString(w.Label2->text()), "IP do servidor : servidor-\xE7");
}

TEST_F(StartupWindows, ErrorWindowShowsTheAddressAsWritten) {
    // Markup-like text is shown, not interpreted: the label renders like a
    // plain-text label of the same text.
    TFormErro w("<b>10.0.0.1</b>");
    QLabel plain;
    plain.setTextFormat(Qt::PlainText);
    plain.setFont(w.Label2->font());
    plain.setWordWrap(w.Label2->wordWrap());
    plain.resize(w.Label2->size());
    plain.setText(w.Label2->text());
    auto shown = [](QLabel* l) {
        QImage image(l->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        l->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    EXPECT_EQ(shown(w.Label2), shown(&plain));
}

TEST_F(StartupWindows, ErrorWindowButtonsAndClosing) {
    struct Case {
        const char* how;
        std::function<void(TFormErro*)> act;
        bool abort;
    };
    const Case cases[] = {
        {"Abortar", [](TFormErro* w) { w->BitBtn1->click(); }, true},
        {"Conectar", [](TFormErro* w) { w->BitBtn2->click(); }, false},
        {"closed", [](TFormErro* w) { w->close(); }, false},
        {"Escape", [](TFormErro* w) { w->reject(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        int seen = 0;
        ModalDriver driver([&](QWidget* w) {
            auto* erro = qobject_cast<TFormErro*>(w);
            if (!erro) return false;
            ++seen;
            c.act(erro);
            return true;
        });
        EXPECT_EQ(TFormErro::showFor("10.0.0.1"), c.abort);
        EXPECT_EQ(seen, 1);
    }
}

// The window as the start shows it now: not modal; it tries the server by
// itself and closes once it answers; its buttons act as they say, closing it
// otherwise counts as "Conectar".
TEST_F(StartupWindows, ErrorWindowDoesNotHoldTheStartAndClosesOnceTheServerAnswers) {
    int tries = 0, conectar = 0, abortar = 0;
    TFormErro::Retry retry;
    retry.serverAnswers = [&tries] { return ++tries >= 3; };
    retry.conectar = [&conectar] { ++conectar; };
    retry.abortar = [&abortar] { ++abortar; };
    retry.every = std::chrono::milliseconds(50);
    QPointer<TFormErro> window = TFormErro::whileRetrying(kDeadServer, "connection refused", retry);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(window->Label2->text(), toQString("IP do servidor : " + kDeadServer));
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 5000);
    EXPECT_EQ(tries, 3);
    EXPECT_EQ(conectar, 0);
    EXPECT_EQ(abortar, 0);

    struct Case {
        const char* how;
        std::function<void(TFormErro*)> act;
        int conectar, abortar;
    };
    const Case cases[] = {
        {"Abortar", [](TFormErro* w) { w->BitBtn1->click(); }, 0, 1},
        {"Conectar", [](TFormErro* w) { w->BitBtn2->click(); }, 1, 0},
        {"closed", [](TFormErro* w) { w->close(); }, 1, 0},
        {"Escape", [](TFormErro* w) { w->reject(); }, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        conectar = abortar = 0;
        retry.serverAnswers = [] { return false; };
        QPointer<TFormErro> w = TFormErro::whileRetrying(kDeadServer, "", retry);
        QTest::qWait(120);  // tries that fail leave it open
        ASSERT_FALSE(w.isNull());
        c.act(w);
        QTRY_VERIFY_WITH_TIMEOUT(w.isNull(), 2000);
        EXPECT_EQ(conectar, c.conectar);
        EXPECT_EQ(abortar, c.abortar);
    }
}

// --- TFormVerRede

TEST_F(StartupWindows, NetworkCheckWindowRunsTheCheckAndClosesItself) {
    test::RecordingMessages errors;
    TFormVerRede w(errors, nullptr, [] { return std::optional<std::string>("192.168.5.20"); });
    // The check ran at creation, before the window was shown.
    EXPECT_EQ(w.serverAddress(), "192.168.5.20");
    EXPECT_EQ(readFile(paths::networkSettingsFile()), "192.168.5.20\r\n");
    EXPECT_EQ(w.windowTitle(), QStringLiteral("FormVerRede"));
    EXPECT_TRUE(w.windowState() & Qt::WindowMinimized);
    EXPECT_EQ(w.Timer1->interval(), 1);

    bool wasModal = false;
    QTimer::singleShot(0, [&] { wasModal = QApplication::activeModalWidget() == &w; });
    QTimer guard;  // a window that did not close itself would hang the test
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &w, &QDialog::reject);
    guard.start(5000);
    QElapsedTimer clock;
    clock.start();
    w.exec();
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_TRUE(guard.isActive());
    EXPECT_TRUE(wasModal);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.Timer1->isActive());
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(StartupWindows, NetworkCheckWindowAsksTheClientLibrary) {
    test::RecordingMessages errors;
    libraryAnswers("10.1.1.1 ");
    EXPECT_EQ(TFormVerRede::runCheck(errors), "10.1.1.1 ");
    EXPECT_EQ(readFile(paths::networkSettingsFile()), "10.1.1.1 \r\n");

    // The second check of a start: the file wins over a changed answer.
    libraryAnswers("10.2.2.2");
    EXPECT_EQ(TFormVerRede::runCheck(errors), "10.1.1.1 ");

    // Without the library's answers: "nil", no address.
    std::filesystem::remove(folder.file("VelmClientServ.ini"));
    EXPECT_EQ(TFormVerRede::runCheck(errors), "");
    EXPECT_TRUE(errors.texts.empty());
}

// --- TLogon with the real windows, the stand-in library and the real server

class LogonWindows : public StartupWindows {
protected:
    std::vector<std::string> errorWindows;  // Label2 of each connection error window
    std::vector<std::string> messages;      // general error message boxes

    // Presses button on every connection error window and closes every
    // message box, recording them.
    std::unique_ptr<ModalDriver> drive(const char* button) {
        return std::make_unique<ModalDriver>([this, button](QWidget* w) {
            if (auto* erro = qobject_cast<TFormErro*>(w)) {
                errorWindows.push_back(fromQString(erro->Label2->text()));
                (QString::fromLatin1(button) == "Abortar" ? erro->BitBtn1 : erro->BitBtn2)->click();
                return true;
            }
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                messages.push_back(fromQString(box->text()));
                box->accept();
                return true;
            }
            return false;
        });
    }
};

TEST_F(LogonWindows, NilAnswerOpensTheLocalPath) {
    test::createDatabase("main", paths::mainDatabasePath());
    libraryAnswers("nil");
    auto driver = drive("Conectar");
    TLogon logon(RegionalSettings::fixed());
    EXPECT_TRUE(logon.Logon.connected());
    EXPECT_EQ(logon.Logon.databaseText(), folder.file("VELMGUSTEL16.FDB"));
    EXPECT_FALSE(files::exists(paths::networkSettingsFile()));
    EXPECT_TRUE(errorWindows.empty());
    EXPECT_TRUE(messages.empty());
}

// An unreachable server holds the start neither for a person nor long: no
// window comes from the data module (the program shows it with the main
// window, and the relay goes on meanwhile); the connection keeps the
// server's text.
TEST_F(LogonWindows, UnreachableServerIsReportedWithoutAWindow) {
    test::createDatabase("main", paths::mainDatabasePath());
    libraryAnswers(kDeadServer);
    auto driver = drive("Conectar");
    TLogon logon(RegionalSettings::fixed());
    EXPECT_EQ(logon.serverAddress, kDeadServer);
    ASSERT_TRUE(logon.serverFailure.has_value());
    EXPECT_FALSE(logon.serverFailure->empty());
    EXPECT_TRUE(errorWindows.empty());
    EXPECT_FALSE(logon.Logon.connected());
    EXPECT_EQ(logon.Logon.databaseText(), kDeadServer + ":" + folder.file("VELMGUSTEL16.FDB"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(LogonWindows, LocalFailureWithoutAddressIsSilent) {
    libraryAnswers("12345");  // too short: no address
    auto driver = drive("Conectar");
    TLogon logon(RegionalSettings::fixed());
    EXPECT_FALSE(logon.Logon.connected());
    EXPECT_FALSE(logon.serverFailure.has_value());
    EXPECT_TRUE(errorWindows.empty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(LogonWindows, UnwritableNetworkSettingsFileIsShownAndTheAnswerUsed) {
    std::filesystem::create_directory(paths::networkSettingsFile());
    libraryAnswers(kDeadServer);
    auto driver = drive("Conectar");
    TLogon logon(RegionalSettings::fixed());
    EXPECT_EQ(logon.serverAddress, kDeadServer);
    ASSERT_GE(messages.size(), 1u);
    EXPECT_NE(messages[0].find("SetupRede.Ini"), std::string::npos) << messages[0];
    EXPECT_TRUE(logon.serverFailure.has_value());
}

// --- Single instance

class SingleInstance : public ::testing::Test {
protected:
    test::TestFolder runtime;
    void SetUp() override { ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1); }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }
};

TEST_F(SingleInstance, SocketNamedAfterTheTitleInTheRuntimeFolder) {
    EXPECT_EQ(QtSingleInstance::socketName(QStringLiteral("Interface Gustel Tablet")),
              QString::fromStdString(runtime.file("Interface_Gustel_Tablet")));
    ::unsetenv("XDG_RUNTIME_DIR");
    QString inTemp = QtSingleInstance::socketName(QStringLiteral("Interface Gustel Tablet"));
    EXPECT_TRUE(inTemp.endsWith(QStringLiteral("/Interface_Gustel_Tablet-") + QString::number(::getuid())));
}

TEST_F(SingleInstance, SecondStartReachesTheFirstWhichComesToTheFront) {
    QtSingleInstance first(QStringLiteral("Interface Gustel Tablet"));
    QWidget window;
    window.showMinimized();
    first.setWindow(&window);

    QtSingleInstance second(QStringLiteral("Interface Gustel Tablet"));
    EXPECT_FALSE(second.askRunningInstanceToFront(500));  // nobody listens yet

    ASSERT_TRUE(first.listen());
    QSignalSpy spy(&first, &QtSingleInstance::frontRequested);
    EXPECT_TRUE(second.askRunningInstanceToFront());
    ASSERT_TRUE(spy.wait(3000));
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());

    // A third instance cannot take over the name while the first listens.
    QtSingleInstance third(QStringLiteral("Interface Gustel Tablet"));
    EXPECT_FALSE(third.listen());
    EXPECT_TRUE(first.listening());
}

TEST_F(SingleInstance, StaleSocketIsNoInstanceAndIsReplaced) {
    const std::string path = runtime.file("Interface_Gustel_Tablet");
    // A socket file left by an instance that ended abnormally.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    ASSERT_TRUE(std::filesystem::exists(path));

    QtSingleInstance second(QStringLiteral("Interface Gustel Tablet"));
    EXPECT_FALSE(second.askRunningInstanceToFront(500));
    ASSERT_TRUE(second.listen());

    QtSingleInstance third(QStringLiteral("Interface Gustel Tablet"));
    QSignalSpy spy(&second, &QtSingleInstance::frontRequested);
    EXPECT_TRUE(third.askRunningInstanceToFront());
    EXPECT_TRUE(spy.wait(3000));
}

}  // namespace
}  // namespace gustel

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
