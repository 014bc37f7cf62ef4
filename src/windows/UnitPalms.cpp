#include "windows/UnitPalms.h"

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
#include "host/QtCycleWake.h"
#include "host/QtRelayLease.h"
#include "output/PortOutput.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/QtCodec.h"
#include "platform/QtGeneralError.h"
#include "platform/Text.h"
#include "relay/FailOver.h"
#include "relay/Journal.h"
#include "relay/Keywords.h"
#include "relay/PolicyFlags.h"
#include "relay/RelayCycle.h"
#include "settings/ProgramSettings.h"
#include "settings/SettingsFile.h"
#include "ui_UnitPalms.h"
#include "windows/FailureText.h"
#include "windows/QtProgramIcon.h"
#include "windows/StatusLines.h"
#include "windows/TicketRows.h"
#include "windows/UnitOpcoes.h"
#include "windows/UnitTickets.h"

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
    // The relay's news reach this thread as queued calls; a burst of changes
    // makes one update of the status line.
    viewPending_ = std::make_shared<std::atomic<bool>>(false);
    HostHooks host;
    host.relayCycleSteps = hooks_.relayCycleSteps;
    host.lease = hooks_.lease;
    QPointer<TFormPalms> self(this);
    host.changed = [self, pending = viewPending_] {
        if (pending->exchange(true)) return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, pending] {
                pending->store(false);
                if (self) self->viewChanged();
            },
            Qt::QueuedConnection);
    };
    host.cycleEnded = [self](const std::string& error) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, error] {
                if (self) self->cycleEnded(error);
            },
            Qt::QueuedConnection);
    };
    host.roleChanged = hooks_.roleChanged;
    host_ = std::make_unique<RelayHost>(mainDb_, printers_, preview_, clock_, regional_, std::move(host));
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
    host_->stop();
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
        // The relay reads a selector's text at the moment of use, saved or
        // not: it is sent each new text.
        connect(box, &QComboBox::currentTextChanged, this, [this] { sendDestinations(); });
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
    connect(ui_->Edit22, &QLineEdit::editingFinished, this, [this] {
        finishedFeedLines_ = fromQString(ui_->Edit22->text());
        sendDestinations();
    });
    for (QGroupBox* g : networkGroupBoxes_) g->hide();

    auto timer = [this](const char* name, int interval, void (TFormPalms::*handler)()) {
        auto* t = new QTimer(this);
        t->setObjectName(name);
        t->setInterval(interval);
        connect(t, &QTimer::timeout, this, handler);
        return t;
    };
    Timer1 = timer("Timer1", 400, &TFormPalms::Timer1Timer);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

// Creation of the main window, in its fixed order.
void TFormPalms::FormCreate() {
    if (const int n = files::removeInterruptedWrites(paths::settingsFile()))
        logLine(countOf(static_cast<size_t>(n), "arquivo tempor\xE1rio", "arquivos tempor\xE1rios") +
                " de grava\xE7\xF5"
                "es interrompidas das configura\xE7\xF5" +
                (n == 1 ? "es removido" : "es removidos"));

    // The relay's thread opens the tablet database, checks its side tables,
    // listens for the order event and looks at the lease; Timer3 runs there.
    // The steps that do not need the tablet database run whatever became of
    // it: a window that looks usable must show the saved settings, and the
    // title keeps a second start out.
    const std::string tabletError = host_->start();
    const bool tabletOpen = tabletError.empty();

    for (int n = 0; n < 5; ++n) addressBox(n)->clear();

    if (hooks_.networkCheck) hooks_.networkCheck();

    establishmentName_.clear();
    if (hooks_.establishmentName) {
        try {
            establishmentName_ = hooks_.establishmentName();
        } catch (const std::exception&) {
            establishmentName_.clear();
        }
    }
    host_->setEstablishmentName(establishmentName_);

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
    view_ = host_->view();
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
        if (loadSettingsFile(paths::settingsFile(), values, memo2_)) valuesToScreen(values);
    } catch (const std::exception& e) {
        showError(e.what());
    }
    host_->setMemo2(memo2_);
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
        saveSettingsFile(paths::settingsFile(), values, memo2_);
        host_->setMemo2(memo2_);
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
    // The system or the desktop session ends the program: no question.
    const bool byTheSystem = sessionEnding_ || (hooks_.programEnding && hooks_.programEnding());
    if (!byTheSystem && !confirmEnd()) {
        event->ignore();
        return;
    }
    if (!byTheSystem) logLine("Repasse encerrado pelo operador");
    // The relay ends with the window: its lease is given up at once, and a
    // relay on standby takes over at its next look.
    host_->stop();
    if (failureBox_) failureBox_->close();
    if (tickets_) tickets_->close();
    QWidget::closeEvent(event);
}

