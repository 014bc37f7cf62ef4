#pragma once
// The relay cycle woken by the tablet database: the order event, heard by a
// db::EventListener on an attachment of its own, is gathered by CycleWake and
// starts the main window's cycle handler through a single-shot timer. The
// listener's thread only posts to the user-interface thread, where the
// cycles run as before. The window's 5 s timer goes on as the poll: a lost
// notification costs no more than its pause.
#include <QObject>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "data/Events.h"
#include "relay/CycleWake.h"

class QTimer;

namespace gustel {

namespace db {
class Connection;
}

// The status line's word while the relay goes by its timer alone.
inline constexpr const char* kNoEventsWarning = "Aviso: sem eventos do banco do tablet; ciclo a cada 5 s";

class QtCycleWake : public QObject {
    Q_OBJECT

public:
    // runCycle: the window's cycle handler. changed: warning() changed.
    // noticed: a notification came (the user-interface thread; may be empty).
    QtCycleWake(std::function<void()> runCycle, std::function<void()> changed, QObject* parent = nullptr,
                std::function<void()> noticed = {});
    ~QtCycleWake() override;

    // Creates the order event's trigger in the tablet database when it is
    // missing, and listens for the event on the same database. When the
    // trigger cannot be created there is nothing to listen for: the log and
    // warning() say so. A tablet connection not open yet is not opened here:
    // this happens at the end of the first cycle that opened it.
    void start(db::Connection& tablet, db::EventListenerTiming timing = {});
    // The start delay is over: notifications start cycles from now on.
    void enable();
    // The window's cycle handler begins and ends a cycle (whoever started
    // it); failures as the window counts them for its pause.
    void cycleStarted();
    void cycleEnded(int consecutiveFailures);

    // When the last notification came, as the listener's thread heard it
    // (while a cycle runs too); none yet. Any thread.
    std::optional<std::chrono::steady_clock::time_point> lastNotice() const;
    // The cycle that ended left batches for the next one: one more cycle,
    // by the rules of a notification received now.
    void again();

    // "" while notifications come; kNoEventsWarning otherwise.
    std::string warning() const;
    bool listening() const;
    // The listener's attachment on the server, 0 while it has none.
    int64_t attachmentId() const;
    // The single-shot timer of the next woken cycle.
    QTimer* timer() const { return timer_; }

private:
    void begin();
    void received(db::EventListener::Signal signal, const std::string& detail, CycleWake::Ms at);
    void arm();

    std::function<void()> runCycle_;
    std::function<void()> changed_;
    std::function<void()> noticed_;
    QTimer* timer_;
    CycleWake wake_;
    db::Connection* tablet_ = nullptr;
    db::EventListenerTiming timing_;
    bool begun_ = false;
    bool enabled_ = false;
    bool triggerFailed_ = false;
    bool lost_ = false;
    bool heard_ = false;
    std::atomic<CycleWake::Ms> lastNotice_{-1};  // the listener has been listening once
    std::unique_ptr<db::EventListener> listener_;
};

}  // namespace gustel
