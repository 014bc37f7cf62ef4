#pragma once
// What the relay is doing, as /status, /status.html and /metrics tell it: a
// snapshot of the relay's state that the main window hands over after each
// cycle (the web server never asks the relay itself), and the counters
// summed from those snapshots.
#include <QByteArray>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "relay/Relay.h"

namespace prometheus {
class Registry;
template <typename T>
class Family;
class Counter;
class Gauge;
class Histogram;
}  // namespace prometheus

namespace gustel::web {

struct StatusSnapshot {
    std::string establishment;  // the establishment's name, as obtained at start
    // The relay's role between two computers: "ativo" or "em espera"; its
    // words on the status line ("Em espera (ativo: COMPUTADOR, desde hh:mm)").
    std::string role = "ativo";
    std::string roleText;
    bool paused = false;       // the last cycle ended by an error
    std::string error;         // that error
    int nextCycleSeconds = 0;  // until the next cycle
    bool cycleDone = false;    // a cycle ran to its end
    RelayStatus::Cycle lastCycle;
    size_t ticketsWaiting = 0, ticketsFailed = 0, rowsSetAside = 0;
    std::string mainDatabase;    // "conectado" or the error
    std::string tabletDatabase;  // "conectado" or the error
    struct Destination {
        std::string name;
        bool ok = true;
        std::string error;
    };
    std::vector<Destination> destinations;
};

// /status: the snapshot as JSON (UTF-8); times in the program's local time.
QByteArray statusJson(const StatusSnapshot& s);

// The metrics, registered once (prometheus-cpp's registry), and the text
// exposition format made by its text serializer. Thread-safe.
class Metrics {
public:
    Metrics();
    ~Metrics();

    // A cycle ended (cleanly or not), with what it did.
    void cycleEnded(bool failed, int items, int tickets, const StatusSnapshot& s);
    // A kitchen ticket recorded this long after its order was taken up.
    void orderToTicket(double seconds);
    // A kitchen ticket of that printer slot marked "Pronto" this long after
    // its record.
    void ticketReady(int slot, double seconds);
    std::string text() const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<prometheus::Registry> registry_;
    prometheus::Counter* cycles_;
    prometheus::Counter* cycleErrors_;
    prometheus::Counter* items_;
    prometheus::Counter* tickets_;
    prometheus::Gauge* waiting_;
    prometheus::Gauge* failed_;
    prometheus::Gauge* setAside_;
    prometheus::Family<prometheus::Gauge>* destinationUp_;
    std::vector<std::pair<std::string, prometheus::Gauge*>> destinations_;
    prometheus::Histogram* orderToTicket_;
    prometheus::Family<prometheus::Histogram>* ticketToReady_;
};

}  // namespace gustel::web
