#pragma once
// The main window TFormPalms: the settings screen and the view of the relay.
// The relay itself runs on a thread of its own (RelayHost, settings/
// QtRelayHost.h), which owns the tablet connection LogonP, the relay state,
// Timer2 and Timer3, the order event's wake and the lease; the window sends
// it requests and the screen's values, and shows what it tells.
//
// Interface contract (the window's own layout and handlers are declared in
// the class body by its implementation):
//   - constructed by the program entry after TLogon; the constructor runs the
//     creation steps (FormCreate): the relay's thread opens the tablet
//     database, checks the side tables and starts Timer3 (the window waits
//     for that, bounded by the connect timeout); then Edit29..Edit33 are
//     emptied, hooks.networkCheck(), hooks.establishmentName(), the
//     application title "Interface Gustel Tablet", Label33, the selectors
//     filled and ImpPalm.INI loaded. A tablet database that cannot be
//     opened shows in the failure box; the cycles try it again.
//   - showEvent runs the show step (the policy flags, read on the relay's
//     thread and shown once read).
//   - Timer3 (2000 ms, armed at creation) arms Timer2 (5000 ms); Timer2Timer
//     disarms Timer2, runs hooks.relayCycleSteps on
//     the relay's thread and arms Timer2 again after the relay's pause.
//   - a failure of the start (the tablet database, the install folder) or of
//     a cycle shows in the failure box (failureBox(), not modal, captioned
//     with the application title): what failed and where, what to try, the
//     error's own text below; the same failure opens no second box while it
//     lasts, and the box closes by itself after the next clean cycle. After
//     a clean cycle that follows the loss of the tablet database, the policy
//     flags are read again.
//   - "Fechar" and the title bar's close button ask first (hooks.confirm);
//     an end requested by the system (termination signal, end of the
//     desktop session) does not ask. Closing ends the relay (its lease
//     given up at once).
//   - the order event of the tablet database wakes Timer2Timer soon after a
//     tablet writes (QtCycleWake); Timer2 stays as the poll.
//   - the relay reads the destinations as values the window sends whenever
//     a selector's text changes or an address box's or the feed lines'
//     editing finishes (ScreenDestinations); the control numbers stay in
//     here.
//   - "Tickets" (TicketsButton) opens the tickets window (settings/
//     UnitTickets.h), not modal, whose work runs on the relay's thread.
//   - constructor: TFormPalms(db::Connection& mainDb, Printers& printers,
//       PreviewWindow& preview, Clock& clock, RegionalSettings regional,
//       PalmsHooks hooks, QWidget* parent = nullptr); mainDb (Logon) is used
//       by the relay's thread only from then on.
//   - bool startupCompleted() const: false when the tablet database could
//     not be opened at the start.
// Qt implementations: output/QtPrinters.h (QtPrinters), windows/UnitVisao.h
// (TFormVisao and QtPreviewWindow), platform/QtGeneralError.h.
#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QTime>
#include <QWidget>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/Firebird.h"
#include "output/Devices.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Regional.h"
#include "relay/Destinations.h"
#include "relay/Relay.h"
#include "host/QtRelayHost.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QCloseEvent;
class QLineEdit;
class QMessageBox;
class QTimer;

