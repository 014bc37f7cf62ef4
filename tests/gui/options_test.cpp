// The options window and its file, gustel-tablet.ini: defaults without the
// file, values written by "Gravar" and read again, unusable values refused
// with the file left as it was, other groups' keys kept, "Cancelar" writing
// nothing, the screen's address as a link and a QR code.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>

#include "TestDatabases.h"
#include "platform/Files.h"
#include "settings/ProgramSettings.h"
#include "windows/UnitOpcoes.h"

using namespace gustel;

namespace {

// Looks up the named child widget of type T. When it is absent, records a non-fatal failure that
// names it, then returns whatever the lookup gave.
template <class T>
T* child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

}  // namespace

// With no file, load gives port 8085, empty address and pin, and limits of 5 and 10 minutes.
// Loading never creates the file.
TEST(ProgramSettingsFile, MissingFileOrKeysOrUnusableValuesMeanTheDefaults) {
    test::TestFolder f;
    const std::string file = f.file("gustel-tablet.ini");
    ProgramSettings none = ProgramSettings::load(file);
    EXPECT_EQ(none.screen.port, 8085);
    EXPECT_EQ(none.screen.address, "");
    EXPECT_EQ(none.screen.pin, "");
    EXPECT_EQ(none.screen.yellowMinutes, 5);
    EXPECT_EQ(none.screen.redMinutes, 10);
    EXPECT_FALSE(files::exists(file));

    // Each row is a file's text and the port, pin and limits that loading it must give. Port 0 is
    // kept, and 70000 or -1 falls back to 8085. Pins of 3 or 9 digits, or with a letter, become
    // "". "00001234" keeps its leading zeros, and spaces around "9000" are dropped. Yellow 20 with
    // red 15 gives red 20.
    struct Case {
        const char* text;
        int port;
        std::string pin;
        int yellow, red;
    } cases[] = {
        {"[tela]\nporta=0\n", 0, "", 5, 10},
        {"[tela]\nporta=70000\npin=12ab\n", 8085, "", 5, 10},
        {"[tela]\nporta=-1\npin=123\namarelo=0\nvermelho=x\n", 8085, "", 5, 10},
        {"[tela]\nporta= 9000 \npin=123456789\namarelo=3\nvermelho=4\n", 9000, "", 3, 4},
        {"[tela]\npin=00001234\namarelo=20\nvermelho=15\n", 8085, "00001234", 20, 20},
    };
    for (const auto& c : cases) {
        // Each case replaces the whole file, so no key carries over from the previous row.
        files::writeAllSafely(file, c.text);
        const ProgramSettings s = ProgramSettings::load(file);
        EXPECT_EQ(s.screen.port, c.port) << c.text;
        EXPECT_EQ(s.screen.pin, c.pin) << c.text;
        EXPECT_EQ(s.screen.yellowMinutes, c.yellow) << c.text;
        EXPECT_EQ(s.screen.redMinutes, c.red) << c.text;
    }
}

