// The main window as the operator and the relay see it: creation steps,
// policy flags on the real tablet database, selectors, address panel,
// network address boxes, save, timers and the status line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "CycleHooks.h"
#include "Doubles.h"
#include "HostControls.h"
#include "PalmsControls.h"
#include "Query.h"
#include "StatementCounter.h"
#include "TestDatabases.h"
#include "WholeCycle.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/QtCodec.h"
#include "platform/Text.h"
#include "relay/RelayCycle.h"
#include "settings/SettingsFile.h"
#include "windows/UnitOpcoes.h"
#include "windows/UnitPalms.h"
#include "startup/LogPlace.h"

using namespace gustel;

namespace {

// Turns a UTF-8 literal into a QString, so expected screen texts can be written with their accents
// as they appear.
QString u8(const char* s) { return QString::fromUtf8(s); }

// Counts the message boxes that come up, whoever opens them, modal or not.
class BoxWatch : public QObject {
public:
    // Installs itself as an application-wide event filter, so it also sees boxes opened inside
    // another call's nested event loop. The destructor removes the filter, so a destroyed watcher
    // is never called by a later test's boxes.
    BoxWatch() { QCoreApplication::instance()->installEventFilter(this); }
    ~BoxWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    int shown = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
        // Only non-spontaneous Show events count: these come from the program showing the widget.
        // Spontaneous ones come from the window system and could count one box twice.
        if (e->type() == QEvent::Show && !e->spontaneous() && qobject_cast<QMessageBox*>(o)) ++shown;
        // Returning false passes every event on to its widget unchanged, so watching never alters
        // what the window does.
        return false;
    }
};

// Answers each modal question box as it comes up by pressing the button of
// the given caption; records its caption, text and buttons.
class Answerer {
public:
    // A modal box runs its own event loop inside the call that opens it, so the test cannot press
    // a button after that call. A 20 ms timer fires inside the nested loop and answers from there.
    explicit Answerer(QString button) : button_(std::move(button)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Skips a box already answered that is still the active modal widget while it closes.
            // last_ is a QPointer and turns null when that box is deleted, so a later box created
            // at the same address is still treated as new.
            if (!box || box == last_) return;
            last_ = box;
            captions.push_back(box->windowTitle());
            texts.push_back(box->text());
            QStringList names;
            QAbstractButton* chosen = nullptr;
            for (QAbstractButton* b : box->buttons()) {
                names << b->text();
                // Buttons are matched by their exact caption. When none matches, the box is still
                // recorded but left open.
                if (b->text() == button_) chosen = b;
            }
            buttons.push_back(names);
            if (chosen) chosen->click();
        });
        timer_.start(20);
    }
    // Parallel lists with one entry per box answered, in the order the boxes came up. buttons
    // holds each box's captions in the box's own button order.
    std::vector<QString> captions, texts;
    std::vector<QStringList> buttons;

private:
    QString button_;
    QTimer timer_;
    QPointer<QMessageBox> last_;
};

// Each test gets a fresh fixture. The install folder, main database, printer list, preview, clock
// and message sink used below come from the inherited parts and are handed to the window in
// make().
class Palms : public ::testing::Test, protected test::PalmsParts {
protected:
    std::vector<std::string> calls;   // hooks in the order they ran
    std::vector<std::string> errors;  // texts given to showError
    // The hook built in make() calls through this member at every cycle. A test can swap the cycle
    // body between cycles without rebuilding the window; by default a cycle does nothing.
    std::function<void(const RelayParts&, RelayState&)> cycle = [](const RelayParts&, RelayState&) {};
    // Copied into the hooks when make() runs, so it must be set before make(). Left empty, the
    // window asks with its own question box.
    std::function<bool(const std::string&)> confirm;  // the operator's answer; the real box when unset
    // Read through a lambda at each call, so a test may change it after the window exists.
    bool ending = false;                               // a termination request came
    std::unique_ptr<TFormPalms> form;
    std::string tabletText;
    // Held as single-byte text. The tests expect the label to show it converted to the Unicode
    // text passed to u8().
    std::string establishment = "Bar do Z\xE9";  // the library's answer to question 1

    void SetUp() override {
        // Overwrites the variable in every test, so the program's install folder is this test's
        // temporary folder. A value left by an earlier test, such as a missing folder, is
        // replaced.
        setenv("VELMORA_BARES", folder.path().c_str(), 1);
        QCoreApplication::setApplicationName(u8("palms-test"));
        // The selectors list these installed printers first, in this order, before their fixed
        // entries.
        printers.installed = {"HP Cozinha", "Epson Caixa"};
    }
    // Destroys the window and its timers here, before the fixture's other members, so nothing the
    // window refers to is gone while it still exists.
    void TearDown() override { form.reset(); }

    // Creates the tablet database file in the install folder and keeps its connection text for
    // flagRows. The optional SQL runs right after creation to preset tables. Tests that never call
    // this start without a tablet database.
    void createTablet(const std::string& sql = {}) {
        tabletText = test::createDatabase("tablet", folder.file("VELMPALMS.FDB"));
        if (!sql.empty()) test::runIsql(tabletText, sql);
    }

    // Each hook records its name in calls as it runs, so tests can check which startup steps ran
    // and in what order.
    void make() {
        PalmsHooks hooks;
        hooks.networkCheck = [this] { calls.push_back("networkCheck"); };
        hooks.establishmentName = [this] {
            calls.push_back("establishmentName");
            return establishment;
        };
        // The lambda reads cycle through this at call time, so a later assignment to cycle takes
        // effect at the next cycle.
        hooks.relayCycleSteps = test::wholeCycle([this](const RelayParts& parts, RelayState& relay) {
            calls.push_back("relayCycle");
            cycle(parts, relay);
        });
        hooks.showError = [this](const std::string& e) { errors.push_back(e); };
        hooks.confirm = confirm;
        // Returns the current value of ending at every call, not the value it held when the window
        // was built.
        hooks.programEnding = [this] { return ending; };
        form =
            std::make_unique<TFormPalms>(mainDb, printers, preview, clock, RegionalSettings::fixed(), hooks);
        // Routes the window's information messages into messages.texts instead of a real box, so a
        // save can be checked without answering a dialog.
        form->setMessageBox(&messages);
    }

