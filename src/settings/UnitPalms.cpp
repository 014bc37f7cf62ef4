#include "settings/UnitPalms.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <limits>

#include "data/Credentials.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/QtCodec.h"
#include "platform/QtGeneralError.h"
#include "relay/Keywords.h"
#include "relay/RelayCycle.h"
#include "settings/PolicyFlags.h"
#include "settings/SettingsFile.h"

namespace gustel {

namespace {

constexpr int kClientWidth = 587;
constexpr int kClientHeight = 397;
constexpr const char* kSelectorProperty = "gustelSelector";

QString u8(const char* text) { return QString::fromUtf8(text); }

QFont fontOf(const QStringList& families, int pixels, bool bold) {
    QFont f;
    f.setFamilies(families);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QLabel* label(QWidget* parent, const char* text, int left, int top) {
    auto* l = new QLabel(u8(text), parent);
    l->move(left, top);
    l->adjustSize();
    return l;
}

// The boxes take a text of any length: what the settings file holds comes
// back unchanged when it is saved again.
constexpr int kNoLengthLimit = std::numeric_limits<int>::max();

QLineEdit* edit(QWidget* parent, int left, int top, int width) {
    auto* e = new QLineEdit(parent);
    e->setMaxLength(kNoLengthLimit);
    e->setGeometry(left, top, width, 21);
    return e;
}

const char* flagTable(int group) { return group == 1 ? "FECHAR" : "PROMOCAO"; }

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
    buildControls();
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
}

void TFormPalms::buildControls() {
    setObjectName("FormPalms");
    setWindowTitle(u8("Interface Gustel / Mobile"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClientWidth, kClientHeight);
    setFont(fontOf({"Arial", "Liberation Sans", "Nimbus Sans", "Helvetica", "DejaVu Sans", "sans-serif"}, 11,
                   false));

    // Background: a soft vertical gradient behind every control.
    QPalette pal = palette();
    QLinearGradient gradient(0, 0, 0, kClientHeight);
    gradient.setColorAt(0.0, QColor(0xE8, 0xEE, 0xF7));
    gradient.setColorAt(1.0, QColor(0xB7, 0xC8, 0xE0));
    pal.setBrush(QPalette::Window, QBrush(gradient));
    pal.setColor(QPalette::WindowText, QColor(0x10, 0x1A, 0x30));
    setPalette(pal);
    setAutoFillBackground(true);

    // Banner.
    QFont banner =
        fontOf({"Bookman Old Style", "URW Bookman", "URW Bookman L", "TeX Gyre Bonum", "serif"}, 19, true);
    auto bannerLabel = [&](const char* text, int top) {
        QLabel* l = label(this, text, 8, top);
        l->setFont(banner);
        l->setStyleSheet("color: #0A246A;");
        l->adjustSize();
        return l;
    };
    Label45 = bannerLabel("Versão 16", 24);
    Label49 = bannerLabel("Interface de Gerenciamento", 96);
    Label47 = bannerLabel("controla e gerencia a comunicação", 126);
    Label46 = bannerLabel("tablets com o Gustel", 156);
    Label45->setObjectName("Label45");
    Label49->setObjectName("Label49");
    Label47->setObjectName("Label47");
    Label46->setObjectName("Label46");

    Label33 = new QLabel(this);
    Label33->setObjectName("Label33");
    Label33->setTextFormat(Qt::PlainText);
    Label33->setFont(fontOf(
        {"Arial", "Liberation Sans", "Nimbus Sans", "Helvetica", "DejaVu Sans", "sans-serif"}, 17, true));
    Label33->setGeometry(8, 245, 400, 24);

    BitBtn1 = new QPushButton(u8("Fechar"), this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(8, 354, 75, 25);
    connect(BitBtn1, &QPushButton::clicked, this, &TFormPalms::BitBtn1Click);

    // Destination selectors.
    struct SelectorPlace {
        QLabel** label;
        QComboBox** box;
        const char* labelName;
        const char* boxName;
        const char* caption;
        int top;
    };
    const SelectorPlace places[5] = {
        {&Label30, &ComboBox1, "Label30", "ComboBox1", "Impressora Fechar Cupom", 8},
        {&Label32, &ComboBox2, "Label32", "ComboBox2", "Impressora B Cozinha (1)", 48},
        {&Label36, &ComboBox3, "Label36", "ComboBox3", "Impressora B Cozinha (2)", 88},
        {&Label35, &ComboBox4, "Label35", "ComboBox4", "Impressora B Cozinha (3)", 128},
        {&Label37, &ComboBox5, "Label37", "ComboBox5", "Impressora B Cozinha (4)", 168},
    };
    for (int i = 0; i < 5; ++i) {
        const SelectorPlace& p = places[i];
        *p.label = label(this, p.caption, 418, p.top);
        (*p.label)->setObjectName(p.labelName);
        auto* box = new QComboBox(this);
        box->setObjectName(p.boxName);
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        // What the operator types stays as typed: no entry of another
        // letter case takes its place.
        if (box->completer()) box->completer()->setCaseSensitivity(Qt::CaseSensitive);
        box->setGeometry(418, p.top + 16, 161, 21);
        box->setProperty(kSelectorProperty, i + 1);
        box->installEventFilter(this);
        if (box->lineEdit()) {
            box->lineEdit()->setMaxLength(kNoLengthLimit);
            box->lineEdit()->setProperty(kSelectorProperty, i + 1);
            box->lineEdit()->installEventFilter(this);
        }
        *p.box = box;
    }

    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setGeometry(419, 211, 17, 17);
    Label44 = label(this, "Agrupar itens", 442, 212);
    Label44->setObjectName("Label44");

    Label34 = label(this, "Linhas após impressao", 418, 234);
    Label34->setObjectName("Label34");
    Edit22 = edit(this, 538, 227, 41);
    Edit22->setObjectName("Edit22");
    Label31 = label(this, "Tamanho da fonte", 418, 256);
    Label31->setObjectName("Label31");
    Edit28 = edit(this, 538, 251, 41);
    Edit28->setObjectName("Edit28");

    // Policy flags: white text on the active-caption colour.
    auto radioGroup = [&](const char* name, const char* caption, const char* item0, const char* item1,
                          int left, QButtonGroup** items) {
        auto* g = new QGroupBox(u8(caption), this);
        g->setObjectName(name);
        g->setGeometry(left, 278, 185, 70);
        QPalette gp = g->palette();
        gp.setColor(QPalette::Window, QColor(0x0A, 0x24, 0x6A));
        gp.setColor(QPalette::WindowText, Qt::white);
        gp.setColor(QPalette::ButtonText, Qt::white);
        g->setPalette(gp);
        g->setAutoFillBackground(true);
        *items = new QButtonGroup(g);
        (*items)->setExclusive(true);
        auto* b0 = new QRadioButton(u8(item0), g);
        auto* b1 = new QRadioButton(u8(item1), g);
        b0->setGeometry(10, 22, 170, 18);
        b1->setGeometry(10, 44, 170, 18);
        (*items)->addButton(b0, 0);
        (*items)->addButton(b1, 1);
        return g;
    };
    RadioGroup1 = radioGroup("RadioGroup1", "Garçom pode fechar conta?", "Fecha conta", "Nao fecha a conta",
                             199, &RadioGroup1Items);
    RadioGroup2 = radioGroup("RadioGroup2", "Ativar Promoção?", "Promoção ativada", "Desativada Promoção",
                             394, &RadioGroup2Items);
    connect(RadioGroup1Items, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked && !showStepRunning_) RadioGroupClick(1, id);
    });
    connect(RadioGroup2Items, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked && !showStepRunning_) RadioGroupClick(2, id);
    });

