#pragma once
// The relay's host: one object on a thread of its own, with its own event
// loop, that owns what the relay works with: the tablet connection LogonP,
// the use of the main connection Logon once start-up has opened it, the
// relay state, the cycle's timers (Timer2, Timer3) and the order event's
// wake, the lease between two relays, fail-over and the printers' checks.
//
// The windows and the web server never touch a connection or the relay
// state. They read a view (RelayView, a value copied under a lock, renewed
// on every change and announced through HostHooks::changed) and send
// requests as queued calls: a cycle now, the screen's destinations when
// they change, the copy of ImpPalm.INI, work of the tickets window. A call
// to a server runs on this thread only, so a server that stops answering
// holds the relay for at most the connection's limits and never a window.
#include <QObject>
#include <QPointer>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "data/Firebird.h"
#include "host/RelayView.h"
#include "output/Devices.h"
#include "platform/Clock.h"
#include "platform/Regional.h"
#include "relay/Destinations.h"
#include "relay/Lease.h"
#include "relay/Relay.h"

class QThread;
class QTimer;

namespace gustel {

class QtCycleWake;
class QtRelayLease;

// How long the relay waits for a row of the main database that another
// program holds.
inline constexpr std::chrono::seconds kMainLockWait{1};
// How long a call to the main database may run before it is cut (the
// lease between two relays lasts 15 s).
inline constexpr std::chrono::seconds kMainCallLimit{8};

// The relay's destinations by those values: slots 1 to 4 go to ComboBox2..
// ComboBox5 and write to Edit30..Edit33; slot 5 goes to ComboBox2 and
// Edit30, its second sending to ComboBox3 and Edit31; bill checks to
// ComboBox1 and Edit29. The backup settings come from gustel-tablet.ini,
// read again whenever the file has changed.
class ScreenDestinations : public Destinations {
public:
    ScreenDestinations() = default;
    explicit ScreenDestinations(DestinationValues v) : values(std::move(v)) {}
    DestinationValues values;
    std::string kitchenDestination(int slot, int sending) const override;
    std::string billDestination() const override;
    Address addressFor(int slot, int sending) const override;
    Address billAddress() const override;
    std::string feedLines() const override;
    BackupSettings backupSettings() const override;

private:
    mutable BackupSettings backupSettings_;
    mutable long long backupSettingsRead_ = -1;
    mutable bool backupSettingsLoaded_ = false;
};


struct HostHooks {
    // One relay cycle in steps (see PalmsHooks).
    std::function<std::function<bool()>(const RelayParts&, RelayState&)> relayCycleSteps;
    // On the relay's thread: the view changed; a cycle ended (its error, ""
    // when clean); the relay became active or went to standby. May be empty.
    std::function<void()> changed;
    std::function<void(const std::string& error)> cycleEnded;
    std::function<void()> roleChanged;
    // false: the relay runs without the lease between two relays (always
    // active, nothing fenced).
    bool lease = true;
};

class RelayHost : public QObject, public SendingReports {
    Q_OBJECT

public:
    // Made on the window's thread; start() moves it to its own thread.
    // preview: shown on the thread that made the host (the relay waits for
    // its answer).
    RelayHost(db::Connection& mainDb, Printers& printers, PreviewWindow& preview, Clock& clock,
              RegionalSettings regional, HostHooks hooks);
    ~RelayHost() override;

    // Starts the thread and runs the first steps there: the tablet database
    // opened, its side tables checked, the order event and the lease. Returns
    // the tablet database's error ("" when it opened) once they have run:
    // the start waits for them, bounded by the connect timeout.
    std::string start(std::function<void()> beforeSideTables = {});
    // Ends the relay: the lease released, the timers stopped, the thread
    // ended. Waits for a call under way at most for its limit.
    void stop();

    // Requests, from any thread: queued to the relay's thread.
    // A cycle now (Timer2Timer); done, when given, is called on context's
    // thread once that cycle has ended (at once when none runs: standby).
    void requestCycle(QObject* context = nullptr, std::function<void()> done = {});
    // The end of the start delay (Timer3Timer).
    void endStartDelay();
    void setDestinations(DestinationValues values);
    void setMemo2(std::vector<std::string> lines);
    void setEstablishmentName(std::string name);
    // Work on the relay's thread with its parts; then, when context is
    // given, reply on context's thread. An exception of work goes to failed
    // (on context's thread) with its text.
    void post(std::function<void(const RelayParts&, RelayState&)> work);
    template <class R>
    void ask(QObject* context, std::function<R(const RelayParts&, RelayState&)> work,
             std::function<void(R)> reply, std::function<void(const std::string&)> failed);

    // Runs f on the relay's thread and waits for it (the end of the
    // program, tests); on the relay's thread it runs at once.
    void call(const std::function<void()>& f);

    RelayView view() const;
    const db::Connection& tabletConnection() const { return *tablet_; }
    const db::Connection& mainConnection() const { return mainDb_; }
    // The relay's own objects: on its thread only.
    db::Connection& tablet() { return *tablet_; }
    RelayState& relay() { return relay_; }
    RelayParts parts();
    QtCycleWake* cycleWake() const { return cycleWake_; }
    QtRelayLease* relayLease() const { return lease_; }

    // SendingReports: on the relay's thread; the view carries them.
    void sendingFailed(const std::string& destination, const std::string& error) override;
    void sendingSucceeded(const std::string& destination) override;
    void sendingNoted(const std::string& destination, const std::string& note) override;

    // Timer2's and Timer3's handlers, on the relay's thread.
    void Timer2Timer();
    void Timer3Timer();

private:

    void begin(std::function<void()> beforeSideTables, std::string& tabletError);
    void cycleStep();
    void endCycle(const std::string& error);
    void lookAtNewOrders();
    void publish();
    void pruneReports();
    void onThread(std::function<void()> f);

    db::Connection& mainDb_;
    Printers& printers_;
    std::unique_ptr<PreviewWindow> preview_;  // the window's, shown on its thread
    Clock& clock_;
    RegionalSettings regional_;
    HostHooks hooks_;
    QThread* own_ = nullptr;  // the relay's thread
    std::unique_ptr<db::Connection> tablet_;
    RelayState relay_;
    QTimer *Timer2 = nullptr, *Timer3 = nullptr;
    QtCycleWake* cycleWake_ = nullptr;
    QtRelayLease* lease_ = nullptr;
    ScreenDestinations destinations_;
    std::string establishmentName_;
    std::vector<std::pair<std::string, std::string>> sendingFailures_, sendingNotes_;
    std::function<bool()> cycleSteps_;
    bool cycleAgain_ = false;
    bool stopped_ = false;
    using Done = std::pair<QPointer<QObject>, std::function<void()>>;
    std::vector<Done> triesAsked_, triesInCycle_;
    mutable std::mutex viewMutex_;
    RelayView view_;
};

template <class R>
void RelayHost::ask(QObject* context, std::function<R(const RelayParts&, RelayState&)> work,
                    std::function<void(R)> reply, std::function<void(const std::string&)> failed) {
    QPointer<QObject> to(context);
    post([to, work = std::move(work), reply = std::move(reply), failed = std::move(failed)](
             const RelayParts& parts, RelayState& relay) {
        std::function<void()> answer;
        try {
            answer = [reply, value = work(parts, relay)] {
                if (reply) reply(value);
            };
        } catch (const std::exception& e) {
            answer = [failed, text = std::string(e.what())] {
                if (failed) failed(text);
            };
        }
        if (to) QMetaObject::invokeMethod(to.data(), answer, Qt::QueuedConnection);
    });
}

}  // namespace gustel