    void showActive() {
        form->show();
        form->activateWindow();
        // Focus events, which drive the selectors and Timer1, reach only an active window. ASSERT
        // inside this helper aborts only the helper, not the calling test.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // Rows of a flag table, "<null>" for a null value.
    std::vector<std::string> flagRows(const std::string& table) {
        // Opens a connection of its own, so the rows read are what the window stored rather than
        // what its connection holds.
        db::Connection c(tabletText, test::kUser, test::kPassword);
        db::Query q(c);
        q.setSql({"select * from " + table});
        q.open();
        std::vector<std::string> out;
        for (; !q.eof(); q.next())
            out.push_back(q.field(table).isNull() ? "<null>" : q.field(table).asString());
        return out;
    }

    // Reactions tied to leaving a selector run on focus-out. Moving focus to Edit28 and then
    // processing events delivers that focus-out before the caller checks the screen.
    void leaveSelectorWith(QComboBox* box, const QString& text) {
        box->setFocus();
        box->setEditText(text);
        test::ui(form.get()).Edit28->setFocus();
        QCoreApplication::processEvents();
    }
};

// A label shows its text as it is, markup-like parts included: it renders
// like a plain-text label beside it with the same text, font, size and style.
void expectShownAsPlainText(QLabel* label) {
    // Sharing the label's parent gives the copy the same inherited palette and style. Hidden, it
    // never appears on screen, though render still draws it.
    QLabel plain(label->parentWidget());
    plain.hide();
    plain.setTextFormat(Qt::PlainText);
    plain.setFont(label->font());
    plain.setStyleSheet(label->styleSheet());
    plain.setWordWrap(label->wordWrap());
    plain.setAlignment(label->alignment());
    plain.resize(label->size());
    plain.setText(label->text());
    auto shown = [](QLabel* l) {
        QImage image(l->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        // Both images start white and are drawn the same way, so any markup the label interprets,
        // such as bold or centering, makes the pixels differ.
        l->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    // QImage equality compares pixel data. The object name in the message tells which label
    // failed.
    EXPECT_EQ(shown(label), shown(&plain)) << label->objectName().toStdString();
}

QStringList items(QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

}  // namespace

TEST_F(Palms, CreationRunsItsStepsAndFillsTheDefaults) {
    createTablet();
    make();
    EXPECT_TRUE(form->startupCompleted());
    // Only these two hooks ran during construction: no relay cycle runs while the window is being
    // built.
    EXPECT_EQ(calls, (std::vector<std::string>{"networkCheck", "establishmentName"}));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), u8("Interface Gustel Tablet"));
    EXPECT_EQ(form->windowTitle(), u8("Interface Gustel / Mobile"));
    // The settings screen and, along the bottom, the relay's status line.
    EXPECT_EQ(form->size(), QSize(587, 437));
    EXPECT_EQ(test::ui(form.get()).Label33->text(), u8("Bar do Zé"));
    EXPECT_EQ(form->establishmentName(), "Bar do Z\xE9");

    // The bill-check selector offers the installed printers and then three fixed entries. The four
    // kitchen selectors below add two more fixed entries between those.
    EXPECT_EQ(items(test::ui(form.get()).ComboBox1),
              (QStringList{"HP Cozinha", "Epson Caixa", "Informar Porta", "Nao Imprimir", "Visualizar"}));
    for (QComboBox* box : {test::ui(form.get()).ComboBox2, test::ui(form.get()).ComboBox3,
                           test::ui(form.get()).ComboBox4, test::ui(form.get()).ComboBox5})
        EXPECT_EQ(items(box), (QStringList{"HP Cozinha", "Epson Caixa", "Informar Porta", "Monitor Cozinha",
                                           "Tela Cozinha", "Nao Imprimir", "Visualizar"}));
    // All five selectors start with empty text. currentIndex of -1 below means no list entry is
    // chosen.
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(test::selectorText(form.get(), n), "") << n;
    EXPECT_EQ(test::ui(form.get()).ComboBox3->currentIndex(), -1);
    // Edit22 holds the feed lines, default 7, and Edit28 the font size, default 8, as the label
    // positions in the next test show.
    EXPECT_EQ(form->destinations().feedLines(), "7");
    EXPECT_EQ(test::ui(form.get()).Edit28->text(), u8("8"));
    EXPECT_FALSE(test::ui(form.get()).CheckBox1->isChecked());
    for (int n = 0; n < 5; ++n) EXPECT_EQ(test::addressText(form.get(), n), "");
    EXPECT_TRUE(test::relayMemo2(*form).empty());

    // Side tables exist, nothing written into them before the window shows.
    EXPECT_TRUE(flagRows("FECHAR").empty());
    EXPECT_TRUE(flagRows("PROMOCAO").empty());

    // Timer3 is the start delay, armed for 2 s. Timer2, the 5 s cycle timer, stays off until that
    // delay ends. Timer1, the 400 ms selector watch, waits for a selector to take focus.
    EXPECT_TRUE(test::relayTimer(*form, "Timer3").active);
    EXPECT_EQ(test::relayTimer(*form, "Timer3").interval, 2000);
    EXPECT_FALSE(test::relayTimer(*form, "Timer2").active);
    EXPECT_EQ(test::relayTimer(*form, "Timer2").interval, 5000);
    EXPECT_FALSE(test::ui(form.get()).Timer1->isActive());
    EXPECT_EQ(test::ui(form.get()).Timer1->interval(), 400);
    // Neither radio group has a checked button until the show step reads the flags.
    EXPECT_EQ(test::ui(form.get()).RadioGroup1Items->checkedId(), -1);
    EXPECT_EQ(test::ui(form.get()).RadioGroup2Items->checkedId(), -1);
}

TEST_F(Palms, ControlsStandWhereTheScreenPutsThem) {
    createTablet();
    make();
    struct Place {
        QWidget* w;
        // A QRect built as {x, y, 0, 0} has width() and height() of 0, which the loop below takes
        // as "size not checked".
        QRect geometry;  // width/height 0: not checked
        QString caption;
    };
    const Place places[] = {
        {test::ui(form.get()).Label33, {8, 245, 0, 0}, {}},
        {test::ui(form.get()).BitBtn1, {8, 354, 0, 0}, "Fechar"},
        {test::ui(form.get()).Label30, {418, 8, 0, 0}, "Impressora Fechar Cupom"},
        {test::ui(form.get()).ComboBox1, {418, 24, 161, 0}, {}},
        {test::ui(form.get()).Label32, {418, 48, 0, 0}, "Impressora B Cozinha (1)"},
        {test::ui(form.get()).ComboBox2, {418, 64, 161, 0}, {}},
        {test::ui(form.get()).Label36, {418, 88, 0, 0}, "Impressora B Cozinha (2)"},
        {test::ui(form.get()).ComboBox3, {418, 104, 161, 0}, {}},
        {test::ui(form.get()).Label35, {418, 128, 0, 0}, "Impressora B Cozinha (3)"},
        {test::ui(form.get()).ComboBox4, {418, 144, 161, 0}, {}},
        {test::ui(form.get()).Label37, {418, 168, 0, 0}, "Impressora B Cozinha (4)"},
        {test::ui(form.get()).ComboBox5, {418, 184, 161, 0}, {}},
        {test::ui(form.get()).CheckBox1, {419, 211, 0, 0}, {}},
        {test::ui(form.get()).Label34, {418, 234, 0, 0}, u8("Linhas após impressao")},
        {test::ui(form.get()).Edit22, {538, 227, 41, 0}, {}},
        {test::ui(form.get()).Label31, {418, 256, 0, 0}, "Tamanho da fonte"},
        {test::ui(form.get()).Edit28, {538, 251, 41, 0}, {}},
        {test::ui(form.get()).RadioGroup1, {199, 278, 185, 70}, u8("Garçom pode fechar conta?")},
        {test::ui(form.get()).RadioGroup2, {394, 278, 185, 70}, u8("Ativar Promoção?")},
        {test::ui(form.get()).Button3, {418, 354, 0, 0}, "Confirmar/Gravar"},
        {test::ui(form.get()).Panel1, {122, 86, 233, 177}, {}},
        {test::ui(form.get()).GroupBox1, {607, 8, 0, 0}, "| End Rede Imp (0) |"},
        {test::ui(form.get()).GroupBox3, {607, 118, 0, 0}, "| End Rede Imp (2) |"},
        {test::ui(form.get()).GroupBox5, {607, 228, 0, 0}, "| End Rede Imp (4) |"},
    };
    for (const Place& p : places) {
        QString name = p.w->objectName();
        EXPECT_EQ(p.w->pos(), p.geometry.topLeft()) << name.toStdString();
        // Only the sizes given as non-zero in the table are compared.
        if (p.geometry.width()) {
            EXPECT_EQ(p.w->width(), p.geometry.width()) << name.toStdString();
        }
        if (p.geometry.height()) {
            EXPECT_EQ(p.w->height(), p.geometry.height()) << name.toStdString();
        }
        if (p.caption.isEmpty()) continue;
        QString caption;
        // The caption comes from whichever widget type matches. Any other type leaves it empty, so
        // a wrong type shows up as a mismatch.
        if (auto* l = qobject_cast<QLabel*>(p.w)) caption = l->text();
        if (auto* b = qobject_cast<QPushButton*>(p.w)) caption = b->text();
        if (auto* g = qobject_cast<QGroupBox*>(p.w)) caption = g->title();
        EXPECT_EQ(caption, p.caption) << name.toStdString();
    }
    EXPECT_EQ(test::ui(form.get()).Label44->text(), u8("Agrupar itens"));
    EXPECT_EQ(test::ui(form.get()).Label45->text(), u8("Versão 16"));
    EXPECT_EQ(test::ui(form.get()).Label47->text(), u8("controla e gerencia a comunicação"));
    EXPECT_EQ(test::ui(form.get()).RadioGroup2Items->button(0)->text(), u8("Promoção ativada"));
    EXPECT_EQ(test::ui(form.get()).RadioGroup2Items->button(1)->text(), u8("Desativada Promoção"));
    EXPECT_EQ(test::ui(form.get()).RadioGroup1Items->button(1)->text(), u8("Nao fecha a conta"));
    // isVisibleTo checks visibility relative to the window, which itself is never shown in this
    // test.
    EXPECT_FALSE(test::ui(form.get()).Panel1->isVisibleTo(form.get()));
    EXPECT_FALSE(test::ui(form.get()).GroupBox2->isVisibleTo(form.get()));
}

TEST_F(Palms, SettingsFileLoadsIntoTheScreen) {
    createTablet();
    files::writeAllSafely(folder.file("ImpPalm.INI"),
                          " Caixa \xC7 \r\nHP Cozinha\r\n9\r\n5\r\nPS1\r\nVisualizar\r\n\r\nS\r\n"
                          " \\\\srv\\imp \r\n\r\n\r\n\r\n\r\n 10 \r\nLPT1\r\n LPT2 \r\n\r\n\r\n\\\\a\\b\r\n");
    make();
    EXPECT_EQ(test::selectorText(form.get(), 1), " Caixa \xC7 ");
    EXPECT_EQ(test::ui(form.get()).ComboBox1->currentText(), u8(" Caixa Ç "));
    EXPECT_EQ(test::selectorText(form.get(), 2), "HP Cozinha");
    EXPECT_EQ(test::selectorText(form.get(), 3), "PS1");
    EXPECT_EQ(test::selectorText(form.get(), 4), "Visualizar");
    EXPECT_EQ(test::selectorText(form.get(), 5), "");
    EXPECT_EQ(form->destinations().feedLines(), "5");
    EXPECT_TRUE(test::ui(form.get()).CheckBox1->isChecked());
    EXPECT_EQ(test::ui(form.get()).Edit23->text(), u8("\\\\srv\\imp"));
    EXPECT_EQ(test::ui(form.get()).Edit28->text(), u8("10"));
    EXPECT_EQ(test::addressText(form.get(), 0), "LPT1");
    EXPECT_EQ(test::addressText(form.get(), 1), "LPT2");
    EXPECT_EQ(test::addressText(form.get(), 4), "\\\\a\\b");
    // The relay's copy of the file holds all 19 lines as read, unused ones included.
    EXPECT_EQ(test::relayMemo2(*form).size(), 19u);
    // Loading alone shows no network address box.
    EXPECT_FALSE(test::ui(form.get()).GroupBox3->isVisibleTo(form.get()));
}

TEST_F(Palms, LongAndBinaryLinesComeBackUnchangedOnSave) {
    createTablet();
    // The bytes that end a line are left out, since they would split the entry into two lines.
    std::string binary;  // every byte but the line ends; controls and a NUL inside
    for (int b = 0x21; b < 0x100; ++b) binary += static_cast<char>(b);
    // Built with an explicit length of 4, so the NUL byte stays in the string; a plain C-string
    // would stop at it.
    binary = std::string("a\x01\x00\x1F", 4) + binary + "z";
    // A 40000-character body checks that no field is cut at some length. Suffixes tell the three
    // long lines apart.
    const std::string longText(40000, 'L');
    std::vector<std::string> lines(19);
    lines[0] = binary;
    lines[1] = longText + "1";
    lines[2] = lines[3] = "7";
    lines[7] = "N";
    lines[9] = longText + "9";
    lines[13] = "8";
    lines[16] = longText + "16";
    lines[18] = binary;
    const std::string content = files::joinCrLf(lines);
    files::writeAllSafely(folder.file("ImpPalm.INI"), content);
    make();
    EXPECT_EQ(test::selectorText(form.get(), 2).size(), longText.size() + 1);
    EXPECT_EQ(test::addressText(form.get(), 2).size(), longText.size() + 2);
    EXPECT_EQ(test::selectorText(form.get(), 1), binary);
    // Calls the save handler directly; no window needs to be shown.
    form->Button3Click();
    auto saved = text::splitLines(files::readAll(folder.file("ImpPalm.INI")));
    ASSERT_EQ(saved.size(), 19u);
    for (size_t n = 0; n < 19; ++n)
        EXPECT_TRUE(saved[n] == lines[n]) << "line " << n << ", " << saved[n].size() << " bytes";
}

TEST_F(Palms, EstablishmentNameAndFailuresShowAsWritten) {
    createTablet();
    establishment = "<Center>Bar</Center> <b>do</b> Z\xE9";
    make();
    EXPECT_EQ(test::ui(form.get()).Label33->text(), u8("<Center>Bar</Center> <b>do</b> Zé"));
    expectShownAsPlainText(test::ui(form.get()).Label33);
    // Markup in the destination name and in the error, and an entity that must not be turned into
    // "<", all have to appear on the status line literally.
    test::sendingFailed(*form, "<b>HP</b>", "value \"<i>x</i>\" &lt; 1");
    expectShownAsPlainText(test::ui(form.get()).StatusLine);
}

TEST_F(Palms, ShowStepStoresBothFlagsAsNoInNewTables) {
    createTablet();
    make();
    form->show();
    // The show step runs deferred, so settle lets it finish before the flag tables are read.
    test::settle(*form);
    // The streamed text is evaluated only when the expectation fails, so front() is never called
    // on an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(flagRows("FECHAR"), std::vector<std::string>{"N"});
    EXPECT_EQ(flagRows("PROMOCAO"), std::vector<std::string>{"N"});
    // Id 0 is the yes button and id 1 the no button, as the button captions checked earlier show.
    EXPECT_EQ(test::ui(form.get()).RadioGroup1Items->checkedId(), 1);
    EXPECT_EQ(test::ui(form.get()).RadioGroup2Items->checkedId(), 1);

    // The operator's choices are stored at once; the chosen item again
    // writes nothing.
    test::ui(form.get()).RadioGroup1Items->button(0)->click();
    test::settle(*form);
    EXPECT_EQ(flagRows("FECHAR"), std::vector<std::string>{"S"});
    test::ui(form.get()).RadioGroup2Items->button(0)->click();
    test::settle(*form);
    EXPECT_EQ(flagRows("PROMOCAO"), std::vector<std::string>{"S"});
    test::ui(form.get()).RadioGroup2Items->button(1)->click();
    test::settle(*form);
    EXPECT_EQ(flagRows("PROMOCAO"), std::vector<std::string>{"N"});
    // Counts statements on the window's own tablet connection from here on. Clicking the
    // already-checked button must issue none.
    test::StatementCounter counter(form->tabletConnection());
    test::ui(form.get()).RadioGroup2Items->button(1)->click();
    test::settle(*form);
    EXPECT_EQ(counter.count(), 0);
    EXPECT_EQ(flagRows("PROMOCAO"), std::vector<std::string>{"N"});
    EXPECT_TRUE(errors.empty());

    // A second showing reads nothing again.
    form->hide();
    // A choice made while hidden is still stored. The count is taken after it, so only the second
    // showing is measured.
    test::ui(form.get()).RadioGroup1Items->button(1)->click();
    test::settle(*form);
    const long before = counter.count();
    form->show();
    test::settle(*form);
    EXPECT_EQ(counter.count(), before);
}

TEST_F(Palms, ShowStepKeepsYesAndTurnsEverythingElseIntoNo) {
    // The comparison is case sensitive: 'S' stays yes, while the lower-case 's' is read as no and
    // rewritten as 'N'.
    createTablet(
        "CREATE TABLE FECHAR (FECHAR VARCHAR(1));"
        "INSERT INTO FECHAR VALUES ('S');"
        "CREATE TABLE PROMOCAO (PROMOCAO VARCHAR(1));"
        "INSERT INTO PROMOCAO VALUES ('s');");
    make();
    form->show();
    test::settle(*form);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(test::ui(form.get()).RadioGroup1Items->checkedId(), 0);
    EXPECT_EQ(flagRows("FECHAR"), std::vector<std::string>{"S"});
    EXPECT_EQ(test::ui(form.get()).RadioGroup2Items->checkedId(), 1);
    EXPECT_EQ(flagRows("PROMOCAO"), std::vector<std::string>{"N"});
}

TEST_F(Palms, ShowStepTurnsNullIntoNo) {
    createTablet(
        "CREATE TABLE FECHAR (FECHAR VARCHAR(1));"
        "INSERT INTO FECHAR VALUES (NULL);");
    make();
    form->show();
    test::settle(*form);
    EXPECT_EQ(test::ui(form.get()).RadioGroup1Items->checkedId(), 1);
    EXPECT_EQ(flagRows("FECHAR"), std::vector<std::string>{"N"});
}

TEST_F(Palms, MissingFlagTableIsReportedAndTheWindowOpensAllTheSame) {
    // A procedure of the name keeps the table FECHAR from being created.
    createTablet(
        "SET TERM ^;\n"
        "CREATE PROCEDURE FECHAR RETURNS (X INTEGER) AS BEGIN X = 1; SUSPEND; END^\n"
        "SET TERM ;^");
    make();
    EXPECT_TRUE(form->startupCompleted());
    EXPECT_TRUE(errors.empty());  // the side-table check reports nothing
    form->show();
    test::settle(*form);
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("FECHAR"), std::string::npos) << errors[0];
    // The rest of the show step was skipped: the promotion flag is untouched.
    EXPECT_EQ(test::ui(form.get()).RadioGroup1Items->checkedId(), -1);
    EXPECT_EQ(test::ui(form.get()).RadioGroup2Items->checkedId(), -1);
    EXPECT_TRUE(flagRows("PROMOCAO").empty());
}

