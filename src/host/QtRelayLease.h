#pragma once
// The main window's side of the lease between two relays (relay/Lease.h):
// a timer of its own that renews the lease while this relay is active and
// watches it while on standby, every 5 s (sooner when the active relay's
// lease runs out before). Taking over starts a cycle at once; every change
// of role updates the status line.
#include <QObject>
#include <cstdint>
#include <functional>
#include <string>

#include "relay/Lease.h"

class QTimer;

namespace gustel {

namespace db {
class Connection;
class Transaction;
}  // namespace db

class QtRelayLease : public QObject {
    Q_OBJECT

public:
    // tookOver: this relay became active after a standby. changed: the role
    // changed. Without enabled, the relay is always active and fences
    // nothing.
    QtRelayLease(db::Connection& tablet, bool enabled, std::function<void()> tookOver,
                 std::function<void()> changed, QObject* parent = nullptr);
    ~QtRelayLease() override;

    RelayLease& lease() { return lease_; }
    const RelayLease& lease() const { return lease_; }
    bool standby() const { return lease_.role() == RelayRole::Standby; }
    // The first check (at start: a relay that takes the lease waits for its
    // first cycle as usual), then the timer runs.
    void start(bool tabletOpen);
    // The program ends: the lease is given up at once and the timer stops.
    void release();
    // The fence of the relay's cycles (RelayState::fence).
    void fence(db::Transaction* within);

private:
    void check();

    db::Connection& tablet_;
    RelayLease lease_;
    std::function<void()> tookOver_, changed_;
    QTimer* timer_ = nullptr;
};

}  // namespace gustel