TFormTickets* TFormPalms::ticketsWindow() const { return tickets_; }

// Opens the tickets window, or brings it to the front. It is not modal: the
// relay goes on while it is open.
void TFormPalms::ticketsButtonClick() {
    if (!tickets_) {
        TicketsHooks hooks;
        hooks.onRelay = [host = host_.get()](std::function<void(const RelayParts&, RelayState&)> work) {
            host->post(std::move(work));
        };
        hooks.showError = [this](const std::string& text) { showError(text); };
        hooks.tryNow = [this](std::function<void()> done) { host_->requestCycle(tickets_, std::move(done)); };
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

std::vector<DestinationState> TFormPalms::destinationStates() const { return view_.destinations; }

int TFormPalms::secondsToNextCycle() const {
    if (!view_.cycleArmed) return 0;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(view_.nextCycle -
                                                                            std::chrono::steady_clock::now());
    return std::max(0, static_cast<int>((left.count() + 999) / 1000));
}

std::string TFormPalms::mainDatabaseState() const {
    // Never "conectado" while it does not answer, or while items wait for it.
    if (!view_.status.mainWaiting.empty()) return view_.status.mainWaiting;
    if (const auto silence = host_->mainConnection().silence()) return *silence;
    if (host_->mainConnection().connected()) return "conectado";
    const std::string& e = view_.lastError;
    return e.empty() ? std::string("desconectado") : e;
}

std::string TFormPalms::tabletDatabaseState() const {
    if (host_->tabletConnection().connected()) return "conectado";
    const std::string& e = view_.lastError;
    return e.empty() ? std::string("desconectado") : e;
}

// Shows the network address group box of every selector whose text starts
// with "PS".
void TFormPalms::Timer1Timer() {
    for (int n = 1; n <= 5; ++n) networkGroupBox(n)->setVisible(selectorText(n).rfind("PS", 0) == 0);
}

void TFormPalms::Timer3Timer() { host_->endStartDelay(); }

void TFormPalms::Timer2Timer() { host_->requestCycle(); }

void TFormPalms::viewChanged() {
    view_ = host_->view();
    updateStatusLine();
}

// A cycle ended: the failure box opened, kept up to date or closed. After a
// clean cycle that follows the loss of the tablet database, the radio
// groups show its flags again (perhaps a restored copy).
void TFormPalms::cycleEnded(const std::string& error) {
    view_ = host_->view();
    updateStatusLine();
    if (hooks_.cycleEnded) hooks_.cycleEnded();
    if (!error.empty()) {
        if (!host_->tabletConnection().connected()) tabletLost_ = true;
        showFailure(error);
        return;
    }
    failureEnded();
    const bool wasLost = tabletLost_;
    tabletLost_ = false;
    if (wasLost && shown_) readFlags();
}

QMessageBox* TFormPalms::failureBox() const { return failureBox_; }

void TFormPalms::showFailure(const std::string& error) {
    const FailureText failure =
        describeFailure(error, failurePlaces(&host_->tabletConnection(), host_->mainConnection()));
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
    return describeFailure(error, failurePlaces(&host_->tabletConnection(), host_->mainConnection())).headline;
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

// Both flags read from the tablet database and stored again, on the
// relay's thread; the radio groups show them once read.
void TFormPalms::readFlags() {
    host_->ask<std::array<std::string, 2>>(
        this,
        [](const RelayParts& parts, RelayState&) {
            std::array<std::string, 2> values;
            for (int group = 1; group <= 2; ++group) {
                std::string value = readFlag(parts.tabletDb, flagTable(group));
                writeFlag(parts.tabletDb, flagTable(group), value == "S" ? "S" : "N");
                values[static_cast<size_t>(group - 1)] = value;
            }
            return values;
        },
        [this](std::array<std::string, 2> values) {
            showStepRunning_ = true;
            for (int group = 1; group <= 2; ++group) {
                const int item = values[static_cast<size_t>(group - 1)] == "S" ? 0 : 1;
                QButtonGroup* items = group == 1 ? ui_->RadioGroup1Items : ui_->RadioGroup2Items;
                items->button(item)->setChecked(true);
            }
            showStepRunning_ = false;
        },
        [this](const std::string& error) { showError(error); });
}

void TFormPalms::radioGroupClick(int group, int item) { storeFlag(group, item); }

void TFormPalms::storeFlag(int group, int item) {
    host_->ask<bool>(
        this,
        [group, item](const RelayParts& parts, RelayState&) {
            writeFlag(parts.tabletDb, flagTable(group), item == 1 ? "N" : "S");
            return true;
        },
        {}, [this](const std::string& error) { showError(error); });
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
    sendDestinations();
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

DestinationValues TFormPalms::destinationValues() const {
    DestinationValues v;
    for (int n = 1; n <= 5; ++n) v.selectors[static_cast<size_t>(n - 1)] = selectorText(n);
    for (int n = 0; n < 5; ++n) v.addresses[static_cast<size_t>(n)] = addressText(n);
    v.feedLines = finishedFeedLines_;
    return v;
}

void TFormPalms::sendDestinations() {
    const DestinationValues values = destinationValues();
    if (values == sentDestinations_) return;
    sentDestinations_ = values;
    host_->setDestinations(values);
}

void TFormPalms::updateStatusLine() {
    // The relay drops the failure of a destination no longer chosen once it
    // has the screen's new values; the line waits for that.
    sendDestinations();
    const QString text = toQString(attentionLines(view_, regional_, hooks_.statusWarning ? hooks_.statusWarning() : ""));
    ui_->StatusLine->setText(breakable(text, ui_->StatusLine->fontMetrics(), width() - 16));
    ui_->StatusLine->setToolTip(text);
    placeBottomLines();
    const QString relay = toQString(relayStatusText());
    RelayStatusLine->setText(relay);
    RelayStatusLine->setToolTip(relay);
}

std::string TFormPalms::relayStatusText() const {
    const db::Connection& tablet = host_->tabletConnection();
    const db::Connection& mainDb = host_->mainConnection();
    ConnectionStates connections;
    connections.mainText = mainDb.databaseText();
    connections.mainLocal = mainDb.databaseText() == paths::mainDatabaseText("");
    connections.mainSilent = mainDb.silence().has_value();
    connections.mainConnected = mainDb.connected();
    connections.tabletConnected = tablet.connected();
    std::string headline, retryAt;
    if (view_.failures > 0) {
        headline = failureHeadline(view_.lastError);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            view_.nextCycle - std::chrono::steady_clock::now());
        retryAt = QTime::currentTime()
                      .addMSecs(static_cast<int>(std::max<long long>(0, left.count())))
                      .toString(u8("HH:mm:ss"))
                      .toStdString();
    }
    return relayStatusLines(view_, connections, startupCompleted_, headline, retryAt);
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