namespace gustel {

namespace Ui {
class FormPalms;
}
class QtCycleWake;
class QtRelayLease;
class TFormTickets;
class TFormOpcoes;

struct PalmsHooks {
    std::function<void()> networkCheck;                              // second network check
    std::function<std::string()> establishmentName;                  // "" when asking fails
    // One relay cycle worked in steps, on the relay's thread (none when
    // empty): returns its next step, which says whether the
    // cycle is done; the relay's thread handles its other work (the window's
    // requests, the order event, the lease) between two steps. An empty
    // step: no cycle.
    std::function<std::function<bool()>(const RelayParts&, RelayState&)> relayCycleSteps;
    std::function<void(const std::string&)> showError;  // general error handler
    // Asks before the relay ends ("Fechar", the title bar's close button);
    // true to end. A box with "Encerrar" and "Continuar" unless set.
    std::function<bool(const std::string&)> confirm;
    // After each cycle, once the status line is up to date (the web server's
    // snapshot of the relay); may be empty.
    std::function<void()> cycleEnded;
    // A warning of the program's other parts for the status line ("" for
    // none): the kitchen screen's.
    std::function<std::string()> statusWarning;
    // "Opções" saved gustel-tablet.ini: the web server takes the new values.
    std::function<void()> optionsSaved;
    // The relay became active or went to standby (another computer active);
    // called on the relay's thread; may be empty.
    std::function<void()> roleChanged;
    // Whether the program is ending (a termination request, "Abortar" in the
    // connection error window): the window then closes without asking.
    std::function<bool()> programEnding;
    // false: the relay runs without the lease between two relays.
    bool lease = true;
};

// What "Fechar" and the title bar's close button ask first.
inline constexpr const char* kEndQuestion =
    "Encerrar o repasse? Os pedidos dos tablets deixam de chegar \xE0 cozinha e ao caixa.";

struct SettingsValues;

// The controls come from UnitPalms.ui (Ui::FormPalms), named as the window
// describes them: Label45, Label49, Label47, Label46 (banner), Label33
// (establishment name), BitBtn1 "Fechar", Label30/ComboBox1 ..
// Label37/ComboBox5 (destination selectors), CheckBox1/Label44, Edit22 (feed
// lines), Edit28 (ticket font size), RadioGroup1 and RadioGroup2 with their
// items RadioGroup1Items and RadioGroup2Items (ids 0 and 1), Button3
// "Confirmar/Gravar", TicketsButton "Tickets" (opens the tickets window),
// StatusLine (latest swallowed kitchen-sending failure),
// Panel1 (address panel: Label38 "Informe Postas", Edit29..Edit33) and
// GroupBox1..GroupBox5 holding Edit23..Edit27 (network addresses). Along the
// bottom, RelayStatusLine (made in code): what the relay is doing. The
// controls and the timers (Timer1..Timer3) are found by their object names.
class TFormPalms : public QWidget {
    Q_OBJECT

public:
    TFormPalms(db::Connection& mainDb, Printers& printers, PreviewWindow& preview, Clock& clock,
               RegionalSettings regional, PalmsHooks hooks, QWidget* parent = nullptr);
    ~TFormPalms() override;

    bool startupCompleted() const { return startupCompleted_; }

    // The destinations as the screen gives them to the relay: the selectors'
    // texts, the address boxes' and the feed lines' as their editing last
    // finished (see ScreenDestinations).
    ScreenDestinations destinations() const { return ScreenDestinations{destinationValues()}; }
    // The screen's destinations as values (what the relay is sent).
    DestinationValues destinationValues() const;

    // Where the save's confirmation goes (the application's message box
    // unless set; tests record it). Not owned.
    void setMessageBox(MessageBox* box) { messages_ = box; }

    // The relay, on its own thread: the window sends it requests and shows
    // its view.
    RelayHost& host() { return *host_; }
    const RelayView& relayView() const { return view_; }
    QtCycleWake* cycleWake() const { return host_->cycleWake(); }
    // The tablet connection LogonP: used on the relay's thread only; here
    // its state may be read.
    db::Connection& tabletConnection() { return host_->tablet(); }
    // The lease between two relays (null before the creation steps).
    QtRelayLease* relayLease() const { return host_->relayLease(); }
    const std::string& establishmentName() const { return establishmentName_; }
    // The tickets window, once "Tickets" has opened it.
    TFormTickets* ticketsWindow() const;
    // The failure box while it is open, else null.
    QMessageBox* failureBox() const;
    // What the status line tells, as values (the web server's /status): the
    // kitchen destinations in use, the seconds to the next cycle, each
    // database's "conectado" or what failed.
    std::vector<DestinationState> destinationStates() const;
    int secondsToNextCycle() const;
    std::string mainDatabaseState() const;
    std::string tabletDatabaseState() const;
    // The options window, once "Opções" has opened it.
    TFormOpcoes* optionsWindow() const;

