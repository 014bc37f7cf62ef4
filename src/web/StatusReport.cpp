/*
 * Turns the window's StatusSnapshot into the /status JSON and keeps the Prometheus metrics fed by
 * the same snapshots. Metrics registers every family once in its constructor into one registry.
 * cycleEnded, orderToTicket and ticketReady update the series, and text serializes the whole
 * registry. One mutex guards every method, so updates and a /metrics read from different threads
 * do not interleave.
 */
#include "web/StatusReport.h"

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <sstream>

#include "platform/QtCodec.h"

namespace gustel::web {

namespace {

// Empty strings become JSON null, so the page can tell "no value" apart from a text.
QJsonValue textOrNull(const std::string& s) { return s.empty() ? QJsonValue() : QJsonValue(toQString(s)); }

QString hhmmss(const std::tm& t) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return QString::fromLatin1(b);
}

}  // namespace

QByteArray statusJson(const StatusSnapshot& s) {
    QJsonObject o;
    o[QStringLiteral("relay")] = s.paused ? QStringLiteral("pausado") : QStringLiteral("rodando");
    o[QStringLiteral("erro")] = textOrNull(s.error);
    o[QStringLiteral("papel")] = toQString(s.role);
    o[QStringLiteral("papel_texto")] = textOrNull(s.roleText);
    o[QStringLiteral("proximo_ciclo_s")] = s.nextCycleSeconds;
    // ultimo_ciclo stays null until a cycle has run to its end, rather than showing zeros and an
    // empty time.
    if (s.cycleDone) {
        QJsonObject c;
        c[QStringLiteral("hora")] = hhmmss(s.lastCycle.end);
        c[QStringLiteral("itens")] = s.lastCycle.items;
        c[QStringLiteral("tickets")] = s.lastCycle.tickets;
        c[QStringLiteral("contas")] = s.lastCycle.bills;
        c[QStringLiteral("ms")] = static_cast<qint64>(s.lastCycle.ms);
        o[QStringLiteral("ultimo_ciclo")] = c;
    } else {
        o[QStringLiteral("ultimo_ciclo")] = QJsonValue();
    }
    // The sizes are cast to qint64 because QJsonValue has no size_t constructor.
    o[QStringLiteral("tickets_aguardando")] = static_cast<qint64>(s.ticketsWaiting);
    o[QStringLiteral("tickets_falhos")] = static_cast<qint64>(s.ticketsFailed);
    o[QStringLiteral("linhas_separadas")] = static_cast<qint64>(s.rowsSetAside);
    o[QStringLiteral("banco_principal")] = toQString(s.mainDatabase);
    o[QStringLiteral("banco_tablet")] = toQString(s.tabletDatabase);
    QJsonArray destinations;
    for (const auto& d : s.destinations) {
        QJsonObject j;
        j[QStringLiteral("nome")] = toQString(d.name);
        j[QStringLiteral("estado")] = d.ok ? QStringLiteral("ok") : QStringLiteral("falha");
        j[QStringLiteral("erro")] = textOrNull(d.error);
        destinations.append(j);
    }
    o[QStringLiteral("destinos")] = destinations;
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

Metrics::Metrics() : registry_(std::make_shared<prometheus::Registry>()) {
    using namespace prometheus;
    // Each helper registers a family with one unlabelled series and keeps a pointer to it; the
    // registry owns the series, so the pointers live as long as registry_.
    auto counter = [&](const char* name, const char* help) {
        return &BuildCounter().Name(name).Help(help).Register(*registry_).Add({});
    };
    auto gauge = [&](const char* name, const char* help) {
        return &BuildGauge().Name(name).Help(help).Register(*registry_).Add({});
    };
    cycles_ = counter("gustel_cycles_total", "Relay cycles run");
    cycleErrors_ = counter("gustel_cycle_errors_total", "Relay cycles ended by an error");
    items_ = counter("gustel_items_relayed_total", "Tablet rows copied into the main database");
    tickets_ = counter("gustel_tickets_sent_total", "Kitchen tickets sent");
    waiting_ = gauge("gustel_tickets_waiting", "Kitchen tickets waiting to be sent again");
    failed_ = gauge("gustel_tickets_failed", "Kitchen tickets that waited too long");
    setAside_ = gauge("gustel_rows_set_aside", "Tablet rows set aside");
    // Only the families are registered for the per-destination gauge and the per-slot histogram;
    // their labelled series are added as destinations and slots appear.
    destinationUp_ = &BuildGauge()
                          .Name("gustel_destination_up")
                          .Help("1 while the kitchen destination's last sending went out, 0 after a failure")
                          .Register(*registry_);
    orderToTicket_ =
        &BuildHistogram()
             .Name("gustel_order_to_ticket_seconds")
             .Help("From the start of the cycle that read an order to its kitchen ticket's record")
             .Register(*registry_)
             .Add({}, Histogram::BucketBoundaries{0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30});
    ticketToReady_ = &BuildHistogram()
                          .Name("gustel_ticket_to_ready_seconds")
                          .Help("From a kitchen ticket's record to its \"Pronto\" on the kitchen screen")
                          .Register(*registry_);
}

Metrics::~Metrics() = default;

void Metrics::cycleEnded(bool failed, int items, int tickets, const StatusSnapshot& s) {
    std::lock_guard lock(mutex_);
    cycles_->Increment();
    if (failed) cycleErrors_->Increment();
    if (items > 0) items_->Increment(items);
    if (tickets > 0) tickets_->Increment(tickets);
    waiting_->Set(static_cast<double>(s.ticketsWaiting));
    failed_->Set(static_cast<double>(s.ticketsFailed));
    setAside_->Set(static_cast<double>(s.rowsSetAside));
    // One series per destination in use; those no longer in use go.
    std::vector<std::pair<std::string, prometheus::Gauge*>> kept;
    for (const auto& d : s.destinations) {
        const std::string label = toQString(d.name).toStdString();  // UTF-8
        prometheus::Gauge* g = nullptr;
        for (auto& [n, gauge] : destinations_)
            if (n == label) g = gauge;
        if (!g) g = &destinationUp_->Add({{"destino", label}});
        g->Set(d.ok ? 1 : 0);
        if (std::none_of(kept.begin(), kept.end(), [&](const auto& k) { return k.first == label; }))
            kept.emplace_back(label, g);
    }
    for (auto& [n, gauge] : destinations_)
        if (std::none_of(kept.begin(), kept.end(), [&](const auto& k) { return k.first == n; }))
            destinationUp_->Remove(gauge);
    destinations_ = std::move(kept);
}

void Metrics::orderToTicket(double seconds) {
    std::lock_guard lock(mutex_);
    orderToTicket_->Observe(seconds);
}

void Metrics::ticketReady(int slot, double seconds) {
    // Boundaries in seconds, from one minute to two hours.
    static const prometheus::Histogram::BucketBoundaries minutes{60,   120,  300,  600,  900,
                                                                 1200, 1800, 2700, 3600, 7200};
    std::lock_guard lock(mutex_);
    // Add with an existing slot label returns that slot's series, so each slot has one histogram,
    // created by its first ready ticket.
    ticketToReady_->Add({{"imp", std::to_string(slot)}}, minutes).Observe(seconds);
}

std::string Metrics::text() const {
    std::lock_guard lock(mutex_);
    std::ostringstream out;
    // Collect reads every family under the lock, so a scrape sees one cycle's values together.
    prometheus::TextSerializer().Serialize(out, registry_->Collect());
    return out.str();
}

}  // namespace gustel::web