TEST_F(Palms, FailedStoreIsReportedAndTheChoiceStays) {
    // The CHECK constraint accepts 'N' but rejects 'S', so the show step succeeds and the
    // operator's yes fails.
    createTablet("CREATE TABLE FECHAR (FECHAR VARCHAR(1) CHECK (FECHAR <> 'S'));");
    make();
    form->show();
    test::settle(*form);
    ASSERT_TRUE(errors.empty());
    test::ui(form.get()).RadioGroup1Items->button(0)->click();
    test::settle(*form);
    ASSERT_EQ(errors.size(), 1u);
    // A failed store leaves the operator's choice on screen; the table keeps the previous 'N'.
    EXPECT_EQ(test::ui(form.get()).RadioGroup1Items->checkedId(), 0);
    EXPECT_EQ(flagRows("FECHAR"), std::vector<std::string>{"N"});
    // The next change tries again.
    test::ui(form.get()).RadioGroup1Items->button(1)->click();
    test::settle(*form);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(flagRows("FECHAR"), std::vector<std::string>{"N"});
}

TEST_F(Palms, TypingPsShowsTheNetworkAddressBox) {
    createTablet();
    make();
    showActive();
    EXPECT_FALSE(test::ui(form.get()).Timer1->isActive());
    test::ui(form.get()).ComboBox3->setFocus();
    QCoreApplication::processEvents();
    // Timer1 is armed as soon as a selector takes focus, and not before.
    EXPECT_TRUE(test::ui(form.get()).Timer1->isActive());
    QTest::keyClicks(test::ui(form.get()).ComboBox3, "PS1");
    EXPECT_EQ(test::selectorText(form.get(), 3), "PS1");
    // With 400 ms ticks, a 1000 ms wait gives the watch at least two chances. ComboBox3 pairs with
    // GroupBox3, the address box of printer 2.
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::ui(form.get()).GroupBox3->isVisible(); }, 1000));
    EXPECT_FALSE(test::ui(form.get()).GroupBox2->isVisible());
    EXPECT_FALSE(test::ui(form.get()).GroupBox4->isVisible());

    // Lower case does not count, and the box goes again.
    test::ui(form.get()).ComboBox3->lineEdit()->selectAll();
    // Lower case does not match, so the box that PS1 opened is hidden again.
    QTest::keyClicks(test::ui(form.get()).ComboBox3, "ps1");
    EXPECT_EQ(test::selectorText(form.get(), 3), "ps1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !test::ui(form.get()).GroupBox3->isVisible(); }, 1000));
    test::ui(form.get()).ComboBox4->setFocus();
    QTest::keyClicks(test::ui(form.get()).ComboBox4, "ps1");
    // 900 ms is more than two ticks, long enough for a lower-case entry in another selector to
    // have shown its box if it counted.
    QTest::qWait(900);
    EXPECT_FALSE(test::ui(form.get()).GroupBox4->isVisible());

    // A save hides the boxes and disarms the timer.
    test::ui(form.get()).ComboBox5->setEditText("PS2");
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::ui(form.get()).GroupBox5->isVisible(); }, 1000));
    test::ui(form.get()).Button3->click();
    EXPECT_FALSE(test::ui(form.get()).GroupBox5->isVisible());
    EXPECT_FALSE(test::ui(form.get()).Timer1->isActive());
}

