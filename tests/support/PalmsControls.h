/*
 * Gives GUI tests typed access to a main window's child objects by object name, failing loudly
 * when one is absent. control looks up a single child and throws a runtime_error naming it;
 * PalmsControls resolves its whole listed set when constructed, so a missing or renamed control
 * fails the test at that point rather than later. selectorText and addressText turn a slot number
 * into a control name and read its text through fromQString. PalmsParts bundles the doubles a
 * window under test is given.
 */
#pragma once
// The main window's controls and timers as the GUI tests reach them: by their
// object names, the way a person's tools see the window.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>
#include <stdexcept>
#include <string>

#include "Doubles.h"
#include "TestDatabases.h"
#include "data/Firebird.h"
#include "platform/QtCodec.h"

namespace gustel::test {

// What a main window under test is given: an install folder, printers,
// preview, clock and message boxes of the tests' own, and a main database
// that is not there.
struct PalmsParts {
    TestFolder folder;
    RecordingPrinters printers;
    RecordingPreview preview;
    FixedClock clock;
    RecordingMessages messages;
    // The connection text is built from folder's path during construction, so folder must stay
    // declared before this member.
    db::Connection mainDb{"127.0.0.1:" + folder.file("no-main.fdb"), kUser, kPassword};
};

template <class T>
T* control(const QObject* window, const char* name) {
    // findChild searches recursively by default, so a control nested in a group box or panel is
    // found as well.
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    if (!found) throw std::runtime_error(std::string("no control named ") + name);
    return found;
}

struct PalmsControls {
    explicit PalmsControls(const QObject* w) : w_(w) {}
// The stringized member name is the object name looked up, so renaming a member changes which
// control it finds.
#define GUSTEL_CONTROL(Type, Name) Type* Name = control<Type>(w_, #Name)
    // Must stay declared before the controls: their initializers read it, and members initialize
    // in declaration order.
    const QObject* w_;
    GUSTEL_CONTROL(QComboBox, ComboBox1);
    GUSTEL_CONTROL(QComboBox, ComboBox2);
    GUSTEL_CONTROL(QComboBox, ComboBox3);
    GUSTEL_CONTROL(QComboBox, ComboBox4);
    GUSTEL_CONTROL(QComboBox, ComboBox5);
    GUSTEL_CONTROL(QLineEdit, Edit22);
    GUSTEL_CONTROL(QLineEdit, Edit23);
    GUSTEL_CONTROL(QLineEdit, Edit24);
    GUSTEL_CONTROL(QLineEdit, Edit25);
    GUSTEL_CONTROL(QLineEdit, Edit26);
    GUSTEL_CONTROL(QLineEdit, Edit27);
    GUSTEL_CONTROL(QLineEdit, Edit28);
    GUSTEL_CONTROL(QLineEdit, Edit29);
    GUSTEL_CONTROL(QLineEdit, Edit30);
    GUSTEL_CONTROL(QLineEdit, Edit31);
    GUSTEL_CONTROL(QLineEdit, Edit32);
    GUSTEL_CONTROL(QLineEdit, Edit33);
    GUSTEL_CONTROL(QGroupBox, GroupBox1);
    GUSTEL_CONTROL(QGroupBox, GroupBox2);
    GUSTEL_CONTROL(QGroupBox, GroupBox3);
    GUSTEL_CONTROL(QGroupBox, GroupBox4);
    GUSTEL_CONTROL(QGroupBox, GroupBox5);
    GUSTEL_CONTROL(QGroupBox, RadioGroup1);
    GUSTEL_CONTROL(QGroupBox, RadioGroup2);
    GUSTEL_CONTROL(QButtonGroup, RadioGroup1Items);
    GUSTEL_CONTROL(QButtonGroup, RadioGroup2Items);
    GUSTEL_CONTROL(QLabel, Label30);
    GUSTEL_CONTROL(QLabel, Label31);
    GUSTEL_CONTROL(QLabel, Label32);
    GUSTEL_CONTROL(QLabel, Label33);
    GUSTEL_CONTROL(QLabel, Label34);
    GUSTEL_CONTROL(QLabel, Label35);
    GUSTEL_CONTROL(QLabel, Label36);
    GUSTEL_CONTROL(QLabel, Label37);
    GUSTEL_CONTROL(QLabel, Label38);
    GUSTEL_CONTROL(QLabel, Label44);
    GUSTEL_CONTROL(QLabel, Label45);
    GUSTEL_CONTROL(QLabel, Label46);
    GUSTEL_CONTROL(QLabel, Label47);
    GUSTEL_CONTROL(QLabel, Label49);
    GUSTEL_CONTROL(QLabel, StatusLine);
    GUSTEL_CONTROL(QLabel, RelayStatusLine);
    GUSTEL_CONTROL(QPushButton, BitBtn1);
    GUSTEL_CONTROL(QPushButton, Button3);
    GUSTEL_CONTROL(QPushButton, TicketsButton);
    GUSTEL_CONTROL(QCheckBox, CheckBox1);
    GUSTEL_CONTROL(QWidget, Panel1);
    GUSTEL_CONTROL(QTimer, Timer1);
#undef GUSTEL_CONTROL
};

// Each call builds a new PalmsControls, looking every control up again.
inline PalmsControls ui(const QObject* window) { return PalmsControls(window); }

// Text of ComboBox1 (n = 1) to ComboBox5, of Edit29 (n = 0) to Edit33.
inline std::string selectorText(const QObject* window, int n) {
    const std::string name = "ComboBox" + std::to_string(n);
    // currentText is the entry shown, so a combo box with no current item gives an empty string.
    return fromQString(control<QComboBox>(window, name.c_str())->currentText());
}
inline std::string addressText(const QObject* window, int n) {
    // For example n = 2 gives "Edit31".
    const std::string name = "Edit" + std::to_string(29 + n);
    return fromQString(control<QLineEdit>(window, name.c_str())->text());
}

}  // namespace gustel::test
