/*
 * Runs this relay's lease checks on a single-shot timer it owns. start makes the first check when
 * the tablet database is open, and each check then re-arms the timer with the delay the lease
 * gives. A check that throws keeps the current role. Only a change of role calls changed, and a
 * move from standby to active also calls tookOver. release stops the timer before giving up the
 * lease.
 */
#include "host/QtRelayLease.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QTimer>
#include <exception>

#include "data/Firebird.h"
#include "platform/QtCodec.h"

namespace gustel {

QtRelayLease::QtRelayLease(db::Connection& tablet, bool enabled, std::function<void()> tookOver,
                           std::function<void()> changed, QObject* parent)
    : QObject(parent),
      tablet_(tablet),
      lease_(fromQString(QSysInfo::machineHostName()), QCoreApplication::applicationPid(),
             enabled),
      tookOver_(std::move(tookOver)),
      changed_(std::move(changed)) {
    timer_ = new QTimer(this);
    timer_->setObjectName("LeaseTimer");
    // Single-shot, so each check sets its own next delay from nextCheckMs() instead of repeating
    // the first interval.
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &QtRelayLease::check);
}

QtRelayLease::~QtRelayLease() { timer_->stop(); }

void QtRelayLease::start(bool tabletOpen) {
    // When disabled, the timer never starts, so no check ever runs.
    if (!lease_.enabled()) return;
    if (tabletOpen) try {
            lease_.check(tablet_);
        } catch (const std::exception&) {
            // The first cycle reaches the lease, or reports the database.
        }
    if (changed_) changed_();
    timer_->start(lease_.nextCheckMs());
}

void QtRelayLease::release() {
    timer_->stop();
    lease_.release(tablet_);
}

void QtRelayLease::fence(db::Transaction* within) { lease_.fence(tablet_, within); }

void QtRelayLease::check() {
    const RelayRole before = lease_.role();
    try {
        lease_.check(tablet_);
    } catch (const std::exception&) {
        // The tablet database away: the cycles report it; the role stays
        // until the lease can be reached again.
    }
    // The timer is re-armed even when the check threw, so the lease is tried again after the next
    // delay.
    timer_->start(lease_.nextCheckMs());
    if (lease_.role() == before) return;
    if (changed_) changed_();
    // Only a move from standby to active is a take-over; any other change of role calls changed
    // alone.
    if (lease_.role() == RelayRole::Active && before == RelayRole::Standby && tookOver_) tookOver_();
}

}  // namespace gustel