TEST_F(Palms, InformarPortaShowsTheAddressPanelUntilASave) {
    createTablet();
    make();
    showActive();
    // The entry must match exactly; a trailing space or lower case leaves the panel hidden.
    leaveSelectorWith(test::ui(form.get()).ComboBox1, "Informar Porta ");  // not exactly the entry
    EXPECT_FALSE(test::ui(form.get()).Panel1->isVisible());
    leaveSelectorWith(test::ui(form.get()).ComboBox1, "informar porta");
    EXPECT_FALSE(test::ui(form.get()).Panel1->isVisible());

    test::ui(form.get()).ComboBox2->setFocus();
    test::ui(form.get())
        .ComboBox2->setCurrentIndex(test::ui(form.get()).ComboBox2->findText("Informar Porta"));
    // Choosing the entry alone shows nothing; the panel appears only when focus leaves the
    // selector.
    EXPECT_FALSE(test::ui(form.get()).Panel1->isVisible());  // shown only when leaving
    test::ui(form.get()).Edit22->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(test::ui(form.get()).Panel1->isVisible());

    test::ui(form.get()).ComboBox2->setFocus();
    // Leaving the selector with another entry keeps the panel open; only a save hides it.
    test::ui(form.get()).ComboBox2->setCurrentIndex(test::ui(form.get()).ComboBox2->findText("Nao Imprimir"));
    test::ui(form.get()).Edit22->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(test::ui(form.get()).Panel1->isVisible());

    test::ui(form.get()).Edit31->setText("\\\\srv\\cozinha");
    test::ui(form.get()).Button3->click();
    EXPECT_FALSE(test::ui(form.get()).Panel1->isVisible());
    EXPECT_EQ(messages.texts, std::vector<std::string>{kSettingsSavedMessage});
    auto lines = text::splitLines(files::readAll(folder.file("ImpPalm.INI")));
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(lines[0], "informar porta");
    EXPECT_EQ(lines[1], "Nao Imprimir");
    EXPECT_EQ(lines[16], "\\\\srv\\cozinha");

    // The bill-check selector opens the panel too.
    leaveSelectorWith(test::ui(form.get()).ComboBox1, "Informar Porta");
    EXPECT_TRUE(test::ui(form.get()).Panel1->isVisible());
}

TEST_F(Palms, RelayReadsUnsavedValuesFromTheScreen) {
    createTablet();
    make();
    // A selector's text reaches the relay as soon as it is set. The line edits below wait for
    // editing to finish.
    test::ui(form.get()).ComboBox2->setEditText(u8("Cozinha ç €"));
    test::ui(form.get()).Edit22->setText("3");
    test::ui(form.get()).Edit30->setText(u8("\\\\srv\\impressão"));
    // Taken once their editing is finished.
    EXPECT_EQ(form->destinations().feedLines(), "7");
    EXPECT_EQ(form->destinations().addressFor(1, 1).text, "");
    // Return ends editing, and only then does the relay take the box's value.
    QTest::keyClick(test::ui(form.get()).Edit22, Qt::Key_Return);
    QTest::keyClick(test::ui(form.get()).Edit30, Qt::Key_Return);
    // The relay receives the single-byte form of the text set on screen.
    EXPECT_EQ(form->destinations().kitchenDestination(1, 1), "Cozinha \xE7 \x80");
    EXPECT_EQ(form->destinations().feedLines(), "3");
    EXPECT_EQ(form->destinations().addressFor(1, 1).text, "\\\\srv\\impress\xE3o");
    EXPECT_EQ(form->destinations().addressFor(1, 1).label, "Imp 1");
    // The relay took its values from the screen alone; no settings file was written.
    EXPECT_FALSE(files::exists(folder.file("ImpPalm.INI")));
}

