#include "settings/UnitPalms.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSessionManager>
#include <QSignalBlocker>
#include <QTime>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

#include "data/Credentials.h"
#include "output/PortOutput.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/QtCodec.h"
#include "platform/QtEventTurn.h"
#include "platform/QtGeneralError.h"
#include "platform/Text.h"
#include "relay/FailOver.h"
#include "relay/Journal.h"
#include "relay/Keywords.h"
#include "relay/RelayCycle.h"
#include "settings/FailureText.h"
#include "settings/PolicyFlags.h"
#include "settings/ProgramSettings.h"
#include "settings/QtCycleWake.h"
#include "settings/QtProgramIcon.h"
#include "settings/QtRelayLease.h"
#include "settings/SettingsFile.h"
#include "settings/TicketRows.h"
#include "settings/UnitOpcoes.h"
#include "settings/UnitTickets.h"
#include "startup/ProgramValues.h"
#include "ui_UnitPalms.h"

namespace gustel {

namespace {

constexpr const char* kSelectorProperty = "gustelSelector";

QString u8(const char* text) { return QString::fromUtf8(text); }

QFont fontOf(const QStringList& families, int pixels, bool bold) {
    QFont f;
    f.setFamilies(families);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QFont arial(int pixels, bool bold) {
    return fontOf({"Arial", "Liberation Sans", "Nimbus Sans", "Helvetica", "DejaVu Sans", "sans-serif"},
                  pixels, bold);
}

QFont bookman(int pixels, bool bold) {
    return fontOf({"Bookman Old Style", "URW Bookman", "URW Bookman L", "TeX Gyre Bonum", "serif"}, pixels,
                  bold);
}

// The selectors take a text of any length: what the settings file holds
// comes back unchanged when it is saved again (the boxes of the form have
// the same limit).
constexpr int kNoLengthLimit = std::numeric_limits<int>::max();

// The address box as the screen labels it: "Imp 0" (bill checks) to "Imp 4".
std::string addressBoxName(int n) { return "Imp " + std::to_string(n); }

const char* flagTable(int group) { return group == 1 ? "FECHAR" : "PROMOCAO"; }

FailurePlaces failurePlaces(const db::Connection* tablet, const db::Connection& main) {
    FailurePlaces places;
    places.tablet = tablet;
    places.tabletPath = paths::tabletDatabasePath();
    places.main = &main;
    places.installFolder = paths::installFolder();
    places.installFolderMissing = !paths::installFolderExists();
    places.logFile = logFilePath();
    return places;
}

}  // namespace

TFormPalms::TFormPalms(db::Connection& mainDb, Printers& printers, PreviewWindow& preview, Clock& clock,
                       RegionalSettings regional, PalmsHooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window),
      mainDb_(mainDb),
      printers_(printers),
      preview_(preview),
      clock_(clock),
      regional_(std::move(regional)),
      hooks_(std::move(hooks)),
      ownMessages_(std::make_unique<QtMessageBox>()) {
    messages_ = ownMessages_.get();
    setUpControls();
#ifndef QT_NO_SESSIONMANAGER
    // The desktop session ends (logout, shutdown): the window closes without
    // asking.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(
            app, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { sessionEnding_ = true; }, Qt::DirectConnection);
#endif
    FormCreate();
}

TFormPalms::~TFormPalms() {
    // No focus change while the controls go may reach the handlers.
    for (int n = 1; n <= 5; ++n) {
        selector(n)->removeEventFilter(this);
        if (selector(n)->lineEdit()) selector(n)->lineEdit()->removeEventFilter(this);
    }
    Timer1->stop();
    Timer2->stop();
    Timer3->stop();
    relay_.settle.lastNotice = nullptr;
    delete cycleWake_;
    if (lease_) lease_->release();
    delete lease_;
}

// The form (UnitPalms.ui) holds the controls' places, captions and colours;
// here come what it cannot say: the window's frame, the fonts (sizes in
// pixels, each with its fallback families), the labels sized to their text
// in the font in use, the selectors' behaviour, the address panel's
// highlight colour, the timers and the handlers.
void TFormPalms::setUpControls() {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(arial(11, false));
    setWindowIcon(programIcon());
    ui_ = std::make_unique<Ui::FormPalms>();
    ui_->setupUi(this);

    selectors_ = {ui_->ComboBox1, ui_->ComboBox2, ui_->ComboBox3, ui_->ComboBox4, ui_->ComboBox5};
    addressBoxes_ = {ui_->Edit29, ui_->Edit30, ui_->Edit31, ui_->Edit32, ui_->Edit33};
    networkAddressBoxes_ = {ui_->Edit23, ui_->Edit24, ui_->Edit25, ui_->Edit26, ui_->Edit27};
    networkGroupBoxes_ = {ui_->GroupBox1, ui_->GroupBox2, ui_->GroupBox3, ui_->GroupBox4, ui_->GroupBox5};

    for (QLabel* banner : {ui_->Label45, ui_->Label49, ui_->Label47, ui_->Label46})
        banner->setFont(bookman(19, true));
    ui_->Label33->setFont(arial(17, true));
    ui_->StatusLine->setFont(arial(10, false));
    // Along the bottom, under the form: the failure line (the red text), as
    // many lines as its text needs, and the relay's own status; the window
    // grows by their height.
    formHeight_ = height();
    RelayStatusLine = new QLabel(this);
    RelayStatusLine->setObjectName("RelayStatusLine");
    RelayStatusLine->setTextFormat(Qt::PlainText);
    RelayStatusLine->setWordWrap(true);
    RelayStatusLine->setFont(arial(9, false));
    RelayStatusLine->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    placeBottomLines();
    for (QLabel* l :
         {ui_->Label45, ui_->Label49, ui_->Label47, ui_->Label46, ui_->Label30, ui_->Label32, ui_->Label36,
          ui_->Label35, ui_->Label37, ui_->Label44, ui_->Label34, ui_->Label31, ui_->Label38, ui_->LabelImp0,
          ui_->LabelImp1, ui_->LabelImp2, ui_->LabelImp3, ui_->LabelImp4})
        l->adjustSize();

    for (int n = 1; n <= 5; ++n) {
        QComboBox* box = selector(n);
        // What the operator types stays as typed: no entry of another
        // letter case takes its place.
        if (box->completer()) box->completer()->setCaseSensitivity(Qt::CaseSensitive);
        box->setProperty(kSelectorProperty, n);
        box->installEventFilter(this);
        if (box->lineEdit()) {
            box->lineEdit()->setMaxLength(kNoLengthLimit);
            box->lineEdit()->setProperty(kSelectorProperty, n);
            box->lineEdit()->installEventFilter(this);
        }
    }

    // The policy flags' items by number: 0 for "S", 1 for "N".
    ui_->RadioGroup1Items->setId(ui_->RadioGroup1Item0, 0);
    ui_->RadioGroup1Items->setId(ui_->RadioGroup1Item1, 1);
    ui_->RadioGroup2Items->setId(ui_->RadioGroup2Item0, 0);
    ui_->RadioGroup2Items->setId(ui_->RadioGroup2Item1, 1);
    connect(ui_->RadioGroup1Items, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked && !showStepRunning_) radioGroupClick(1, id);
    });
    connect(ui_->RadioGroup2Items, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked && !showStepRunning_) radioGroupClick(2, id);
    });
    connect(ui_->BitBtn1, &QPushButton::clicked, this, &TFormPalms::BitBtn1Click);
    connect(ui_->Button3, &QPushButton::clicked, this, &TFormPalms::Button3Click);
    connect(ui_->TicketsButton, &QPushButton::clicked, this, &TFormPalms::ticketsButtonClick);
    connect(ui_->OptionsButton, &QPushButton::clicked, this, &TFormPalms::optionsButtonClick);

    // Address panel in the highlight colour, hidden until a selector is left
    // on "Informar Porta"; the network address boxes start hidden too.
    QPalette pp = ui_->Panel1->palette();
    pp.setColor(QPalette::Window, pp.color(QPalette::Highlight));
    pp.setColor(QPalette::WindowText, pp.color(QPalette::HighlightedText));
    ui_->Panel1->setPalette(pp);
    ui_->Panel1->hide();
    panelHeight_ = ui_->Panel1->height();
    // The relay takes a box's text once its editing is finished, never a
    // text still being typed; a wrong address says why under the boxes.
    AddressReasons = new QLabel(ui_->Panel1);
    AddressReasons->setObjectName("AddressReasons");
    AddressReasons->setTextFormat(Qt::PlainText);
    AddressReasons->setWordWrap(true);
    AddressReasons->setFont(arial(10, false));
    AddressReasons->setStyleSheet("background: #FFF4F4; color: #A00000; padding: 2px;");
    AddressReasons->hide();
    for (int n = 0; n < 5; ++n)
        connect(addressBox(n), &QLineEdit::editingFinished, this, [this, n] { addressFinished(n); });
    connect(ui_->Edit22, &QLineEdit::editingFinished, this,
            [this] { finishedFeedLines_ = fromQString(ui_->Edit22->text()); });
    for (QGroupBox* g : networkGroupBoxes_) g->hide();

    auto timer = [this](const char* name, int interval, void (TFormPalms::*handler)()) {
        auto* t = new QTimer(this);
        t->setObjectName(name);
        t->setInterval(interval);
        connect(t, &QTimer::timeout, this, handler);
        return t;
    };
    Timer1 = timer("Timer1", 400, &TFormPalms::Timer1Timer);
    Timer2 = timer("Timer2", 5000, &TFormPalms::Timer2Timer);
    Timer3 = timer("Timer3", 2000, &TFormPalms::Timer3Timer);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