    Button3 = new QPushButton(u8("Confirmar/Gravar"), this);
    Button3->setObjectName("Button3");
    Button3->setGeometry(418, 354, 161, 25);
    connect(Button3, &QPushButton::clicked, this, &TFormPalms::Button3Click);

    StatusLine = new QLabel(this);
    StatusLine->setObjectName("StatusLine");
    StatusLine->setTextFormat(Qt::PlainText);
    StatusLine->setGeometry(90, 352, 320, 40);
    StatusLine->setWordWrap(true);
    StatusLine->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    StatusLine->setFont(fontOf(
        {"Arial", "Liberation Sans", "Nimbus Sans", "Helvetica", "DejaVu Sans", "sans-serif"}, 10, false));
    StatusLine->setStyleSheet("color: #A00000;");

    // Address panel, hidden until a selector is left on "Informar Porta".
    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(122, 86, 233, 177);
    QPalette pp = Panel1->palette();
    pp.setColor(QPalette::Window, pp.color(QPalette::Highlight));
    pp.setColor(QPalette::WindowText, pp.color(QPalette::HighlightedText));
    Panel1->setPalette(pp);
    Panel1->setAutoFillBackground(true);
    Label38 = label(Panel1, "Informe Postas", 8, 6);
    Label38->setObjectName("Label38");
    QLineEdit** addressEdits[5] = {&Edit29, &Edit30, &Edit31, &Edit32, &Edit33};
    const char* addressNames[5] = {"Edit29", "Edit30", "Edit31", "Edit32", "Edit33"};
    const char* addressLabels[5] = {"Imp 0", "Imp 1", "Imp 2", "Imp 3", "Imp 4"};
    for (int i = 0; i < 5; ++i) {
        int top = 28 + i * 29;
        label(Panel1, addressLabels[i], 8, top + 3);
        *addressEdits[i] = edit(Panel1, 56, top, 165);
        (*addressEdits[i])->setObjectName(addressNames[i]);
    }
    Panel1->hide();