// The file holds groups besides [tela], and the window must show port 8090 read from it.
TEST(OptionsWindow, GravarWritesTheKeysAndKeepsTheOtherGroups) {
    test::TestFolder f;
    const std::string file = f.file("gustel-tablet.ini");
    files::writeAllSafely(
        file, "[reserva]\nimpressora1=HP Reserva\n[tela]\nporta=8090\n[regional]\nlocalidade=pt_BR\n");
    EXPECT_EQ(ProgramSettings::load(file).regionalLocale, "pt_BR");
    TFormOpcoes w(file);
    EXPECT_EQ(child<QSpinBox>(&w, "PortBox")->value(), 8090);
    int saved = 0;
    // Counts the saved signal; a successful click must emit it exactly once.
    QObject::connect(&w, &TFormOpcoes::saved, [&] { ++saved; });

    child<QSpinBox>(&w, "PortBox")->setValue(9123);
    child<QLineEdit>(&w, "AddressBox")->setText("127.0.0.1");
    child<QLineEdit>(&w, "PinBox")->setText("2468");
    child<QSpinBox>(&w, "YellowBox")->setValue(3);
    child<QSpinBox>(&w, "RedBox")->setValue(7);
    // The address is built from the address box and the port, with "/cozinha" appended. The link
    // label and the QR code follow the boxes before anything is saved.
    EXPECT_EQ(w.screenAddress(), "http://127.0.0.1:9123/cozinha");
    EXPECT_TRUE(child<QLabel>(&w, "ScreenLink")->text().contains("http://127.0.0.1:9123/cozinha"));
    EXPECT_FALSE(child<QLabel>(&w, "QrCode")->pixmap().isNull());
    child<QPushButton>(&w, "SaveButton")->click();
    EXPECT_EQ(saved, 1);

    const ProgramSettings s = ProgramSettings::load(file);
    EXPECT_EQ(s.screen.port, 9123);
    EXPECT_EQ(s.screen.address, "127.0.0.1");
    EXPECT_EQ(s.screen.pin, "2468");
    EXPECT_EQ(s.screen.yellowMinutes, 3);
    EXPECT_EQ(s.screen.redMinutes, 7);
    EXPECT_EQ(s.regionalLocale, "pt_BR");
    // Reads the file through QSettings directly, to show that a key of another group survived the
    // rewrite.
    QSettings raw(QString::fromStdString(file), QSettings::IniFormat);
    EXPECT_EQ(raw.value("reserva/impressora1").toString(), "HP Reserva");
}

// The file starts with pin 1111, and its bytes are kept to compare after every attempt.
TEST(OptionsWindow, UnusableValuesAreRefusedAndCancelarWritesNothing) {
    test::TestFolder f;
    const std::string file = f.file("gustel-tablet.ini");
    files::writeAllSafely(file, "[tela]\npin=1111\n");
    const std::string before = files::readAll(file);
    TFormOpcoes w(file);
    int saved = 0;
    QObject::connect(&w, &TFormOpcoes::saved, [&] { ++saved; });
    // Refused cases: a three-digit pin, a pin with a letter, a pin with a space, and red (5) below
    // yellow (10). Each must leave a message and the file unchanged.
    struct Case {
        const char* pin;
        int yellow, red;
    } cases[] = {{"123", 5, 10}, {"12a4", 5, 10}, {"12 34", 5, 10}, {"1234", 10, 5}};
    for (const auto& c : cases) {
        child<QLineEdit>(&w, "PinBox")->setText(c.pin);
        child<QSpinBox>(&w, "YellowBox")->setValue(c.yellow);
        child<QSpinBox>(&w, "RedBox")->setValue(c.red);
        child<QPushButton>(&w, "SaveButton")->click();
        EXPECT_FALSE(child<QLabel>(&w, "MessageLine")->text().isEmpty()) << c.pin;
        EXPECT_EQ(files::readAll(file), before) << c.pin;
    }
    child<QLineEdit>(&w, "PinBox")->setText("9999");
    child<QSpinBox>(&w, "YellowBox")->setValue(5);
    child<QSpinBox>(&w, "RedBox")->setValue(10);
    // Cancelar writes nothing, emits no saved signal, and puts back the pin read from the file.
    child<QPushButton>(&w, "CancelButton")->click();
    EXPECT_EQ(files::readAll(file), before);
    EXPECT_EQ(saved, 0);
    // Cancelar puts the file's values back.
    EXPECT_EQ(child<QLineEdit>(&w, "PinBox")->text(), "1111");

    // Port 0: the screen is off, no address, no code.
    child<QSpinBox>(&w, "PortBox")->setValue(0);
    // Port 0 gives an empty address and no QR pixmap.
    EXPECT_TRUE(w.screenAddress().isEmpty());
    EXPECT_TRUE(child<QLabel>(&w, "QrCode")->pixmap().isNull());
}