    // Handlers.
    void Timer1Timer();
    // A relay cycle now, and the end of the start delay (the relay's
    // Timer2Timer and Timer3Timer, on its thread).
    void Timer2Timer();
    void Timer3Timer();
    void Button3Click();
    void BitBtn1Click();
    void ticketsButtonClick();
    void optionsButtonClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpControls();
    void FormCreate();
    void formShow();
    // Both policy flags read from the tablet database, shown and stored
    // again (the show step's reading).
    void readFlags();
    bool confirmEnd();
    // The failure box: opened for a new failure, its text kept up to date
    // while it is open, closed when a cycle ends cleanly.
    void showFailure(const std::string& error);
    void failureEnded();
    // The relay's view changed, or a cycle ended (on this thread).
    void viewChanged();
    void cycleEnded(const std::string& error);
    // The selectors, address boxes or feed lines the relay uses changed.
    void sendDestinations();
    // The status line's and the log's words for the relay's last error.
    std::string failureHeadline(const std::string& error) const;
    void fillSelectors();
    void loadSettings();
    SettingsValues valuesFromScreen() const;
    void valuesToScreen(const SettingsValues& values);
    void radioGroupClick(int group, int item);
    void storeFlag(int group, int item);
    void showError(const std::string& text);
    void updateStatusLine();
    // Text of ComboBox1 (n = 1) to ComboBox5 (n = 5); of the address boxes
    // Edit29 (n = 0) to Edit33 (n = 4) as their editing last finished (what
    // the relay uses), and as the boxes show it now (what a save writes).
    std::string selectorText(int n) const;
    std::string addressText(int n) const;
    std::string addressShown(int n) const;
    // An address box's or the feed lines' editing finished (Enter, the focus
    // gone): the relay takes its text from now on; an address is checked
    // and its reason shown beside the panel's boxes.
    void addressFinished(int n);
    // Every box's text as it stands becomes the finished one (load, save).
    void takeShownTexts();
    void showAddressReasons();
    // The failure line and the relay's status line along the bottom, each
    // as high as its text needs; the window grows with them.
    void placeBottomLines();
    // The relay's status: running or paused (error, next try), the last
    // cycle, the databases, what waits.
    std::string relayStatusText() const;
    // Selector n's list read again from the printers installed now, its
    // text kept.
    void refreshPrinterList(QComboBox* box, int n);
    QStringList destinationList(int n) const;
    // Texts of the error boxes open now: the same text is not shown twice.
    std::vector<std::string> openErrors_;
    QComboBox* selector(int n) const;
    QLineEdit* addressBox(int n) const;
    QLineEdit* networkAddressBox(int n) const;
    QGroupBox* networkGroupBox(int n) const;

    db::Connection& mainDb_;
    Printers& printers_;
    PreviewWindow& preview_;
    Clock& clock_;
    RegionalSettings regional_;
    PalmsHooks hooks_;
    std::unique_ptr<Ui::FormPalms> ui_;
    QLabel* RelayStatusLine = nullptr;
    QLabel* AddressReasons = nullptr;  // the address boxes' reasons, under them in the panel
    int formHeight_ = 0;               // the form's height, without the lines along the bottom
    int panelHeight_ = 0;              // the address panel's, without the reasons
    // The texts the relay uses: the address boxes' and the feed lines' as
    // their editing last finished; each address's reason ("" when it reads).
    std::array<std::string, 5> finishedAddresses_{};
    std::array<std::string, 5> addressReasons_{};
    std::string finishedFeedLines_;
    QTimer* Timer1 = nullptr;
    std::unique_ptr<RelayHost> host_;
    RelayView view_;
    std::shared_ptr<std::atomic<bool>> viewPending_;  // a view change on its way to this thread
    std::vector<std::string> memo2_;                  // copy of ImpPalm.INI, as last loaded or saved
    DestinationValues sentDestinations_;
    std::string establishmentName_;
    bool startupCompleted_ = false;
    bool shown_ = false;
    bool showStepRunning_ = false;
    std::unique_ptr<MessageBox> ownMessages_;
    MessageBox* messages_ = nullptr;
    QPointer<TFormTickets> tickets_;  // not modal; a child window, closed with this one
    QPointer<QMessageBox> failureBox_;
    std::string failureKey_;   // the failure under way, "" when none
    std::string failureText_;  // its box's text as last logged
    bool tabletLost_ = false;  // the tablet database was out of reach since the last clean cycle
    bool sessionEnding_ = false;
    QPointer<TFormOpcoes> options_;  // the same

    // The numbered controls, in their order: selectors 1..5, address boxes
    // 0..4, network address boxes 0..4 and their group boxes 1..5.
    std::array<QComboBox*, 5> selectors_{};
    std::array<QLineEdit*, 5> addressBoxes_{};
    std::array<QLineEdit*, 5> networkAddressBoxes_{};
    std::array<QGroupBox*, 5> networkGroupBoxes_{};
};

}  // namespace gustel