// Creation of the main window, in its fixed order.
void TFormPalms::FormCreate() {
    Timer3->start();
    if (const int n = files::removeInterruptedWrites(paths::settingsFile()))
        logLine(countOf(static_cast<size_t>(n), "arquivo tempor\xE1rio", "arquivos tempor\xE1rios") +
                " de grava\xE7\xF5"
                "es interrompidas das configura\xE7\xF5" +
                (n == 1 ? "es removido" : "es removidos"));

    // The steps that do not need the tablet database run whatever became of
    // it: a window that looks usable must show the saved settings, and the
    // title keeps a second start out.
    LogonP =
        std::make_unique<db::Connection>(paths::tabletDatabaseText(), db::kUser, db::kPassword, regional_);
    // A commit the server takes long over lets the window's events go on.
    LogonP->setWaitTurn(turnEventLoop);
    mainDb_.setWaitTurn(turnEventLoop);
    std::string tabletError;
    try {
        LogonP->connect();
        logLine("Banco do tablet aberto: " + LogonP->databaseText());
    } catch (const std::exception& e) {
        tabletError = RelayState::databaseErrorText(*LogonP, "do tablet", e.what());
    }
    const bool tabletOpen = tabletError.empty();

    for (int n = 0; n < 5; ++n) addressBox(n)->clear();

    if (hooks_.networkCheck) hooks_.networkCheck();

    // Without the tablet database the first cycle that opens it creates them.
    if (tabletOpen) ensureSideTables(*LogonP);
    // The order event's trigger with them; without the tablet database, after
    // the first cycle that opens it.
    cycleWake_ = new QtCycleWake([this] { Timer2Timer(); }, [this] { updateStatusLine(); }, this,
                                 [this] { lookAtNewOrders(); });
    relay_.settle.lastNotice = [wake = cycleWake_] { return wake->lastNotice(); };
    cycleWake_->start(*LogonP);
    // A second computer may stand by: only the relay holding the lease runs
    // cycles, and each write of a cycle is fenced by it.
    lease_ = new QtRelayLease(
        *LogonP,
        [this] {
            Timer2->stop();
            Timer2Timer();
        },
        [this] {
            updateStatusLine();
            if (hooks_.roleChanged) hooks_.roleChanged();
        },
        this);
    relay_.fence = [this](db::Transaction* within) { lease_->fence(within); };
    lease_->start(tabletOpen);

    establishmentName_.clear();
    if (hooks_.establishmentName) {
        try {
            establishmentName_ = hooks_.establishmentName();
        } catch (const std::exception&) {
            establishmentName_.clear();
        }
    }

    // The application title: the caption of the program's message boxes and
    // the name a further start looks for. Kept as the application's name (its
    // display name follows it): a display name set on its own would be added
    // to every window caption on some desktops.
    QCoreApplication::setApplicationName(u8("Interface Gustel Tablet"));

    ui_->Label33->setText(toQString(establishmentName_));

    fillSelectors();
    loadSettings();
    takeShownTexts();
    startupCompleted_ = tabletOpen;
    tabletLost_ = !tabletOpen;
    updateStatusLine();
    // Shown once the title keeps a second start out.
    if (!tabletOpen || !paths::installFolderExists()) showFailure(tabletError);
}

