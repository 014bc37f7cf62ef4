#pragma once
// The program's web server: the kitchen screen (/cozinha, pushed to the
// browsers through a WebSocket at /cozinha/ws), the relay's health (/status,
// /status.html, /metrics). A guest of the relay: it runs on a thread of its
// own with its own attachment to the tablet database, so no request, slow
// client or flood of connections holds a relay cycle up; the relay's side
// only posts to it (a ticket recorded, a cycle ended with a snapshot of the
// state). Nothing it receives becomes statement text or markup.
#include <QtGlobal>
#include <chrono>
#include <memory>
#include <string>

#include "settings/ProgramSettings.h"
#include "web/StatusReport.h"

class QThread;

namespace gustel::web {

class WebWorker;
struct Shared;

class KitchenServer {
public:
    // tabletDatabaseText: the tablet database the server reads the tickets
    // from and writes the bumps to (its own attachment).
    explicit KitchenServer(std::string tabletDatabaseText);
    ~KitchenServer();
    KitchenServer(const KitchenServer&) = delete;
    KitchenServer& operator=(const KitchenServer&) = delete;

    // Listens as the settings say (port 0: not at all), restarting when the
    // port or address changed; PIN and age limits take effect at once.
    // Waits at most a few seconds for the outcome. A port that cannot be
    // listened on (taken by another program) is tried again every 30 s.
    void apply(const ScreenSettings& settings);
    // The port listened on (0 for none) and why listening failed, in the
    // status line's words ("" while it listens).
    quint16 port() const;
    std::string error() const;

    // From the relay's thread; return at once.
    void cycleStarting();
    void ticketsRecorded();
    void cycleEnded(bool failed, int items, int tickets, const StatusSnapshot& snapshot);
    // The state before the first cycle ends.
    void setSnapshot(const StatusSnapshot& snapshot);

    // How long no kitchen screen has been connected (0 while one is;
    // counted from the start when none has been yet).
    std::chrono::seconds withoutScreen() const;

private:
    std::shared_ptr<Shared> shared_;
    QThread* thread_;
    WebWorker* worker_;
};

}  // namespace gustel::web