    // Network address boxes, beyond the client area's right edge.
    QGroupBox** groups[5] = {&GroupBox1, &GroupBox2, &GroupBox3, &GroupBox4, &GroupBox5};
    QLineEdit** networkEdits[5] = {&Edit23, &Edit24, &Edit25, &Edit26, &Edit27};
    const char* groupCaptions[5] = {"| End Rede Imp (0) |", "| End Rede Imp (1) |", "| End Rede Imp (2) |",
                                    "| End Rede Imp (3) |", "| End Rede Imp (4) |"};
    for (int i = 0; i < 5; ++i) {
        auto* g = new QGroupBox(u8(groupCaptions[i]), this);
        g->setObjectName(QString("GroupBox%1").arg(i + 1));
        g->setGeometry(607, 8 + i * 55, 161, 49);
        *networkEdits[i] = edit(g, 8, 20, 145);
        (*networkEdits[i])->setObjectName(QString("Edit%1").arg(23 + i));
        g->hide();
        *groups[i] = g;
    }

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(400);
    connect(Timer1, &QTimer::timeout, this, &TFormPalms::Timer1Timer);

    Timer2 = new QTimer(this);
    Timer2->setObjectName("Timer2");
    Timer2->setInterval(5000);
    connect(Timer2, &QTimer::timeout, this, &TFormPalms::Timer2Timer);

    Timer3 = new QTimer(this);
    Timer3->setObjectName("Timer3");
    Timer3->setInterval(2000);
    connect(Timer3, &QTimer::timeout, this, &TFormPalms::Timer3Timer);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
    }
}

// Creation of the main window, in its fixed order.
void TFormPalms::FormCreate() {
    Timer3->start();

    LogonP =
        std::make_unique<db::Connection>(paths::tabletDatabaseText(), db::kUser, db::kPassword, regional_);
    try {
        LogonP->connect();
    } catch (const std::exception& e) {
        showError(e.what());
        return;
    }

    for (int n = 0; n < 5; ++n) addressBox(n)->clear();

    if (hooks_.networkCheck) hooks_.networkCheck();

    ensureSideTables(*LogonP);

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

    Label33->setText(toQString(establishmentName_));

    fillSelectors();
    loadSettings();
    startupCompleted_ = true;
}

