#include "host/QtRelayHost.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <exception>

#include "data/Credentials.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/QtCodec.h"
#include "platform/Text.h"
#include "relay/FailOver.h"
#include "relay/Journal.h"
#include "relay/Keywords.h"
#include "relay/RelayCycle.h"
#include "settings/ProgramSettings.h"
#include "host/QtCycleWake.h"
#include "host/QtRelayLease.h"

namespace gustel {

namespace {

// The address box as the screen labels it: "Imp 0" (bill checks) to "Imp 4".
std::string addressBoxName(int n) { return "Imp " + std::to_string(n); }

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

// The window's preview, shown on the window's thread: the relay waits for
// its answer ("Visualizar" holds the relay until the preview is closed).
class PreviewOnItsThread : public PreviewWindow {
public:
    PreviewOnItsThread(PreviewWindow& window, QObject* home) : window_(window), home_(home) {}
    ~PreviewOnItsThread() override { delete home_; }
    void show(const TicketBuffer& ticket) override {
        if (QThread::currentThread() == home_->thread()) {
            window_.show(ticket);
            return;
        }
        QMetaObject::invokeMethod(home_, [this, &ticket] { window_.show(ticket); },
                                  Qt::BlockingQueuedConnection);
    }

private:
    PreviewWindow& window_;
    QObject* home_;
};

}  // namespace

RelayHost::RelayHost(db::Connection& mainDb, Printers& printers, PreviewWindow& preview, Clock& clock,
                     RegionalSettings regional, HostHooks hooks)
    : mainDb_(mainDb),
      printers_(printers),
      preview_(std::make_unique<PreviewOnItsThread>(preview, new QObject)),
      clock_(clock),
      regional_(std::move(regional)),
      hooks_(std::move(hooks)) {
    tablet_ =
        std::make_unique<db::Connection>(paths::tabletDatabaseText(), db::kUser, db::kPassword, regional_);
    // A row of the main database that the restaurant system holds (a table
    // being billed at the cashier) holds the relay a moment only: the copy
    // or the bill waits for the next cycle, the kitchen goes on.
    mainDb_.setLockTimeout(kMainLockWait);
    // A call that hangs is cut well before this relay's lease runs out: a
    // relay held by a silent main database keeps its place.
    mainDb_.setCallLimit(kMainCallLimit);
}

RelayHost::~RelayHost() { stop(); }

void RelayHost::onThread(std::function<void()> f) {
    QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

void RelayHost::call(const std::function<void()>& f) {
    if (!own_ || QThread::currentThread() == thread() || !own_->isRunning()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(this, f, Qt::BlockingQueuedConnection);
}

std::string RelayHost::start(std::function<void()> beforeSideTables) {
    own_ = new QThread;
    own_->setObjectName("relay");
    moveToThread(own_);
    own_->start();
    std::string tabletError;
    call([&] { begin(std::move(beforeSideTables), tabletError); });
    return tabletError;
}

void RelayHost::begin(std::function<void()> beforeSideTables, std::string& tabletError) {
    Timer2 = new QTimer(this);
    Timer2->setObjectName("Timer2");
    Timer2->setInterval(5000);
    connect(Timer2, &QTimer::timeout, this, &RelayHost::Timer2Timer);
    Timer3 = new QTimer(this);
    Timer3->setObjectName("Timer3");
    Timer3->setInterval(2000);
    connect(Timer3, &QTimer::timeout, this, &RelayHost::Timer3Timer);
    Timer3->start();

    try {
        tablet_->connect();
        logLine("Banco do tablet aberto: " + tablet_->databaseText());
    } catch (const std::exception& e) {
        tabletError = RelayState::databaseErrorText(*tablet_, "do tablet", e.what());
    }
    const bool tabletOpen = tabletError.empty();
    if (beforeSideTables) beforeSideTables();
    // Without the tablet database the first cycle that opens it creates them.
    if (tabletOpen) try {
            ensureSideTables(*tablet_);
        } catch (const std::exception& e) {
            logLine(e.what());
        }
    // The order event's trigger with them; without the tablet database, after
    // the first cycle that opens it.
    cycleWake_ = new QtCycleWake([this] { Timer2Timer(); }, [this] { publish(); }, this,
                                 [this] { lookAtNewOrders(); });
    relay_.settle.lastNotice = [wake = cycleWake_] { return wake->lastNotice(); };
    cycleWake_->start(*tablet_);
    // A second computer may stand by: only the relay holding the lease runs
    // cycles, and each write of a cycle is fenced by it.
    lease_ = new QtRelayLease(
        *tablet_, hooks_.lease,
        [this] {
            Timer2->stop();
            Timer2Timer();
        },
        [this] {
            publish();
            if (hooks_.roleChanged) hooks_.roleChanged();
        },
        this);
    relay_.fence = [this](db::Transaction* within) { lease_->fence(within); };
    lease_->start(tabletOpen);
    publish();
}

void RelayHost::stop() {
    if (!own_) return;
    if (own_->isRunning()) {
        call([this] {
            if (stopped_) return;
            stopped_ = true;
            if (Timer2) Timer2->stop();
            if (Timer3) Timer3->stop();
            relay_.settle.lastNotice = nullptr;
            delete cycleWake_;
            cycleWake_ = nullptr;
            // The relay on standby takes over at its next look.
            if (lease_) lease_->release();
            delete lease_;
            lease_ = nullptr;
            delete Timer2;
            delete Timer3;
            Timer2 = Timer3 = nullptr;
            tablet_->disconnect();
            // Home again, so that the host ends where it was made.
            moveToThread(QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr);
        });
        own_->quit();
        own_->wait();
    }
    delete own_;
    own_ = nullptr;
}

void RelayHost::endStartDelay() {
    onThread([this] { Timer3Timer(); });
}

void RelayHost::Timer3Timer() {
    if (stopped_ || !Timer3 || !Timer3->isActive()) return;
    Timer3->stop();
    Timer2->start();
    if (cycleWake_) cycleWake_->enable();
    publish();
}

void RelayHost::requestCycle(QObject* context, std::function<void()> done) {
    QPointer<QObject> to(context);
    onThread([this, to, done = std::move(done)] {
        if (done) triesAsked_.emplace_back(to, done);
        Timer2Timer();
    });
}

void RelayHost::setDestinations(DestinationValues values) {
    onThread([this, values = std::move(values)] {
        destinations_.values = values;
        publish();
    });
}

void RelayHost::setEstablishmentName(std::string name) {
    onThread([this, name = std::move(name)] { establishmentName_ = name; });
}

void RelayHost::setMemo2(std::vector<std::string> lines) {
    onThread([this, lines = std::move(lines)] { relay_.memo2 = lines; });
}

void RelayHost::post(std::function<void(const RelayParts&, RelayState&)> work) {
    onThread([this, work = std::move(work)] {
        if (stopped_) return;
        const RelayParts p = parts();
        try {
            work(p, relay_);
        } catch (const std::exception& e) {
            logLine(e.what());
        }
    });
}

RelayParts RelayHost::parts() {
    return RelayParts{mainDb_, *tablet_, destinations_,
                      Outputs{printers_, *preview_, mainDb_, *this, clock_, regional_}, establishmentName_};
}

namespace {

void answer(std::vector<std::pair<QPointer<QObject>, std::function<void()>>> dones) {
    for (auto& [to, done] : dones) {
        if (!to)
            continue;
        QMetaObject::invokeMethod(to.data(), done, Qt::QueuedConnection);
    }
}

}  // namespace

// One relay cycle. Timer2 stays disarmed while it runs; the next cycle comes
// whatever became of this one, after a pause that grows while the same
// error repeats. A cycle worked in steps lets the thread's other work in
// between two of them (the order event, the requests of the windows).
void RelayHost::Timer2Timer() {
    if (stopped_) return;
    if (cycleSteps_) {
        cycleAgain_ = true;
        return;
    }
    Timer2->stop();
    // On standby no cycle runs: taking the lease over starts the next one.
    if (lease_ && lease_->standby()) {
        answer(std::exchange(triesAsked_, {}));
        publish();
        return;
    }
    triesInCycle_ = std::exchange(triesAsked_, {});
    if (cycleWake_) cycleWake_->cycleStarted();
    const std::string error = relay_.cycleError(
        [this] {
            if (hooks_.relayCycleSteps) cycleSteps_ = hooks_.relayCycleSteps(parts(), relay_);
        },
        mainDb_, *tablet_);
    if (cycleSteps_ && error.empty())
        cycleStep();
    else
        endCycle(error);
}

void RelayHost::cycleStep() {
    if (!cycleSteps_ || stopped_) return;
    bool done = true;
    const std::string error = relay_.cycleError(
        [this, &done] {
            try {
                done = cycleSteps_();
            } catch (const LeaseLost&) {
                // Another relay is active: this cycle ends where it is, and
                // the next one waits for the lease.
                done = true;
            }
        },
        mainDb_, *tablet_);
    if (done || !error.empty()) {
        endCycle(error);
        return;
    }
    publish();
    QTimer::singleShot(0, this, &RelayHost::cycleStep);
}

void RelayHost::endCycle(const std::string& error) {
    cycleSteps_ = nullptr;
    relay_.status.backlog = {};
    relay_.cycleEnded(error);
    Timer2->setInterval(relay_.pauseMs());
    Timer2->start();
    if (cycleWake_) {
        cycleWake_->cycleEnded(relay_.failures());
        if (relay_.status.batchesDeferred) cycleWake_->again();
    }
    publish();
    if (hooks_.cycleEnded) hooks_.cycleEnded(error);
    answer(std::exchange(triesInCycle_, {}));
    // Asked for while it ran ("Tentar agora", the lease taken over).
    if (cycleAgain_) {
        cycleAgain_ = false;
        QTimer::singleShot(0, this, &RelayHost::Timer2Timer);
    }
}

// Which rows are there now, when the order event comes: the cycles tell the
// orders still coming in by it.
void RelayHost::lookAtNewOrders() {
    if (stopped_ || !tablet_->connected()) return;
    try {
        lookAtPendingRows(relay_, *tablet_);
    } catch (const std::exception&) {
    }
}

void RelayHost::pruneReports() {
    // A destination no longer chosen on the screen takes its failure along.
    std::vector<std::string> inUse;
    for (const std::string& s : destinations_.values.selectors) inUse.push_back(s);
    for (const std::string& a : destinations_.values.addresses)
        inUse.push_back(std::string(keywords::kAddress) + ": " + a);
    for (int slot = 1; slot <= 5; ++slot)
        for (int sending = 1; sending <= (slot == 5 ? 2 : 1); ++sending)
            if (auto backup = backupSending(destinations_, slot, sending)) inUse.push_back(reportedDestination(*backup));
    auto notInUse = [&](const auto& f) { return std::find(inUse.begin(), inUse.end(), f.first) == inUse.end(); };
    std::erase_if(sendingFailures_, notInUse);
    std::erase_if(sendingNotes_, notInUse);
}

void RelayHost::publish() {
    pruneReports();
    RelayView v;
    v.status = relay_.status;
    v.failures = relay_.failures();
    v.lastError = relay_.lastError();
    v.pauseMs = relay_.pauseMs();
    if (Timer2 && Timer2->isActive()) {
        v.cycleArmed = true;
        v.nextCycle = std::chrono::steady_clock::now() + std::chrono::milliseconds(Timer2->remainingTime());
    }
    v.tabletConnected = tablet_->connected();
    v.mainConnected = mainDb_.connected();
    if (lease_) {
        v.leaseEnabled = lease_->lease().enabled();
        v.role = lease_->lease().role();
        v.roleText = lease_->lease().roleText();
    }
    if (cycleWake_) v.wakeWarning = cycleWake_->warning();
    v.sendingFailures = sendingFailures_;
    v.sendingNotes = sendingNotes_;
    auto add = [&](int slot, int sending) {
        std::string name = destinations_.kitchenDestination(slot, sending);
        if (text::trim(name) == keywords::kNoOutput) return;
        if (name == keywords::kAddress) name += ": " + destinations_.addressFor(slot, sending).text;
        for (const auto& d : v.destinations)
            if (d.name == name) return;
        DestinationState d{name, {}};
        for (const auto& [destination, error] : sendingFailures_)
            if (destination == name) d.error = error;
        v.destinations.push_back(std::move(d));
    };
    for (int slot = 1; slot <= 5; ++slot) add(slot, 1);
    add(5, 2);
    {
        std::lock_guard lock(viewMutex_);
        view_ = std::move(v);
    }
    if (hooks_.changed) hooks_.changed();
}

RelayView RelayHost::view() const {
    std::lock_guard lock(viewMutex_);
    return view_;
}

std::string ScreenDestinations::kitchenDestination(int slot, int sending) const {
    const int n = kitchenSelector(slot, sending);
    return n >= 1 ? values.selectors[static_cast<size_t>(n - 1)] : std::string();
}

std::string ScreenDestinations::billDestination() const { return values.selectors[0]; }

Address ScreenDestinations::addressFor(int slot, int sending) const {
    const int box = kitchenAddressBox(slot, sending);
    return {box >= 0 ? values.addresses[static_cast<size_t>(box)] : std::string(), addressBoxName(box)};
}

Address ScreenDestinations::billAddress() const { return {values.addresses[0], addressBoxName(0)}; }

std::string ScreenDestinations::feedLines() const { return values.feedLines; }

// gustel-tablet.ini's backup settings, read again whenever the file has
// changed (a save of "Opções", an edit by hand).
BackupSettings ScreenDestinations::backupSettings() const {
    const std::string file = paths::programSettingsFile();
    const QFileInfo info(toQString(file));
    const long long changed = info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0;
    if (!backupSettingsLoaded_ || changed != backupSettingsRead_) {
        backupSettings_ = ProgramSettings::load(file).backup;
        backupSettingsRead_ = changed;
        backupSettingsLoaded_ = true;
    }
    return backupSettings_;
}

void RelayHost::sendingFailed(const std::string& destination, const std::string& error) {
    std::erase_if(sendingFailures_, [&](const auto& f) { return f.first == destination; });
    sendingFailures_.emplace_back(destination, error);
    publish();
}

void RelayHost::sendingSucceeded(const std::string& destination) {
    std::erase_if(sendingFailures_, [&](const auto& f) { return f.first == destination; });
    std::erase_if(sendingNotes_, [&](const auto& n) { return n.first == destination; });
    publish();
}

void RelayHost::sendingNoted(const std::string& destination, const std::string& note) {
    std::erase_if(sendingNotes_, [&](const auto& n) { return n.first == destination; });
    if (!note.empty()) sendingNotes_.emplace_back(destination, note);
    publish();
}

}  // namespace gustel