// The relay takes the backups and limits saved by "Opções" from its next
// sending on, and a change written into the file by hand as well; the
// backup boxes offer the kitchen selectors' entries.
TEST_F(Palms, OpcoesBackupsReachTheRelayOnceSaved) {
    createTablet();
    make();
    // Defaults before any options file exists: a 20 second wait and no backup destinations.
    EXPECT_EQ(form->destinations().backupSettings().seconds, 20);
    EXPECT_TRUE(form->destinations().backupSettings().backups[1].empty());
    form->optionsButtonClick();
    TFormOpcoes* options = form->optionsWindow();
    ASSERT_NE(options, nullptr);
    auto* box = options->findChild<QComboBox*>("BackupBox1");
    ASSERT_NE(box, nullptr);
    EXPECT_GE(box->findText("HP Cozinha"), 0);
    EXPECT_GE(box->findText("Monitor Cozinha"), 0);
    box->setEditText("escpos://10.0.0.9:9100");
    options->findChild<QSpinBox*>("FailOverBox")->setValue(7);
    options->findChild<QSpinBox*>("LateBox")->setValue(3);
    // Not saved yet: the relay goes on with the file's values.
    EXPECT_TRUE(form->destinations().backupSettings().backups[1].empty());
    options->findChild<QPushButton*>("SaveButton")->click();
    const BackupSettings saved = form->destinations().backupSettings();
    EXPECT_EQ(saved.backups[1], "escpos://10.0.0.9:9100");
    EXPECT_EQ(saved.seconds, 7);
    EXPECT_EQ(saved.lateMinutes, 3);

    // The short wait gives the edit a modification time of its own, different from the save's, so
    // the relay notices the change.
    QTest::qWait(20);  // a modification time of its own
    files::writeAllSafely(folder.file("gustel-tablet.ini"), "[reserva]\nimp3=Visualizar\nsegundos=9\n");
    const BackupSettings edited = form->destinations().backupSettings();
    EXPECT_EQ(edited.backups[3], "Visualizar");
    // The file is read as a whole: a setting the hand-written file lacks goes back to empty, not
    // to the value saved before.
    EXPECT_TRUE(edited.backups[1].empty());
    EXPECT_EQ(edited.seconds, 9);
}

// Each sending reads its own selector and address box: slots 1 to 4
// ComboBox2..ComboBox5 and Edit30..Edit33, slot 5 ComboBox2 and Edit30 and
// on its second sending ComboBox3 and Edit31, bill checks ComboBox1 and
// Edit29.
TEST_F(Palms, EachSendingReadsItsOwnSelectorAndAddressBox) {
    createTablet();
    make();
    for (int n = 1; n <= 5; ++n)
        test::control<QComboBox>(form.get(), ("ComboBox" + std::to_string(n)).c_str())
            ->setEditText(QString::fromLatin1("destino %1").arg(n));
    for (int n = 0; n <= 4; ++n) {
        auto* box = test::control<QLineEdit>(form.get(), ("Edit" + std::to_string(29 + n)).c_str());
        box->setText(QString::fromLatin1("/srv/imp%1.txt").arg(n));
        // Return finishes the edit so the relay takes each address. Edit29+n holds address n.
        QTest::keyClick(box, Qt::Key_Return);
    }
    struct Case {
        // slot and sending name the relay's request; selector and box are the numbers the test
        // expects it to read.
        int slot, sending, selector, box;
    };
    for (const Case& c : std::vector<Case>{
             {1, 1, 2, 1}, {2, 1, 3, 2}, {3, 1, 4, 3}, {4, 1, 5, 4}, {5, 1, 2, 1}, {5, 2, 3, 2}}) {
        SCOPED_TRACE("slot " + std::to_string(c.slot) + " sending " + std::to_string(c.sending));
        EXPECT_EQ(form->destinations().kitchenDestination(c.slot, c.sending), "destino " + std::to_string(c.selector));
        EXPECT_EQ(form->destinations().addressFor(c.slot, c.sending).text, "/srv/imp" + std::to_string(c.box) + ".txt");
        EXPECT_EQ(form->destinations().addressFor(c.slot, c.sending).label, "Imp " + std::to_string(c.box));
    }
    EXPECT_EQ(form->destinations().billDestination(), "destino 1");
    EXPECT_EQ(form->destinations().billAddress().text, "/srv/imp0.txt");
    EXPECT_EQ(form->destinations().billAddress().label, "Imp 0");
}

TEST_F(Palms, SaveChecksFeedLinesAndWritesTheFile) {
    createTablet();
    make();
    // Invalid feed lines are replaced by 7 at save. The font size's "x9" is written as typed.
    test::ui(form.get()).Edit22->setText("abc");
    test::ui(form.get()).Edit28->setText("x9");
    test::ui(form.get()).CheckBox1->setChecked(true);
    test::ui(form.get()).ComboBox3->setEditText(u8("Impressora Ç"));
    form->Button3Click();
    EXPECT_EQ(test::ui(form.get()).Edit22->text(), u8("7"));
    // The saved message is compared byte for byte, surrounding spaces included.
    EXPECT_EQ(messages.texts, std::vector<std::string>{"   Configura\xE7\xE3o Gravada ....     "});
    std::string bytes = files::readAll(folder.file("ImpPalm.INI"));
    EXPECT_EQ(
        bytes,
        "\r\n\r\n7\r\n7\r\nImpressora \xC7\r\n\r\n\r\nS\r\n\r\n\r\n\r\n\r\n\r\nx9\r\n\r\n\r\n\r\n\r\n\r\n");
    // After a save the relay's copy matches the file line for line.
    EXPECT_EQ(test::relayMemo2(*form), text::splitLines(bytes));
    EXPECT_TRUE(errors.empty());
}

TEST_F(Palms, SaveThatCannotWriteShowsTheErrorAndKeepsTheScreen) {
    createTablet();
    make();
    // A folder where the file should be: the file cannot be replaced.
    std::filesystem::create_directory(folder.file("ImpPalm.INI"));
    test::ui(form.get()).ComboBox2->setEditText("Visualizar");
    form->Button3Click();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_FALSE(errors[0].empty());
    // A failed save shows the error through the hook and no saved message; the screen and the
    // directory stay as they were.
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(test::selectorText(form.get(), 2), "Visualizar");
    EXPECT_TRUE(std::filesystem::is_directory(folder.file("ImpPalm.INI")));
}