void TFormPalms::fillSelectors() {
    QStringList printerNames;
    for (const auto& name : printers_.names()) printerNames << toQString(name);
    for (int n = 1; n <= 5; ++n) {
        QComboBox* box = selector(n);
        box->clear();
        box->addItems(printerNames);
        box->addItem(u8(keywords::kAddress));
        if (n >= 2) box->addItem(u8(keywords::kMonitor));
        box->addItem(u8(keywords::kNoOutput));
        box->addItem(u8(keywords::kPreview));
        box->setCurrentIndex(-1);
        box->setEditText(QString());
    }
    Edit22->setText(u8("7"));
    Edit28->setText(u8("8"));
}

void TFormPalms::loadSettings() {
    SettingsValues values = valuesFromScreen();
    try {
        if (loadSettingsFile(paths::settingsFile(), values, state_.memo2)) valuesToScreen(values);
    } catch (const std::exception& e) {
        showError(e.what());
    }
}

SettingsValues TFormPalms::valuesFromScreen() const {
    SettingsValues v;
    for (int n = 1; n <= 5; ++n) v.selectors[static_cast<size_t>(n - 1)] = selectorText(n);
    v.feedLines = fromQString(Edit22->text());
    v.groupItems = CheckBox1->isChecked();
    for (int n = 0; n < 5; ++n) {
        v.networkAddresses[static_cast<size_t>(n)] = fromQString(networkAddressBox(n)->text());
        v.addresses[static_cast<size_t>(n)] = addressText(n);
    }
    v.fontSize = fromQString(Edit28->text());
    return v;
}

void TFormPalms::valuesToScreen(const SettingsValues& v) {
    for (int n = 1; n <= 5; ++n) selector(n)->setEditText(toQString(v.selectors[static_cast<size_t>(n - 1)]));
    Edit22->setText(toQString(v.feedLines));
    CheckBox1->setChecked(v.groupItems);
    for (int n = 0; n < 5; ++n) {
        networkAddressBox(n)->setText(toQString(v.networkAddresses[static_cast<size_t>(n)]));
        addressBox(n)->setText(toQString(v.addresses[static_cast<size_t>(n)]));
    }
    Edit28->setText(toQString(v.fontSize));
}

// Saves the settings file ("Confirmar/Gravar").
void TFormPalms::Button3Click() {
    Panel1->hide();
    for (int n = 1; n <= 5; ++n) networkGroupBox(n)->hide();
    Timer1->stop();

    SettingsValues values = valuesFromScreen();
    checkFeedLines(values);
    Edit22->setText(toQString(values.feedLines));
    try {
        saveSettingsFile(paths::settingsFile(), values, state_.memo2);
    } catch (const std::exception& e) {
        showError(e.what());
        return;
    }
    messages_->show(kSettingsSavedMessage);
}

void TFormPalms::BitBtn1Click() { close(); }

// Shows the network address group box of every selector whose text starts
// with "PS".
void TFormPalms::Timer1Timer() {
    for (int n = 1; n <= 5; ++n) networkGroupBox(n)->setVisible(selectorText(n).rfind("PS", 0) == 0);
}

void TFormPalms::Timer3Timer() {
    Timer3->stop();
    Timer2->start();
}

// One relay cycle. Timer2 stays disarmed while it runs; the next cycle comes
// whatever became of this one, after a pause that grows while the same
// error repeats. The error box does not hold the relay up: cycles go on
// while it is open.
void TFormPalms::Timer2Timer() {
    Timer2->stop();
    std::string error;
    try {
        RelayEnv env{mainDb_, *LogonP, *this, printers_, preview_, clock_, regional_, establishmentName_,
                     state_};
        if (hooks_.relayCycle) hooks_.relayCycle(env);
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "Unknown error in the relay cycle";
    }
    if (error.empty()) {
        cycleFailures_ = 0;
        lastCycleError_.clear();
    } else if (error == lastCycleError_) {
        ++cycleFailures_;
    } else {
        cycleFailures_ = 1;
        lastCycleError_ = error;
    }
    Timer2->setInterval(cyclePauseMs(cycleFailures_));
    Timer2->start();
    updateStatusLine();
    if (!error.empty()) showError(error);
}