void TFormPalms::fillSelectors() {
    for (int n = 1; n <= 5; ++n) {
        QComboBox* box = selector(n);
        box->clear();
        box->addItems(destinationList(n));
        box->setCurrentIndex(-1);
        box->setEditText(QString());
    }
    ui_->Edit22->setText(u8("7"));
    ui_->Edit28->setText(u8("8"));
}

// The entries of selector n: the printers installed now and the keywords
// (the kitchen monitor for the kitchen selectors 2 to 5 only).
QStringList TFormPalms::destinationList(int n) const {
    QStringList entries;
    for (const auto& entry : destinationEntries(printers_.names(), n >= 2)) entries << toQString(entry);
    return entries;
}

void TFormPalms::refreshPrinterList(QComboBox* box, int n) {
    const QStringList entries = destinationList(n);
    QStringList current;
    for (int i = 0; i < box->count(); ++i) current << box->itemText(i);
    if (current == entries) return;
    const QString text = box->currentText();
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItems(entries);
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

void TFormPalms::loadSettings() {
    SettingsValues values = valuesFromScreen();
    try {
        if (loadSettingsFile(paths::settingsFile(), values, relay_.memo2)) valuesToScreen(values);
    } catch (const std::exception& e) {
        showError(e.what());
    }
}

SettingsValues TFormPalms::valuesFromScreen() const {
    SettingsValues v;
    for (int n = 1; n <= 5; ++n) v.selectors[static_cast<size_t>(n - 1)] = selectorText(n);
    v.feedLines = fromQString(ui_->Edit22->text());
    v.groupItems = ui_->CheckBox1->isChecked();
    for (int n = 0; n < 5; ++n) {
        v.networkAddresses[static_cast<size_t>(n)] = fromQString(networkAddressBox(n)->text());
        v.addresses[static_cast<size_t>(n)] = addressShown(n);
    }
    v.fontSize = fromQString(ui_->Edit28->text());
    return v;
}

void TFormPalms::valuesToScreen(const SettingsValues& v) {
    for (int n = 1; n <= 5; ++n) selector(n)->setEditText(toQString(v.selectors[static_cast<size_t>(n - 1)]));
    ui_->Edit22->setText(toQString(v.feedLines));
    ui_->CheckBox1->setChecked(v.groupItems);
    for (int n = 0; n < 5; ++n) {
        networkAddressBox(n)->setText(toQString(v.networkAddresses[static_cast<size_t>(n)]));
        addressBox(n)->setText(toQString(v.addresses[static_cast<size_t>(n)]));
    }
    ui_->Edit28->setText(toQString(v.fontSize));
}

// Saves the settings file ("Confirmar/Gravar").
void TFormPalms::Button3Click() {
    ui_->Panel1->hide();
    for (int n = 1; n <= 5; ++n) networkGroupBox(n)->hide();
    Timer1->stop();

    SettingsValues values = valuesFromScreen();
    checkFeedLines(values);
    ui_->Edit22->setText(toQString(values.feedLines));
    takeShownTexts();
    try {
        saveSettingsFile(paths::settingsFile(), values, relay_.memo2);
    } catch (const std::exception& e) {
        logLine(
            "Configura\xE7\xF5"
            "es n\xE3o gravadas: " +
            std::string(e.what()));
        showError(e.what());
        return;
    }
    logLine(
        "Configura\xE7\xF5"
        "es gravadas em " +
        paths::settingsFile());
    messages_->show(kSettingsSavedMessage);
}

// "Fechar": asks first (closeEvent), since the orders stop with the relay.
void TFormPalms::BitBtn1Click() { close(); }

bool TFormPalms::confirmEnd() {
    if (hooks_.confirm) return hooks_.confirm(kEndQuestion);
    return askOperator(kEndQuestion, "Encerrar", "Continuar");
}

void TFormPalms::closeEvent(QCloseEvent* event) {
    // Inside the wait for a commit the question would hold the relay until
    // answered, and the lease's release would wait for the commit: the
    // window closes just after it.
    if (putOffWhileTurning(this, [this] { close(); })) {
        event->ignore();
        return;
    }
    // The system or the desktop session ends the program: no question.
    const bool byTheSystem = sessionEnding_ || programValues().endRequested;
    if (!byTheSystem && !confirmEnd()) {
        event->ignore();
        return;
    }
    if (!byTheSystem) logLine("Repasse encerrado pelo operador");
    // The relay on standby takes over at its next look.
    if (lease_) lease_->release();
    if (failureBox_) failureBox_->close();
    if (tickets_) tickets_->close();
    QWidget::closeEvent(event);
}

RelayParts TFormPalms::relayParts() {
    return RelayParts{mainDb_, *LogonP, *this,
                      Outputs{printers_, preview_, mainDb_, *this, clock_, regional_}, establishmentName_};
}

TFormTickets* TFormPalms::ticketsWindow() const { return tickets_; }

// Opens the tickets window, or brings it to the front. It is not modal: the
// relay goes on while it is open.
void TFormPalms::ticketsButtonClick() {
    if (!tickets_) {
        TicketsHooks hooks;
        hooks.relayParts = [this] { return relayParts(); };
        hooks.relay = [this]() -> RelayState& { return relay_; };
        hooks.showError = [this](const std::string& text) { showError(text); };
        hooks.tryNow = [this](std::function<void()> done) {
            triesAsked_.push_back(std::move(done));
            Timer2Timer();
        };
        tickets_ = new TFormTickets(std::move(hooks), this);
        tickets_->placeBeside(frameGeometry());
    }
    tickets_->show();
    tickets_->raise();
    tickets_->activateWindow();
}

// Opens the options window (gustel-tablet.ini), or brings it to the front;
// not modal either.
void TFormPalms::optionsButtonClick() {
    if (!options_) {
        options_ = new TFormOpcoes(paths::programSettingsFile(), this);
        connect(options_, &TFormOpcoes::saved, this, [this] {
            backupSettingsLoaded_ = false;  // the next sending reads the file again
            if (hooks_.optionsSaved) hooks_.optionsSaved();
            updateStatusLine();
        });
    }
    // The backup boxes offer what the kitchen selectors offer, printers
    // installed now included.
    options_->setDestinationList(destinationList(2));
    options_->show();
    options_->raise();
    options_->activateWindow();
}

TFormOpcoes* TFormPalms::optionsWindow() const { return options_; }

std::vector<DestinationState> TFormPalms::destinationStates() const {
    std::vector<DestinationState> out;
    auto add = [&](int slot, int sending) {
        std::string name = kitchenDestination(slot, sending);
        if (text::trim(name) == keywords::kNoOutput) return;
        if (name == keywords::kAddress) name += ": " + addressFor(slot, sending).text;
        for (const auto& d : out)
            if (d.name == name) return;
        DestinationState d{name, {}};
        for (const auto& [destination, error] : sendingFailures_)
            if (destination == name) d.error = error;
        out.push_back(std::move(d));
    };
    for (int slot = 1; slot <= 5; ++slot) add(slot, 1);
    add(5, 2);
    return out;
}

int TFormPalms::secondsToNextCycle() const {
    if (!Timer2->isActive()) return 0;
    return std::max(0, (Timer2->remainingTime() + 999) / 1000);
}

std::string TFormPalms::mainDatabaseState() const {
    if (mainDb_.connected()) return "conectado";
    const std::string& e = relay_.lastError();
    return e.empty() ? std::string("desconectado") : e;
}

std::string TFormPalms::tabletDatabaseState() const {
    if (LogonP && LogonP->connected()) return "conectado";
    const std::string& e = relay_.lastError();
    return e.empty() ? std::string("desconectado") : e;
}

// Shows the network address group box of every selector whose text starts
// with "PS".
void TFormPalms::Timer1Timer() {
    for (int n = 1; n <= 5; ++n) networkGroupBox(n)->setVisible(selectorText(n).rfind("PS", 0) == 0);
}

void TFormPalms::Timer3Timer() {
    Timer3->stop();
    Timer2->start();
    if (cycleWake_) cycleWake_->enable();
}

// One relay cycle. Timer2 stays disarmed while it runs; the next cycle comes
// whatever became of this one, after a pause that grows while the same
// error repeats. The error box does not hold the relay up: cycles go on
// while it is open. A cycle worked in steps lets the window's events in
// between two of them (the status line, the buttons, the order event).
void TFormPalms::Timer2Timer() {
    if (cycleSteps_ || cycleRunning_) {
        cycleAgain_ = true;
        return;
    }
    // Inside the wait for a commit (the events turn meanwhile), the cycle
    // comes just after it.
    if (putOffWhileTurning(this, [this] { Timer2Timer(); })) return;
    Timer2->stop();
    // On standby no cycle runs: taking the lease over starts the next one.
    if (lease_ && lease_->standby()) {
        for (auto& done : std::exchange(triesAsked_, {})) done();
        return;
    }
    triesInCycle_ = std::exchange(triesAsked_, {});
    if (cycleWake_) cycleWake_->cycleStarted();
    tabletWasLost_ = tabletLost_;
    if (hooks_.relayCycleSteps) {
        const std::string error = relay_.cycleError(
            [this] { cycleSteps_ = hooks_.relayCycleSteps(relayParts(), relay_); }, mainDb_, *LogonP);
        if (cycleSteps_ && error.empty())
            cycleStep();
        else
            endCycle(error);
        return;
    }
    cycleRunning_ = true;
    const std::string error = relay_.cycleError(
        [this] {
            const RelayParts parts = relayParts();
            try {
                if (hooks_.relayCycle) hooks_.relayCycle(parts, relay_);
            } catch (const LeaseLost&) {
                // Another relay is active: this cycle ends where it is, and
                // the next one waits for the lease.
            }
        },
        mainDb_, *LogonP);
    cycleRunning_ = false;
    endCycle(error);
}

void TFormPalms::cycleStep() {
    if (!cycleSteps_) return;
    if (putOffWhileTurning(this, [this] { cycleStep(); })) return;
    bool done = true;
    const std::string error = relay_.cycleError(
        [this, &done] {
            try {
                done = cycleSteps_();
            } catch (const LeaseLost&) {
                done = true;
            }
        },
        mainDb_, *LogonP);
    if (done || !error.empty()) {
        endCycle(error);
        return;
    }
    updateStatusLine();
    QTimer::singleShot(0, this, &TFormPalms::cycleStep);
}

void TFormPalms::endCycle(const std::string& error) {
    cycleSteps_ = nullptr;
    relay_.status.backlog = {};
    relay_.cycleEnded(error);
    Timer2->setInterval(relay_.pauseMs());
    Timer2->start();
    nextCycle_ = QTime::currentTime().addMSecs(Timer2->interval());
    if (cycleWake_) {
        cycleWake_->cycleEnded(relay_.failures());
        if (relay_.status.batchesDeferred) cycleWake_->again();
    }
    updateStatusLine();
    if (hooks_.cycleEnded) hooks_.cycleEnded();
    for (auto& done : std::exchange(triesInCycle_, {})) done();
    // Asked for while it ran ("Tentar agora", the lease taken over).
    if (cycleAgain_) {
        cycleAgain_ = false;
        QTimer::singleShot(0, this, &TFormPalms::Timer2Timer);
    }
    if (!error.empty()) {
        if (!LogonP->connected()) tabletLost_ = true;
        showFailure(error);
        return;
    }
    failureEnded();
    tabletLost_ = false;
    // The tablet database is back (perhaps a restored copy): the radio
    // groups show its flags.
    if (tabletWasLost_ && shown_) readFlags();
}

// Which rows are there now, when the order event comes: the cycles tell the
// orders still coming in by it.
void TFormPalms::lookAtNewOrders() {
    if (putOffWhileTurning(this, [this] { lookAtNewOrders(); })) return;
    if (!LogonP->connected()) return;
    try {
        lookAtPendingRows(relay_, *LogonP);
    } catch (const std::exception&) {
    }
}

QMessageBox* TFormPalms::failureBox() const { return failureBox_; }

void TFormPalms::showFailure(const std::string& error) {
    const FailureText failure = describeFailure(error, failurePlaces(LogonP.get(), mainDb_));
    const std::string text = failure.boxText();
    if (text != failureText_) logLine(text);
    const bool sameFailure = failure.key == failureKey_;
    failureKey_ = failure.key;
    failureText_ = text;
    if (failureBox_) {
        failureBox_->setText(toQString(text));
        return;
    }
    // Closed by the operator while the failure lasts: the status line
    // carries it.
    if (sameFailure) return;
    auto* box = new QMessageBox(QMessageBox::Critical, QGuiApplication::applicationDisplayName(),
                                toQString(text), QMessageBox::Ok, this);
    box->setObjectName("FailureBox");
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    failureBox_ = box;
    box->show();
}

void TFormPalms::failureEnded() {
    if (QMessageBox* box = failureBox_) {
        failureBox_ = nullptr;
        box->close();
    }
    failureKey_.clear();
    failureText_.clear();
}

std::string TFormPalms::failureHeadline(const std::string& error) const {
    return describeFailure(error, failurePlaces(LogonP.get(), mainDb_)).headline;
}

bool TFormPalms::eventFilter(QObject* watched, QEvent* event) {
    QVariant n = watched->property(kSelectorProperty);
    // The list about to open offers the printers installed now.
    if (n.isValid() && event->type() == QEvent::MouseButtonPress && qobject_cast<QComboBox*>(watched))
        refreshPrinterList(static_cast<QComboBox*>(watched), n.toInt());
    if (n.isValid()) {
        if (event->type() == QEvent::FocusIn) {
            Timer1->start();
        } else if (event->type() == QEvent::FocusOut) {
            auto reason = static_cast<QFocusEvent*>(event)->reason();
            // The drop-down list and a switch to another application do not
            // leave the selector.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason &&
                selectorText(n.toInt()) == keywords::kAddress)
                ui_->Panel1->show();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFormPalms::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_) return;
    shown_ = true;
    formShow();
}

// The show step: both policy flags read, shown and stored again.
void TFormPalms::formShow() {
    // Without the tablet database its failure was shown already; the flags
    // are read once it is back.
    if (!startupCompleted_) return;
    readFlags();
}

void TFormPalms::readFlags() {
    showStepRunning_ = true;
    for (int group = 1; group <= 2; ++group) {
        std::string value;
        try {
            value = readFlag(*LogonP, flagTable(group));
        } catch (const std::exception& e) {
            showError(e.what());
            break;
        }
        int item = value == "S" ? 0 : 1;
        QButtonGroup* items = group == 1 ? ui_->RadioGroup1Items : ui_->RadioGroup2Items;
        items->button(item)->setChecked(true);
        if (!storeFlag(group, item)) break;
    }
    showStepRunning_ = false;
}

void TFormPalms::radioGroupClick(int group, int item) { storeFlag(group, item); }

bool TFormPalms::storeFlag(int group, int item) {
    try {
        writeFlag(*LogonP, flagTable(group), item == 1 ? "N" : "S");
        return true;
    } catch (const std::exception& e) {
        showError(e.what());
        return false;
    }
}

void TFormPalms::showError(const std::string& text) {
    if (std::find(openErrors_.begin(), openErrors_.end(), text) != openErrors_.end()) {
        logLine(text);  // its box is still open
        return;
    }
    openErrors_.push_back(text);
    struct Closed {
        std::vector<std::string>& open;
        std::string text;
        ~Closed() {
            auto it = std::find(open.begin(), open.end(), text);
            if (it != open.end()) open.erase(it);
        }
    };
    Closed closed{openErrors_, text};
    if (hooks_.showError)
        hooks_.showError(text);
    else
        showGeneralError(text);
}

std::string TFormPalms::selectorText(int n) const {
    QComboBox* box = selector(n);
    return box ? fromQString(box->currentText()) : std::string();
}

std::string TFormPalms::addressText(int n) const {
    return n >= 0 && n <= 4 ? finishedAddresses_[static_cast<size_t>(n)] : std::string();
}

std::string TFormPalms::addressShown(int n) const {
    QLineEdit* box = addressBox(n);
    return box ? fromQString(box->text()) : std::string();
}

void TFormPalms::addressFinished(int n) {
    const std::string text = addressShown(n);
    finishedAddresses_[static_cast<size_t>(n)] = text;
    addressReasons_[static_cast<size_t>(n)] = text.empty() ? std::string() : addressFormProblem(text);
    showAddressReasons();
    updateStatusLine();
}

void TFormPalms::takeShownTexts() {
    finishedFeedLines_ = fromQString(ui_->Edit22->text());
    for (int n = 0; n < 5; ++n) addressFinished(n);
}

void TFormPalms::showAddressReasons() {
    std::string lines;
    for (int n = 0; n < 5; ++n) {
        const std::string& reason = addressReasons_[static_cast<size_t>(n)];
        QLineEdit* box = addressBox(n);
        box->setToolTip(toQString(reason));
        box->setStyleSheet(reason.empty() ? QString() : QString("QLineEdit { border: 2px solid #C00000; }"));
        if (!reason.empty()) lines += (lines.empty() ? "" : "\n") + addressBoxName(n) + ": " + reason;
    }
    QWidget* panel = ui_->Panel1;
    AddressReasons->setText(toQString(lines));
    if (lines.empty()) {
        AddressReasons->hide();
        panel->resize(panel->width(), panelHeight_);
        return;
    }
    const int width = panel->width() - 16;
    const int height = AddressReasons->heightForWidth(width);
    AddressReasons->setGeometry(8, panelHeight_ - 4, width, height);
    AddressReasons->show();
    panel->resize(panel->width(), panelHeight_ + height + 2);
}

namespace {

// The text with a break allowed inside every word too wide for the width (a
// long path): a label that wraps it never cuts it.
QString breakable(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines = text.split('\n');
    for (QString& line : lines) {
        QStringList words = line.split(' ');
        for (QString& word : words) {
            if (metrics.horizontalAdvance(word) <= width) continue;
            QString broken;
            for (QChar c : word) broken += QString(c) + QChar(0x200B);
            word = broken;
        }
        line = words.join(' ');
    }
    return lines.join('\n');
}

}  // namespace

void TFormPalms::placeBottomLines() {
    const int width = this->width() - 16;
    int top = formHeight_;
    QLabel* failure = ui_->StatusLine;
    if (failure->text().isEmpty()) {
        failure->hide();
    } else {
        failure->setGeometry(8, top + 2, width, failure->heightForWidth(width));
        failure->show();
        top += failure->height() + 4;
    }
    RelayStatusLine->setGeometry(8, top, width, 38);
    setFixedSize(this->width(), top + 40);
}

namespace {

// The selector of a kitchen sending: slots 1 to 4 have ComboBox2 to
// ComboBox5; slot 5 shares ComboBox2, and its second sending ComboBox3.
int kitchenSelector(int slot, int sending) {
    if (slot == 5) return sending == 2 ? 3 : 2;
    return slot >= 1 && slot <= 4 ? slot + 1 : 0;
}

// The address box of a kitchen sending: Edit30 ("Imp 1") to Edit33 ("Imp
// 4") for slots 1 to 4; slot 5 writes to Edit30, and to Edit31 on its second
// sending.
int kitchenAddressBox(int slot, int sending) {
    if (slot == 5) return sending == 2 ? 2 : 1;
    return slot >= 1 && slot <= 4 ? slot : -1;
}

}  // namespace

std::string TFormPalms::kitchenDestination(int slot, int sending) const {
    return selectorText(kitchenSelector(slot, sending));
}

std::string TFormPalms::billDestination() const { return selectorText(1); }

Address TFormPalms::addressFor(int slot, int sending) const {
    const int box = kitchenAddressBox(slot, sending);
    return {addressText(box), addressBoxName(box)};
}

Address TFormPalms::billAddress() const { return {addressText(0), addressBoxName(0)}; }

std::string TFormPalms::feedLines() const { return finishedFeedLines_; }

BackupSettings TFormPalms::backupSettings() const {
    const std::string file = paths::programSettingsFile();
    const QFileInfo info(toQString(file));
    const QDateTime changed = info.exists() ? info.lastModified() : QDateTime();
    if (!backupSettingsLoaded_ || changed != backupSettingsRead_) {
        backupSettings_ = ProgramSettings::load(file).backup;
        backupSettingsRead_ = changed;
        backupSettingsLoaded_ = true;
    }
    return backupSettings_;
}

void TFormPalms::sendingFailed(const std::string& destination, const std::string& error) {
    std::erase_if(sendingFailures_, [&](const auto& f) { return f.first == destination; });
    sendingFailures_.emplace_back(destination, error);
    updateStatusLine();
}

void TFormPalms::sendingSucceeded(const std::string& destination) {
    std::erase_if(sendingFailures_, [&](const auto& f) { return f.first == destination; });
    std::erase_if(sendingNotes_, [&](const auto& n) { return n.first == destination; });
    updateStatusLine();
}

void TFormPalms::sendingNoted(const std::string& destination, const std::string& note) {
    std::erase_if(sendingNotes_, [&](const auto& n) { return n.first == destination; });
    if (!note.empty()) sendingNotes_.emplace_back(destination, note);
    updateStatusLine();
}

void TFormPalms::updateStatusLine() {
    // A destination no longer chosen on the screen takes its failure along.
    std::vector<std::string> inUse;
    for (int n = 1; n <= 5; ++n) inUse.push_back(selectorText(n));
    for (int n = 0; n <= 4; ++n) inUse.push_back(std::string(keywords::kAddress) + ": " + addressText(n));
    for (int slot = 1; slot <= 5; ++slot)
        for (int sending = 1; sending <= (slot == 5 ? 2 : 1); ++sending)
            if (auto backup = backupSending(*this, slot, sending))
                inUse.push_back(reportedDestination(*backup));
    auto notInUse = [&](const auto& f) {
        return std::find(inUse.begin(), inUse.end(), f.first) == inUse.end();
    };
    std::erase_if(sendingFailures_, notInUse);
    std::erase_if(sendingNotes_, notInUse);
    std::string line = backlogText(relay_.status.backlog, regional_);
    // The main database away: the kitchen goes on, the items wait.
    if (!relay_.status.mainWaiting.empty()) line += (line.empty() ? "" : "\n") + relay_.status.mainWaiting;
    if (!sendingFailures_.empty()) {
        const auto& [destination, error] = sendingFailures_.back();
        if (!line.empty()) line += "\n";
        line += destination + ": " + error;
    }
    if (const size_t n = relay_.status.billsWaiting.size()) {
        if (!line.empty()) line += "\n";
        line += (n == 1 ? "1 conta aguardando" : std::to_string(n) + " contas aguardando") +
                std::string(" itens a caminho do caixa");
    }
    // A printer that still prints but wants looking after (its paper).
    if (!sendingNotes_.empty()) {
        const auto& [destination, note] = sendingNotes_.back();
        if (!line.empty()) line += "\n";
        line += destination + ": " + note;
    }
    if (const size_t n = relay_.status.rowsSetAside) {
        if (!line.empty()) line += "\n";
        line += std::to_string(n) + (n == 1 ? " linha do tablet separada" : " linhas do tablet separadas") +
                " (veja em Tickets)";
    }
    if (cycleWake_ && !cycleWake_->warning().empty()) {
        if (!line.empty()) line += "\n";
        line += cycleWake_->warning();
    }
    if (hooks_.statusWarning) {
        const std::string warning = hooks_.statusWarning();
        if (!warning.empty()) line += (line.empty() ? "" : "\n") + warning;
    }
    const QString text = toQString(line);
    ui_->StatusLine->setText(breakable(text, ui_->StatusLine->fontMetrics(), width() - 16));
    ui_->StatusLine->setToolTip(text);
    placeBottomLines();
    const QString relay = toQString(relayStatusText());
    RelayStatusLine->setText(relay);
    RelayStatusLine->setToolTip(relay);
}

std::string TFormPalms::relayStatusText() const {
    const RelayStatus& r = relay_.status;
    auto hhmmss = [](const QTime& t) { return t.toString(u8("HH:mm:ss")).toStdString(); };
    std::string line;
    const RelayLease* lease = lease_ ? &lease_->lease() : nullptr;
    if (lease && lease->role() == RelayRole::Standby) {
        line = lease->roleText();
    } else if (relay_.failures() > 0) {
        line = "Repasse pausado: " + failureHeadline(relay_.lastError()) + " \x96 nova tentativa \xE0s " +
               hhmmss(nextCycle_);
    } else if (!LogonP || (!startupCompleted_ && !LogonP->connected() && !r.cycleDone)) {
        line = "Repasse aguardando o banco de dados do tablet";
    } else if (r.cycleDone) {
        const auto& c = r.lastCycle;
        const QTime end(c.end.tm_hour, c.end.tm_min, c.end.tm_sec);
        auto count = [](int n, const char* one, const char* many) {
            return countOf(static_cast<size_t>(n < 0 ? 0 : n), one, many);
        };
        line = "Repasse ativo \x96 \xFAltimo ciclo \xE0s " + hhmmss(end) + ": " +
               count(c.items, "item", "itens") + ", " + count(c.tickets, "ticket", "tickets") + ", " +
               count(c.bills, "conta", "contas") + " (" + std::to_string(c.ms) + " ms)";
    } else {
        line = "Repasse ativo \x96 primeiro ciclo em instantes";
    }
    line += "\n";
    if (lease && lease->enabled() && lease->role() == RelayRole::Active) line += lease->roleText() + " \xB7 ";
    const bool local = mainDb_.databaseText() == paths::mainDatabaseText("");
    line += "Principal: " + (local ? std::string("local") : mainDb_.databaseText()) +
            (mainDb_.connected() ? " (conectado)" : " (desconectado)");
    line += " \xB7 Tablet: " + std::string(LogonP && LogonP->connected() ? "conectado" : "desconectado");
    if (r.ticketsWaiting) line += " \xB7 Tickets aguardando: " + std::to_string(r.ticketsWaiting);
    if (r.ticketsFailed) line += " \xB7 Tickets com falha: " + std::to_string(r.ticketsFailed);
    if (r.rowsSetAside) line += " \xB7 Linhas separadas: " + std::to_string(r.rowsSetAside);
    if (cycleWake_ && !cycleWake_->warning().empty()) line += " \xB7 Sem eventos: ciclo a cada 5 s";
    return line;
}

QComboBox* TFormPalms::selector(int n) const {
    return n >= 1 && n <= 5 ? selectors_[static_cast<size_t>(n - 1)] : nullptr;
}

QLineEdit* TFormPalms::addressBox(int n) const {
    return n >= 0 && n <= 4 ? addressBoxes_[static_cast<size_t>(n)] : nullptr;
}

QLineEdit* TFormPalms::networkAddressBox(int n) const {
    return n >= 0 && n <= 4 ? networkAddressBoxes_[static_cast<size_t>(n)] : nullptr;
}

QGroupBox* TFormPalms::networkGroupBox(int n) const {
    return n >= 1 && n <= 5 ? networkGroupBoxes_[static_cast<size_t>(n - 1)] : nullptr;
}

}  // namespace gustel