TEST_F(Palms, TimersRunTheRelayCycle) {
    createTablet();
    make();
    // The end of the start delay stops Timer3 and arms the cycle timer.
    form->Timer3Timer();
    EXPECT_FALSE(test::relayTimer(*form, "Timer3").active);
    EXPECT_TRUE(test::relayTimer(*form, "Timer2").active);

    bool timerWasOff = false;
    test::ui(form.get()).ComboBox2->setEditText("K1");
    cycle = [&](const RelayParts& parts, RelayState& relay) {
        // The cycle timer is off while a cycle runs, so a long cycle cannot start another on top
        // of it.
        timerWasOff = !test::relayTimer(*form, "Timer2").active;
        EXPECT_EQ(parts.destinations.kitchenDestination(1, 1), "K1");
        EXPECT_EQ(&parts.outputs.reports, static_cast<SendingReports*>(&form->host()));
        EXPECT_EQ(&parts.tabletDb, &form->tabletConnection());
        EXPECT_EQ(&parts.mainDb, &mainDb);
        EXPECT_EQ(&parts.outputs.monitor, &mainDb);
        EXPECT_EQ(&relay, &form->host().relay());
        EXPECT_EQ(&parts.outputs.printers, static_cast<Printers*>(&printers));
        EXPECT_EQ(parts.establishmentName, "Bar do Z\xE9");
        EXPECT_EQ(parts.outputs.regional.decimalSeparator, ',');
    };
    test::cycle(*form);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "relayCycle"), 1);
    EXPECT_TRUE(timerWasOff);
    EXPECT_TRUE(test::relayTimer(*form, "Timer2").active);
    EXPECT_EQ(test::relayTimer(*form, "Timer2").interval, 5000);

    // An error ends its cycle, not the relay: the next cycle comes after a
    // pause that grows while the same error repeats, and is back to 5 s
    // after a clean cycle.
    cycle = [](const RelayParts&, RelayState&) { throw db::DatabaseError("Dynamic SQL Error"); };
    const std::vector<int> pauses = {5000, 10000, 20000, 40000, 60000, 60000};
    // Captured so the relay's log lines stay out of the test output.
    testing::internal::CaptureStderr();
    for (int pause : pauses) {
        test::cycle(*form);
        EXPECT_TRUE(test::relayTimer(*form, "Timer2").active);
        EXPECT_EQ(test::relayTimer(*form, "Timer2").interval, pause);
    }
    testing::internal::GetCapturedStderr();
    // The failure shows in its box, not through the general error handler.
    EXPECT_TRUE(errors.empty());
    ASSERT_NE(form->failureBox(), nullptr);
    EXPECT_TRUE(form->failureBox()->text().endsWith(u8("\n\nDynamic SQL Error")))
        << form->failureBox()->text().toStdString();
    // A different error counts as a new failure, so its pause starts again at 5 s.
    cycle = [](const RelayParts&, RelayState&) { throw db::DatabaseError("another error"); };
    testing::internal::CaptureStderr();
    test::cycle(*form);
    EXPECT_EQ(test::relayTimer(*form, "Timer2").interval, 5000);
    test::cycle(*form);
    EXPECT_EQ(test::relayTimer(*form, "Timer2").interval, 10000);
    testing::internal::GetCapturedStderr();
    // A clean cycle resets the pause to 5 s and closes the failure box.
    cycle = [](const RelayParts&, RelayState&) {};
    test::cycle(*form);
    EXPECT_TRUE(test::relayTimer(*form, "Timer2").active);
    EXPECT_EQ(test::relayTimer(*form, "Timer2").interval, 5000);
    EXPECT_EQ(form->failureBox(), nullptr);
}

