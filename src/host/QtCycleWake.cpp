/*
 * Decides when the relay's cycle runs on Qt's event loop: a single-shot timer calls runCycle at
 * the time the wake_ schedule gives, and events posted by the tablet database are fed into that
 * schedule. begin makes sure the order event trigger exists and starts an EventListener, whose
 * callbacks reach received through queued calls, so the state here changes on this object's
 * thread. The owner calls start and enable, and brackets each cycle with cycleStarted and
 * cycleEnded; cycleEnded also starts begin once the connection is up. When the trigger fails or
 * events are lost, warning() returns kNoEventsWarning and changed is called.
 */
#include "host/QtCycleWake.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "data/Credentials.h"
#include "data/Firebird.h"
#include "data/Statements.h"
#include "platform/Log.h"
#include "relay/OrderEvent.h"

namespace gustel {

namespace {

CycleWake::Ms now() {
    using namespace std::chrono;
    // Steady-clock milliseconds since its epoch, so lastNotice can turn a stored value back into a
    // steady_clock time point.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

QtCycleWake::QtCycleWake(std::function<void()> runCycle, std::function<void()> changed, QObject* parent,
                         std::function<void()> noticed)
    : QObject(parent),
      runCycle_(std::move(runCycle)),
      changed_(std::move(changed)),
      noticed_(std::move(noticed)),
      timer_(new QTimer(this)) {
    timer_->setObjectName("CycleWakeTimer");
    // Single-shot: each arm sets one wake-up, and arm is called again after every cycle and every
    // notice.
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, [this] {
        if (runCycle_) runCycle_();
    });
}

QtCycleWake::~QtCycleWake() {
    // No signal of the listener reaches this object once it is gone.
    listener_.reset();
    timer_->stop();
}

void QtCycleWake::start(db::Connection& tablet, db::EventListenerTiming timing) {
    tablet_ = &tablet;
    timing_ = timing;
    // Without a connection begin waits; cycleEnded calls it once the tablet is connected.
    if (tablet.connected()) begin();
}

void QtCycleWake::begin() {
    begun_ = true;
    db::Connection& tablet = *tablet_;
    const OrderEventTrigger trigger = ensureOrderEventTrigger(tablet);
    if (trigger.state == OrderEventTrigger::State::Failed) {
        // No listener is made, so listening() stays false and received is never called; only the
        // timer runs the cycle.
        triggerFailed_ = true;
        logLine(std::string("Sem eventos do banco do tablet: o gatilho ") + sql::kOrderEventTrigger +
                " nao pode ser criado (" + trigger.error + "); ciclo a cada 5 s");
        if (changed_) changed_();
        return;
    }
    if (trigger.state == OrderEventTrigger::State::Created)
        logLine(std::string("Gatilho ") + sql::kOrderEventTrigger + " criado no banco do tablet");
    listener_ = std::make_unique<db::EventListener>(
        tablet.databaseText(), db::kUser, db::kPassword, sql::kOrderEvent,
        [this](db::EventListener::Signal signal, const std::string& detail) {
            const CycleWake::Ms at = now();
            // lastNotice_ is written in the listener's callback itself, ahead of the queued
            // received, so lastNotice and again see the post's time without waiting for the event
            // loop.
            if (signal == db::EventListener::Signal::Posted) lastNotice_ = at;
            // QueuedConnection posts the call to this object's thread; signal, detail and at are
            // captured by value.
            QMetaObject::invokeMethod(
                this, [this, signal, detail, at] { received(signal, detail, at); }, Qt::QueuedConnection);
        },
        timing_);
    listener_->start();
}

void QtCycleWake::enable() {
    enabled_ = true;
    arm();
}

void QtCycleWake::cycleStarted() {
    timer_->stop();
    wake_.cycleStarted(now());
}

void QtCycleWake::cycleEnded(int consecutiveFailures) {
    wake_.cycleEnded(now(), consecutiveFailures);
    // begin runs at most once, since begun_ is set at its start, even when the trigger fails.
    if (tablet_ && !begun_ && tablet_->connected()) begin();
    arm();
}

std::optional<std::chrono::steady_clock::time_point> QtCycleWake::lastNotice() const {
    const CycleWake::Ms at = lastNotice_;
    // A negative value means no event has been posted yet.
    if (at < 0) return std::nullopt;
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(at));
}

void QtCycleWake::again() {
    const CycleWake::Ms notice = lastNotice_;
    // Without any posted event the current time is passed instead.
    wake_.leftForLater(notice >= 0 ? notice : now());
    arm();
}

std::string QtCycleWake::warning() const { return triggerFailed_ || lost_ ? kNoEventsWarning : ""; }
bool QtCycleWake::listening() const { return listener_ && listener_->listening(); }
int64_t QtCycleWake::attachmentId() const { return listener_ ? listener_->attachmentId() : 0; }

void QtCycleWake::received(db::EventListener::Signal signal, const std::string& detail, CycleWake::Ms at) {
    using Signal = db::EventListener::Signal;
    switch (signal) {
        case Signal::Posted:
            if (!enabled_) return;  // the first cycle after the start delay finds the rows
            // noticed is called only when no cycle is running, but the notice is recorded either
            // way.
            if (noticed_ && !wake_.running()) noticed_();
            wake_.notified(at);
            arm();
            return;
        case Signal::Listening:
            if (lost_) {
                lost_ = false;
                logLine("Eventos do banco do tablet de volta: o ciclo volta a ser acordado pelos pedidos");
                if (changed_) changed_();
                // What was written while nobody listened goes out now.
                if (enabled_) {
                    wake_.notified(at);
                    arm();
                }
            } else if (!heard_) {
                logLine(std::string("Ciclo acordado pelos pedidos (evento ") + sql::kOrderEvent +
                        " do banco do tablet)");
            }
            heard_ = true;
            return;
        case Signal::Lost:
            // Repeated Lost signals are logged once, until a Listening clears lost_.
            if (lost_) return;
            lost_ = true;
            logLine("Sem eventos do banco do tablet (" + detail + "); ciclo a cada 5 s at\xE9 que voltem");
            if (changed_) changed_();
            return;
    }
}

void QtCycleWake::arm() {
    // Nothing is armed while disabled or while a cycle runs; cycleEnded arms again.
    if (!enabled_ || wake_.running()) return;
    const auto at = wake_.eventStart();
    if (!at) {
        timer_->stop();
        return;
    }
    // The delay is clamped at zero: eventStart 1200 at now 1000 arms 200 ms, and a time already
    // past fires at once.
    timer_->start(static_cast<int>(std::max<CycleWake::Ms>(0, *at - now())));
}

}  // namespace gustel