// The backups of the printer slots and the two limits: the defaults without
// a file, a file written by hand shown as written (slot 0's key kept,
// unusable numbers taken as the defaults), the controls' values written by
// "Gravar" and read back, numbers out of range refused.
TEST(OptionsWindow, BackupsAndLimitsAreShownAndWritten) {
    test::TestFolder f;
    const std::string file = f.file("gustel-tablet.ini");
    {
        TFormOpcoes w(file);
        for (int n = 1; n <= 5; ++n)
            EXPECT_TRUE(
                child<QComboBox>(&w, ("BackupBox" + std::to_string(n)).c_str())->currentText().isEmpty());
        EXPECT_EQ(child<QSpinBox>(&w, "FailOverBox")->value(), 20);
        EXPECT_EQ(child<QSpinBox>(&w, "LateBox")->value(), 10);
        const ProgramSettings none = ProgramSettings::load(file);
        EXPECT_EQ(none.backup.seconds, 20);
        EXPECT_EQ(none.backup.lateMinutes, 10);
    }

    // In "imp5" the comma is unquoted, so the box shows "HP Reserva,sala" without the space.
    // "minutos=x" is unusable, so the late limit stays 10.
    files::writeAllSafely(
        file,
        "[reserva]\nimp0=Nao Imprimir\nimp2=escpos://10.0.0.5:9100?double=1\nimp5=HP Reserva, "
        "sala\nsegundos=45\n[atraso]\nminutos=x\n");
    TFormOpcoes w(file);
    // The list fills each box's choices; box 1 stays empty but still offers "Monitor Cozinha".
    w.setDestinationList({"HP Cozinha", "Informar Porta", "Monitor Cozinha", "Nao Imprimir", "Visualizar"});
    EXPECT_EQ(child<QComboBox>(&w, "BackupBox2")->currentText(), "escpos://10.0.0.5:9100?double=1");
    EXPECT_EQ(child<QComboBox>(&w, "BackupBox5")->currentText(), "HP Reserva,sala");
    EXPECT_TRUE(child<QComboBox>(&w, "BackupBox1")->currentText().isEmpty());
    EXPECT_GE(child<QComboBox>(&w, "BackupBox1")->findText("Monitor Cozinha"), 0);
    EXPECT_EQ(child<QSpinBox>(&w, "FailOverBox")->value(), 45);
    EXPECT_EQ(child<QSpinBox>(&w, "LateBox")->value(), 10);

    child<QComboBox>(&w, "BackupBox1")
        ->setCurrentIndex(child<QComboBox>(&w, "BackupBox1")->findText("HP Cozinha"));
    child<QComboBox>(&w, "BackupBox2")->setEditText("/srv/cozinha/reserva.txt");
    child<QComboBox>(&w, "BackupBox5")->setEditText("");
    child<QSpinBox>(&w, "FailOverBox")->setValue(0);
    child<QSpinBox>(&w, "LateBox")->setValue(1);
    child<QPushButton>(&w, "SaveButton")->click();
    EXPECT_TRUE(child<QLabel>(&w, "MessageLine")->text().isEmpty());

    const ProgramSettings s = ProgramSettings::load(file);
    // "imp0" has no box among the five, yet Gravar keeps its value.
    EXPECT_EQ(s.backup.backups[0], "Nao Imprimir");
    EXPECT_EQ(s.backup.backups[1], "HP Cozinha");
    EXPECT_EQ(s.backup.backups[2], "/srv/cozinha/reserva.txt");
    EXPECT_EQ(s.backup.backups[5], "");
    // Zero seconds is accepted, and saving leaves the message line empty.
    EXPECT_EQ(s.backup.seconds, 0);
    EXPECT_EQ(s.backup.lateMinutes, 1);
    QSettings raw(QString::fromStdString(file), QSettings::IniFormat);
    EXPECT_EQ(raw.value("reserva/imp1").toString(), "HP Cozinha");
    EXPECT_EQ(raw.value("reserva/segundos").toInt(), 0);
    EXPECT_EQ(raw.value("atraso/minutos").toInt(), 1);

    // problem() must flag each value just outside the range: seconds -1 or 3601, minutes -1 or
    // 1441.
    ProgramSettings wrong = s;
    for (auto [seconds, minutes] :
         {std::pair{-1, 10}, std::pair{3601, 10}, std::pair{20, -1}, std::pair{20, 1441}}) {
        wrong.backup.seconds = seconds;
        wrong.backup.lateMinutes = minutes;
        EXPECT_TRUE(wrong.problem().has_value()) << seconds << " " << minutes;
    }
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Keeps the application from quitting when a test's window closes.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