// While a failure's box is open the relay goes on (the box is not modal);
// the same failure opens no second box while it lasts, not even after the
// operator closed the first: the status line carries it. Another failure
// takes the open box over; a clean cycle closes it.
TEST_F(Palms, FailureBoxDoesNotHoldTheRelayNorRepeatItself) {
    createTablet();
    make();
    form->show();
    // Counts every message box shown from here on, whichever part of the window opens it.
    BoxWatch boxes;
    int cycles = 0;
    std::string next = "Dynamic SQL Error";
    cycle = [&](const RelayParts&, RelayState&) {
        ++cycles;
        throw db::DatabaseError(next);
    };
    testing::internal::CaptureStderr();
    test::cycle(*form);
    QPointer<QMessageBox> box = form->failureBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    // No modal widget is active, so the box does not stop the relay's event loop.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(box->windowTitle(), u8("Interface Gustel Tablet"));
    test::cycle(*form);  // same failure: the same box
    EXPECT_EQ(form->failureBox(), box.data());
    next = "Lost connection";
    test::cycle(*form);  // another failure: the open box tells it
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(cycles, 3);
    EXPECT_EQ(boxes.shown, 1);
    EXPECT_EQ(form->failureBox(), box.data());
    EXPECT_TRUE(box->text().endsWith(u8("\n\nLost connection"))) << box->text().toStdString();
    // Logged once each, not once a cycle.
    auto count = [&](const std::string& part) {
        size_t n = 0;
        // Searching again from at + 1 also counts overlapping occurrences, so every logged copy is
        // seen.
        for (size_t at = err.find(part); at != std::string::npos; at = err.find(part, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Dynamic SQL Error"), 1u) << err;
    EXPECT_EQ(count("Lost connection"), 1u) << err;
    EXPECT_TRUE(errors.empty());

    // Closed by the operator: the failure goes on without a box, the status
    // line says it.
    box->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(box.isNull());
    testing::internal::CaptureStderr();
    test::cycle(*form);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(form->failureBox(), nullptr);
    EXPECT_EQ(boxes.shown, 1);
    EXPECT_NE(test::ui(form.get())
                  .RelayStatusLine->text()
                  .indexOf(u8("Repasse pausado: O ciclo do repasse falhou")),
              -1)
        << test::ui(form.get()).RelayStatusLine->text().toStdString();

    // Another failure opens a box again; a clean cycle closes it.
    next = "Dynamic SQL Error";
    testing::internal::CaptureStderr();
    test::cycle(*form);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(boxes.shown, 2);
    box = form->failureBox();
    ASSERT_NE(box, nullptr);
    cycle = [](const RelayParts&, RelayState&) {};
    test::cycle(*form);
    EXPECT_EQ(form->failureBox(), nullptr);
    QTRY_VERIFY(box.isNull());
    EXPECT_TRUE(test::relayTimer(*form, "Timer2").active);
}

TEST_F(Palms, StartDelayArmsTheCycleTimer) {
    createTablet();
    make();
    // Timer3's 2 s delay must run out by itself within the 3 s wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::relayTimer(*form, "Timer2").active; }, 3000));
    EXPECT_FALSE(test::relayTimer(*form, "Timer3").active);
}

TEST_F(Palms, StatusLineShowsTheLatestSwallowedFailure) {
    createTablet();
    make();
    test::ui(form.get()).ComboBox2->setEditText(u8("HP Cozinha"));
    // An Informar Porta destination is named together with its address, as the failures below
    // show.
    test::ui(form.get()).ComboBox3->setEditText(u8("Informar Porta"));
    test::ui(form.get()).Edit31->setText(u8("\\\\srv\\cozinha"));
    QTest::keyClick(test::ui(form.get()).Edit31, Qt::Key_Return);
    EXPECT_TRUE(test::ui(form.get()).StatusLine->text().isEmpty());
    test::sendingFailed(*form, "HP Cozinha", "printer failure");
    EXPECT_EQ(test::ui(form.get()).StatusLine->text(), u8("HP Cozinha: printer failure"));
    // With two failures, only the latest shows; when it clears, the earlier one shows again.
    test::sendingFailed(*form, "Informar Porta: \\\\srv\\cozinha", "Cannot open \xE9");
    EXPECT_EQ(test::ui(form.get()).StatusLine->text(), u8("Informar Porta: \\\\srv\\cozinha: Cannot open é"));
    test::sendingSucceeded(*form, "Informar Porta: \\\\srv\\cozinha");
    EXPECT_EQ(test::ui(form.get()).StatusLine->text(), u8("HP Cozinha: printer failure"));
    // The success of a destination that has not failed leaves the line as it is.
    test::sendingSucceeded(*form, "Visualizar");
    EXPECT_EQ(test::ui(form.get()).StatusLine->text(), u8("HP Cozinha: printer failure"));
    test::sendingSucceeded(*form, "HP Cozinha");
    EXPECT_TRUE(test::ui(form.get()).StatusLine->text().isEmpty());

    // A printer whose paper is near its end prints, and the line says so
    // until its next sending.
    test::sendingSucceeded(*form, "Informar Porta: \\\\srv\\cozinha");
    test::sendingNoted(*form, "Informar Porta: \\\\srv\\cozinha", "papel perto do fim");
    EXPECT_EQ(test::ui(form.get()).StatusLine->text(),
              u8("Informar Porta: \\\\srv\\cozinha: papel perto do fim"));
    test::sendingFailed(*form, "HP Cozinha", "printer failure");
    // A note shows under the current failure, the failure first.
    EXPECT_EQ(test::ui(form.get()).StatusLine->text(),
              u8("HP Cozinha: printer failure\nInformar Porta: \\\\srv\\cozinha: papel perto do fim"));
    test::sendingSucceeded(*form, "HP Cozinha");
    test::sendingSucceeded(*form, "Informar Porta: \\\\srv\\cozinha");
    EXPECT_TRUE(test::ui(form.get()).StatusLine->text().isEmpty());

    // A failed destination that is no longer chosen leaves the line.
    test::sendingFailed(*form, "HP Cozinha", "printer failure");
    // The failed destination is no longer in any selector, so its failure leaves the line at the
    // next update.
    test::ui(form.get()).ComboBox2->setEditText(u8("Epson Caixa"));
    test::sendingSucceeded(*form, "Epson Caixa");
    EXPECT_TRUE(test::ui(form.get()).StatusLine->text().isEmpty());
}

// A printer installed after start is offered as soon as a list is opened;
// the text in the box stays.
TEST_F(Palms, PrinterListsAreReadAgainWhenOpened) {
    createTablet();
    make();
    showActive();
    test::ui(form.get()).ComboBox2->setEditText(u8("typed by hand"));
    const int before = test::ui(form.get()).ComboBox2->count();
    printers.installed.push_back("Nova Cozinha");
    // The click lands near the right edge, on the arrow that opens the list.
    QTest::mouseClick(test::ui(form.get()).ComboBox2, Qt::LeftButton, {},
                      QPoint(test::ui(form.get()).ComboBox2->width() - 5, 5));
    EXPECT_EQ(test::ui(form.get()).ComboBox2->count(), before + 1);
    EXPECT_NE(test::ui(form.get()).ComboBox2->findText(u8("Nova Cozinha")), -1);
    EXPECT_EQ(test::selectorText(form.get(), 2), "typed by hand");
    // Closes the list so the popup does not linger into the next test.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
}

// Without the tablet database the window still shows the saved settings and
// takes the title (a second start stays out); the failure is shown once,
// naming the database, and saving does not empty the settings file.
TEST_F(Palms, UnreachableTabletDatabaseStillLoadsTheSettings) {
    // No VELMPALMS.FDB in the install folder.
    std::vector<std::string> saved(19);
    saved[0] = "Visualizar";
    saved[1] = "HP Cozinha";
    saved[2] = saved[3] = "7";
    saved[7] = "N";
    saved[15] = "/tmp/cozinha1.txt";
    files::writeAllSafely(folder.file("ImpPalm.INI"), files::joinCrLf(saved));
    // A leftover from an interrupted save; the test expects startup to remove it.
    files::writeAllSafely(folder.file("ImpPalm.INI.tmp-999999"), "half a save");
    BoxWatch boxes;
    testing::internal::CaptureStderr();
    make();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(form->startupCompleted());
    // The failure goes to the window's own box, not to the general error hook.
    EXPECT_TRUE(errors.empty());
    ASSERT_NE(form->failureBox(), nullptr);
    EXPECT_TRUE(form->failureBox()->text().startsWith(
        toQString("N\xE3o foi poss\xEDvel abrir o banco do tablet: " + folder.file("VELMPALMS.FDB") + ". ")))
        << form->failureBox()->text().toStdString();
    EXPECT_EQ(calls, (std::vector<std::string>{"networkCheck", "establishmentName"}));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), u8("Interface Gustel Tablet"));
    EXPECT_EQ(test::selectorText(form.get(), 1), "Visualizar");
    EXPECT_EQ(test::selectorText(form.get(), 2), "HP Cozinha");
    // The selectors' lists are filled even though startup did not complete.
    EXPECT_GT(test::ui(form.get()).ComboBox1->count(), 2);
    EXPECT_EQ(test::ui(form.get()).Label33->text(), u8("Bar do Zé"));
    EXPECT_FALSE(files::exists(folder.file("ImpPalm.INI.tmp-999999")));
    EXPECT_NE(
        test::ui(form.get()).RelayStatusLine->text().indexOf(u8("aguardando o banco de dados do tablet")), -1)
        << test::ui(form.get()).RelayStatusLine->text().toStdString();
    form->show();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(boxes.shown, 1);  // the show step does not report it again
    EXPECT_TRUE(errors.empty());

    const std::string before = files::readAll(folder.file("ImpPalm.INI"));
    test::ui(form.get()).Button3->click();
    // The file is byte for byte as it was before the click.
    EXPECT_EQ(files::readAll(folder.file("ImpPalm.INI")), before);
}

// The relay's status line: running with the last cycle, paused by an error
// with the next try, what waits, the databases.
TEST_F(Palms, RelayStatusLineTellsWhatTheRelayDoes) {
    createTablet();
    make();
    auto status = [&] { return test::ui(form.get()).RelayStatusLine->text(); };
    EXPECT_NE(status().indexOf(u8("Repasse ativo")), -1) << status().toStdString();
    // The main database file is never created in this test, so the line shows it as disconnected.
    EXPECT_NE(
        status().indexOf(toQString("Principal: 127.0.0.1:" + folder.file("no-main.fdb") + " (desconectado)")),
        -1)
        << status().toStdString();
    EXPECT_NE(status().indexOf(u8("Tablet: conectado")), -1) << status().toStdString();

    cycle = [](const RelayParts&, RelayState& relay) {
        relay.status.current = {};
        relay.status.lastCycle.end = test::sampleTime();
        relay.status.lastCycle.items = 4;
        relay.status.lastCycle.tickets = 2;
        relay.status.lastCycle.bills = 1;
        relay.status.lastCycle.ms = 35;
        relay.status.cycleDone = true;
        relay.status.ticketsWaiting = 3;
        relay.status.ticketsFailed = 1;
        relay.status.rowsSetAside = 2;
    };
    test::cycle(*form);
    EXPECT_NE(status().indexOf(u8("último ciclo às 13:45:10: 4 itens, 2 tickets, 1 conta (35 ms)")), -1)
        << status().toStdString();
    EXPECT_NE(status().indexOf(u8("Tickets aguardando: 3 · Tickets com falha: 1 · Linhas separadas: 2")), -1)
        << status().toStdString();

    // Counts agree in number.
    cycle = [](const RelayParts&, RelayState& relay) {
        relay.status.lastCycle.items = 1;
        relay.status.lastCycle.tickets = 1;
        relay.status.lastCycle.bills = 0;
        relay.status.rowsSetAside = 1;
    };
    test::cycle(*form);
    EXPECT_NE(status().indexOf(u8(": 1 item, 1 ticket, 0 contas (")), -1) << status().toStdString();
    // The count of rows set aside shows on the general status line, in the singular for one.
    EXPECT_EQ(test::ui(form.get()).StatusLine->text(), u8("1 linha do tablet separada (veja em Tickets)"));

    // A failure: what failed in the operator's words, and when the relay
    // tries again; the box shows the error's own text, accents included.
    cycle = [](const RelayParts&, RelayState&) {
        // Any exception ends the cycle, not only database errors.
        throw std::runtime_error("Arquivo ou diret\xF3rio inexistente");
    };
    testing::internal::CaptureStderr();
    test::cycle(*form);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(status().indexOf(u8("Repasse pausado: O ciclo do repasse falhou – nova tentativa às ")), -1)
        << status().toStdString();
    ASSERT_NE(form->failureBox(), nullptr);
    EXPECT_TRUE(form->failureBox()->text().endsWith(u8("Arquivo ou diretório inexistente")));
}

// "Fechar" and the window's own close button ask first, in a box captioned
// with the application title: "Continuar" keeps the relay running,
// "Encerrar" closes the window, which ends the program. Nothing is saved.
TEST_F(Palms, FecharAsksBeforeTheRelayEnds) {
    createTablet();
    make();  // no confirm hook: the program's own box
    showActive();
    test::ui(form.get()).ComboBox2->setEditText("Visualizar");
    {
        // Scoped so its timer stops before the second answerer exists; otherwise it would press
        // Continuar on the later box too.
        Answerer operatorSays(u8("Continuar"));
        test::ui(form.get()).BitBtn1->click();
        // Closing the window asks the same question, which the button click asked first.
        form->close();  // as the title bar's button does
        ASSERT_EQ(operatorSays.texts.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(operatorSays.captions[i], u8("Interface Gustel Tablet"));
            EXPECT_EQ(fromQString(operatorSays.texts[i]), kEndQuestion);
            EXPECT_EQ(
                operatorSays.texts[i],
                u8("Encerrar o repasse? Os pedidos dos tablets deixam de chegar à cozinha e ao caixa."));
            EXPECT_EQ(operatorSays.buttons[i], (QStringList{u8("Encerrar"), u8("Continuar")}));
        }
    }
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(test::relayTimer(*form, "Timer3").active || test::relayTimer(*form, "Timer2").active);

    // The program's event loop ends when the window closes.
    Answerer operatorSays(u8("Encerrar"));
    // Lets the window's close end the event loop for this part only; main turns the setting off
    // for the other tests.
    QGuiApplication::setQuitOnLastWindowClosed(true);
    // The click is queued so that it runs inside exec(), where the modal question and its answer
    // can happen.
    QTimer::singleShot(0, test::ui(form.get()).BitBtn1, &QPushButton::click);
    QTimer guard;  // a program that did not end
    guard.setSingleShot(true);
    // Ends the loop with 99 after 10 s, so a window that never closes fails the test instead of
    // hanging it.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(10000);
    const int exitCode = QCoreApplication::exec();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(operatorSays.texts.size(), 1u);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_TRUE(errors.empty());
    // No settings file exists, so the edit made to ComboBox2 was not saved on closing.
    EXPECT_FALSE(files::exists(folder.file("ImpPalm.INI")));
}

// An end the system asks for (a termination signal) closes the window
// without a question; the operator's answer comes through the hook.
TEST_F(Palms, EndRequestedByTheSystemDoesNotAsk) {
    createTablet();
    std::vector<std::string> asked;
    confirm = [&](const std::string& q) {
        asked.push_back(q);
        return false;
    };
    make();
    form->show();
    form->close();
    // The hook answers no, so the window stays open.
    EXPECT_EQ(asked, std::vector<std::string>{kEndQuestion});
    EXPECT_TRUE(form->isVisible());

    BoxWatch boxes;
    // With an end requested, close() no longer asks the hook or opens a box.
    ending = true;
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(boxes.shown, 0);
}

// Started without the tablet database: one box, in Portuguese, naming the
// file, with the server's text below; no second box while the failure
// lasts; the status line and the log say the same; the box closes by itself
// at the first clean cycle after the file is back, and the radio groups then
// show the flags the database holds.
TEST_F(Palms, MissingTabletDatabaseShowsOneBoxThatGoesWhenItIsBack) {
    // The main database, and a cycle that reads both databases as the relay does.
    test::createDatabase("main", folder.file("no-main.fdb"));
    // Runs the real relay cycle, so the cycle itself meets the missing tablet database.
    cycle = [](const RelayParts& parts, RelayState& relay) { runRelayCycle(parts, relay); };
    const std::string log = folder.file("gustel-tablet.log");
    // Sends the log to this folder; it is reset to "" at the end so later tests do not write into
    // it.
    setLogFile(log);
    BoxWatch boxes;
    testing::internal::CaptureStderr();
    make();
    form->show();
    QPointer<QMessageBox> box = form->failureBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    const QString headline =
        toQString("N\xE3o foi poss\xEDvel abrir o banco do tablet: " + folder.file("VELMPALMS.FDB"));
    // The headline and the server's text are separated by one blank line.
    const QStringList parts = box->text().split(u8("\n\n"));
    ASSERT_EQ(parts.size(), 2) << box->text().toStdString();
    EXPECT_EQ(parts[0],
              headline + u8(". Verifique se o arquivo existe e se o servidor Firebird está ligado."));
    EXPECT_FALSE(parts[1].trimmed().isEmpty());  // the server's own text

    // Repeated failures neither open a second box nor replace the first one.
    for (int i = 0; i < 3; ++i) test::cycle(*form);
    EXPECT_EQ(boxes.shown, 1);
    EXPECT_EQ(form->failureBox(), box.data());
    const QString status = test::ui(form.get()).RelayStatusLine->text();
    EXPECT_TRUE(status.startsWith(u8("Repasse pausado: ") + headline + u8(" – nova tentativa às ")))
        << status.toStdString();
    const std::string logged = files::readAll(log);
    EXPECT_NE(logged.find(fromQString(headline)), std::string::npos) << logged;
    EXPECT_EQ(test::ui(form.get()).RadioGroup1Items->checkedId(), -1);

    // The file is back, with the flags a tablet set meanwhile.
    createTablet("CREATE TABLE FECHAR (FECHAR VARCHAR(1)); INSERT INTO FECHAR VALUES ('S');");
    test::cycle(*form);
    test::settle(*form);
    const std::string err = testing::internal::GetCapturedStderr();
    setLogFile("");
    EXPECT_EQ(form->failureBox(), nullptr);
    QTRY_VERIFY(box.isNull());
    EXPECT_EQ(boxes.shown, 1);
    EXPECT_TRUE(test::ui(form.get()).RelayStatusLine->text().startsWith(u8("Repasse ativo")))
        << test::ui(form.get()).RelayStatusLine->text().toStdString();
    // After the first clean cycle, the show step runs as it would have at the start: yes is read
    // from FECHAR, and PROMOCAO is created as no.
    EXPECT_EQ(test::ui(form.get()).RadioGroup1Items->checkedId(), 0);
    EXPECT_EQ(test::ui(form.get()).RadioGroup2Items->checkedId(), 1);
    EXPECT_EQ(flagRows("FECHAR"), std::vector<std::string>{"S"});
    EXPECT_EQ(flagRows("PROMOCAO"), std::vector<std::string>{"N"});
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_NE(files::readAll(log).find("Repasse retomado"), std::string::npos);
    EXPECT_NE(err.find("Repasse retomado"), std::string::npos) << err;
}

// VELMORA_BARES naming a folder that does not exist: the log goes to the
// user's state folder, and the one box says that the folder is missing,
// names the variable and where the log is.
TEST_F(Palms, MissingInstallFolderNamesTheVariableAndTheLog) {
    const std::string missing = folder.file("nao-existe");
    // SetUp of the next test sets this variable again, so this value stays within this test.
    setenv("VELMORA_BARES", missing.c_str(), 1);
    setenv("XDG_STATE_HOME", folder.file("state").c_str(), 1);
    cycle = [](const RelayParts& parts, RelayState& relay) { runRelayCycle(parts, relay); };
    testing::internal::CaptureStderr();
    // The log location is chosen before the window exists; with the install folder missing, the
    // log moves under the state folder.
    const LogPlace place = openProgramLog();
    logLine("Programa iniciado");
    BoxWatch boxes;
    make();
    form->show();
    for (int i = 0; i < 2; ++i) test::cycle(*form);
    testing::internal::GetCapturedStderr();
    setLogFile("");
    // Unset so later tests do not log into this test's folder.
    unsetenv("XDG_STATE_HOME");

    const std::string expectedLog = folder.file("state") + "/gustel-tablet/gustel-tablet.log";
    EXPECT_TRUE(place.installFolderMissing);
    EXPECT_EQ(place.file, expectedLog);
    ASSERT_TRUE(files::exists(expectedLog));
    EXPECT_EQ(boxes.shown, 1);
    ASSERT_NE(form->failureBox(), nullptr);
    const std::string text = fromQString(form->failureBox()->text());
    // rfind with start 0 checks that the text begins with the message.
    EXPECT_EQ(text.rfind("A pasta de instala\xE7\xE3o n\xE3o existe: " + missing + ". ", 0), 0u) << text;
    EXPECT_NE(text.find("VELMORA_BARES"), std::string::npos) << text;
    EXPECT_NE(text.find(expectedLog), std::string::npos) << text;
    // The log holds the start and the same words.
    const std::string logged = files::readAll(expectedLog);
    EXPECT_NE(logged.find("Programa iniciado"), std::string::npos);
    EXPECT_NE(logged.find("A pasta de instala\xE7\xE3o n\xE3o existe: " + missing), std::string::npos)
        << logged;
    EXPECT_NE(fromQString(test::ui(form.get()).RelayStatusLine->text())
                  .find("Repasse pausado: A pasta de instala\xE7\xE3o n\xE3o existe: " + missing),
              std::string::npos);
}

int main(int argc, char** argv) {
    // The QApplication must exist before any widget is created, so it is made before the tests
    // run.
    QApplication app(argc, argv);
    // Closing the main window ends the program's event loop; these tests
    // run without one.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