bool TFormPalms::eventFilter(QObject* watched, QEvent* event) {
    QVariant n = watched->property(kSelectorProperty);
    if (n.isValid()) {
        if (event->type() == QEvent::FocusIn) {
            Timer1->start();
        } else if (event->type() == QEvent::FocusOut) {
            auto reason = static_cast<QFocusEvent*>(event)->reason();
            // The drop-down list and a switch to another application do not
            // leave the selector.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason &&
                selectorText(n.toInt()) == keywords::kAddress)
                Panel1->show();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFormPalms::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_) return;
    shown_ = true;
    FormShow();
}

// The show step: both policy flags read, shown and stored again.
void TFormPalms::FormShow() {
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
        QButtonGroup* items = group == 1 ? RadioGroup1Items : RadioGroup2Items;
        items->button(item)->setChecked(true);
        if (!storeFlag(group, item)) break;
    }
    showStepRunning_ = false;
}

void TFormPalms::RadioGroupClick(int group, int item) { storeFlag(group, item); }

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

std::string TFormPalms::feedLinesText() const { return fromQString(Edit22->text()); }

std::string TFormPalms::addressText(int n) const {
    QLineEdit* box = addressBox(n);
    return box ? fromQString(box->text()) : std::string();
}

void TFormPalms::sendingFailed(const std::string& destination, const std::string& error) {
    std::erase_if(sendingFailures_, [&](const auto& f) { return f.first == destination; });
    sendingFailures_.emplace_back(destination, error);
    updateStatusLine();
}

void TFormPalms::sendingSucceeded(const std::string& destination) {
    std::erase_if(sendingFailures_, [&](const auto& f) { return f.first == destination; });
    updateStatusLine();
}

void TFormPalms::updateStatusLine() {
    std::string line;
    if (!sendingFailures_.empty()) {
        const auto& [destination, error] = sendingFailures_.back();
        line = destination + ": " + error;
    }
    if (const size_t n = state_.relay.rowsSetAside) {
        if (!line.empty()) line += "\n";
        line += std::to_string(n) + (n == 1 ? " linha do tablet separada" : " linhas do tablet separadas") +
                " (tablet-sim set-aside)";
    }
    const QString text = toQString(line);
    StatusLine->setText(text);
    StatusLine->setToolTip(text);
}

QComboBox* TFormPalms::selector(int n) const {
    switch (n) {
        case 1: return ComboBox1;
        case 2: return ComboBox2;
        case 3: return ComboBox3;
        case 4: return ComboBox4;
        case 5: return ComboBox5;
        default: return nullptr;
    }
}

QLineEdit* TFormPalms::addressBox(int n) const {
    switch (n) {
        case 0: return Edit29;
        case 1: return Edit30;
        case 2: return Edit31;
        case 3: return Edit32;
        case 4: return Edit33;
        default: return nullptr;
    }
}

QLineEdit* TFormPalms::networkAddressBox(int n) const {
    switch (n) {
        case 0: return Edit23;
        case 1: return Edit24;
        case 2: return Edit25;
        case 3: return Edit26;
        case 4: return Edit27;
        default: return nullptr;
    }
}

QGroupBox* TFormPalms::networkGroupBox(int n) const {
    switch (n) {
        case 1: return GroupBox1;
        case 2: return GroupBox2;
        case 3: return GroupBox3;
        case 4: return GroupBox4;
        case 5: return GroupBox5;
        default: return nullptr;
    }
}

}  // namespace gustel
