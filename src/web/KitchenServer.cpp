#include "web/KitchenServer.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <exception>
#include <map>
#include <mutex>
#include <vector>

#include "data/Credentials.h"
#include "data/Firebird.h"
#include "data/KitchenScreenStore.h"
#include "platform/Log.h"
#include "platform/QtCodec.h"
#include "web/GuardedServer.h"
#include "web/HttpEndpoint.h"
#include "web/ScreenJson.h"
#include "web/ScreenSockets.h"
#include "web/ScreenTickets.h"
#include "web/ScreenWarning.h"

namespace gustel::web {

namespace {

using Clock = std::chrono::steady_clock;

// Open tickets older than this are no longer shown, nor more than this many;
// the bumped tickets read (the 10 newest of each slot are listed, the last
// hour's give the times from ticket to "Pronto").
constexpr sql::ScreenListLimits kLists{12, 300, 100};
// A beat to every screen this often: a screen that hears none for a few
// seconds says it lost the program.
constexpr int kBeatMs = 2000;
// A port that cannot be listened on (taken by another program) is tried
// again this often.
constexpr int kListenRetryMs = 30000;
// The longest a recorded ticket waits for its cycle's end before the screens
// read it.
constexpr int kCycleWaitMs = 300;

constexpr char kHtml[] = "text/html; charset=utf-8";
constexpr char kScript[] = "text/javascript; charset=utf-8";
constexpr char kStyle[] = "text/css; charset=utf-8";

// A route answered with a page, script or style compiled in.
Route page(const char* path, const char* name, const char* type) {
    return {Method::Get, path, [name, type](const QHttpServerRequest&) { return resource(name, type); }};
}

}  // namespace

// What the server and the relay's side share.
struct Shared {
    mutable std::mutex mutex;
    std::condition_variable applied;
    long applyRequested = 0, applyDone = 0;
    ScreenSettings settings;
    quint16 port = 0;
    std::string error;
    StatusSnapshot snapshot;
    Metrics metrics;
    Clock::time_point cycleStart{};
    Clock::time_point lastScreen = Clock::now();
    int screens = 0;
};

// The server on its thread: listening as the settings say, the tablet
// database's lists kept for the screens, the routes and the kitchen's
// actions. The connections' limits are GuardedServer's, the HTTP answers
// Endpoint's, the screens' sockets ScreenSockets', the JSON ScreenJson's.
class WebWorker : public QObject {
public:
    WebWorker(std::shared_ptr<Shared> shared, std::string tabletText)
        : shared_(std::move(shared)), tabletText_(std::move(tabletText)) {}
    ~WebWorker() override { stop(); }

    void started() {
        screens_ = new ScreenSockets(this, [this](int screens) { screensChanged(screens); });
        beat_ = new QTimer(this);
        beat_->setInterval(kBeatMs);
        connect(beat_, &QTimer::timeout, this, [this] { screens_->beat(); });
        beat_->start();
        retry_ = new QTimer(this);
        retry_->setSingleShot(true);
        retry_->setInterval(kListenRetryMs);
        connect(retry_, &QTimer::timeout, this, [this] {
            if (!tcp_ && settings_.port != 0) listenNow();
        });
        cycleWait_ = new QTimer(this);
        cycleWait_->setSingleShot(true);
        cycleWait_->setInterval(kCycleWaitMs);
        connect(cycleWait_, &QTimer::timeout, this, [this] { pushState(); });
    }

    void apply(const ScreenSettings& s, long request) {
        bool restart = !http_ || s.port != settings_.port || s.address != settings_.address;
        settings_ = s;
        if (restart) {
            stop();
            retry_->stop();
            lastError_.clear();
            if (s.port != 0) listenNow();
        }
        {
            std::lock_guard lock(shared_->mutex);
            shared_->port = tcp_ ? tcp_->serverPort() : 0;
            shared_->error = tcp_ || s.port == 0 ? std::string() : lastError_;
            shared_->applyDone = request;
        }
        shared_->applied.notify_all();
        dirty_ = true;
        pushState();
    }

    // Listens as the settings say; a failure is said on the status line and
    // in the log, and tried again every kListenRetryMs until it listens or
    // the settings change.
    void listenNow() {
        const std::string error = listen(settings_);
        {
            std::lock_guard lock(shared_->mutex);
            shared_->port = tcp_ ? tcp_->serverPort() : 0;
            shared_->error = error;
        }
        if (!error.empty()) {
            if (error != lastError_) logLine("Tela da cozinha: " + error + " (nova tentativa a cada 30 s)");
            lastError_ = error;
            retry_->start();
            return;
        }
        lastError_.clear();
        std::string urls;
        for (const std::string& u : screenAddresses(settings_.address, tcp_->serverPort()))
            urls += (urls.empty() ? "" : ", ") + u;
        logLine("Tela da cozinha em " + urls);
        dirty_ = true;
        pushState();
    }

    // A ticket recorded in the middle of a cycle: the screens read it when
    // the cycle ends, so that their reading does not slow the cycle's own
    // statements down, or after kCycleWaitMs when the cycle takes longer.
    void ticketsRecorded() {
        dirty_ = true;
        if (!screens_->empty() && !cycleWait_->isActive()) cycleWait_->start();
    }

    void cycleEnded() {
        dirty_ = true;
        cycleWait_->stop();
        if (!screens_->empty()) scheduleRefresh();
    }

private:
    std::string listen(const ScreenSettings& s) {
        QHostAddress address = QHostAddress::Any;
        if (!s.address.empty() && !address.setAddress(toQString(s.address)))
            return "Endere\xE7o " + s.address +
                   " inv\xE1lido: corrija em Op\xE7\xF5"
                   "es";
        tcp_ = new GuardedServer(this);
        if (!tcp_->listen(address, static_cast<quint16>(s.port))) {
            std::string e = listenError(tcp_->serverError(), s, fromQString(tcp_->errorString()));
            delete tcp_.data();
            tcp_ = nullptr;
            return e;
        }
        http_ = new Endpoint;
        http_->setParent(this);
        http_->handler = [this](const QHttpServerRequest& r) { return dispatch(routes_, r); };
        http_->bind(tcp_);
        connect(http_, &QAbstractHttpServer::newWebSocketConnection, this, [this] { acceptWebSockets(); });
        return {};
    }

    void stop() {
        // The WebSockets go before the listening socket, whose children their
        // connections are.
        if (screens_) screens_->closeAll();
        delete http_;
        http_ = nullptr;
        delete tcp_.data();
        tcp_ = nullptr;
    }

    // ---- the tablet database ------------------------------------------------

    db::Connection& tablet() {
        if (!db_) db_ = std::make_unique<db::Connection>(tabletText_, db::kUser, db::kPassword);
        return *db_;
    }

    // Reads the open and bumped tickets; false (and dbError_) when the
    // database cannot be read.
    bool read() {
        try {
            db::Connection& c = tablet();
            if (!c.connected()) c.connect();
            if (!sql::screenTicketsKept(c)) {
                open_.clear();
                bumped_.clear();
                dbError_.clear();
                dirty_ = false;
                return true;
            }
            if (!screenTableReady_) {
                sql::ensureScreenTable(c);
                screenTableReady_ = true;
            }
            // A ticket's items, which never change, are read once.
            const sql::ScreenLists lists =
                sql::readScreenLists(c, kLists, [this](int32_t id) { return !items_.contains(id); });
            std::map<int32_t, std::vector<ScreenItem>> items;
            auto cards = [&](const std::vector<sql::ScreenTicket>& tickets) {
                std::vector<ScreenCard> out;
                for (const sql::ScreenTicket& t : tickets) {
                    ScreenCard card = screenCard(t);
                    if (auto known = items_.find(card.id); known != items_.end()) card.items = known->second;
                    items[card.id] = card.items;
                    out.push_back(std::move(card));
                }
                return out;
            };
            open_ = cards(lists.open);
            bumped_ = cards(lists.bumped);
            items_ = std::move(items);
            dbError_.clear();
            dirty_ = false;
            return true;
        } catch (const std::exception& e) {
            screenTableReady_ = false;
            if (dbError_ != e.what()) logLine(std::string("Tela da cozinha: banco do tablet: ") + e.what());
            dbError_ = e.what();
            return false;
        }
    }

    // ---- the screens --------------------------------------------------------

    QJsonObject state(int slot) const {
        ScreenView view;
        view.yellowMinutes = settings_.yellowMinutes;
        view.redMinutes = settings_.redMinutes;
        view.pinSet = !settings_.pin.empty();
        view.computer = QSysInfo::machineHostName();
        view.tabletError = dbError_;
        {
            std::lock_guard lock(shared_->mutex);
            view.establishment = shared_->snapshot.establishment;
            view.role = shared_->snapshot.role;
            view.roleText = shared_->snapshot.roleText;
        }
        return screenState(view, open_, bumped_, slot, std::time(nullptr));
    }

    void scheduleRefresh() {
        if (refreshScheduled_) return;
        refreshScheduled_ = true;
        QTimer::singleShot(0, this, [this] {
            refreshScheduled_ = false;
            pushState();
        });
    }

    // Reads the tickets and sends every screen whose state changed.
    void pushState() {
        if (screens_->empty()) return;
        if (dirty_) read();
        screens_->send([this](int slot) { return state(slot); });
    }

    void screensChanged(int screens) {
        std::lock_guard lock(shared_->mutex);
        shared_->screens = screens;
        if (screens > 0) shared_->lastScreen = Clock::now();
    }

    void acceptWebSockets() {
        while (http_ && http_->hasPendingWebSocketConnections()) {
            std::unique_ptr<QWebSocket> ws = http_->nextPendingWebSocketConnection();
            if (!ws) break;
            screens_->take(std::move(ws));
        }
        pushState();
    }

    // ---- requests ------------------------------------------------------------

    // Every path the server answers, each with its one method.
    const std::vector<Route> routes_ = {
        {Method::Get, "/", [](const QHttpServerRequest&) { return redirect("/cozinha"); }},
        page("/cozinha", "cozinha.html", kHtml),
        page("/cozinha/", "cozinha.html", kHtml),
        page("/cozinha/cozinha.js", "cozinha.js", kScript),
        page("/cozinha/cozinha.css", "cozinha.css", kStyle),
        {Method::Get, "/cozinha/estado",
         [this](const QHttpServerRequest& r) {
             read();
             return jsonBody(withTime(state(slotOf(r.query())), QDateTime::currentMSecsSinceEpoch()));
         }},
        {Method::Post, "/cozinha/pronto", [this](const QHttpServerRequest& r) { return action(r, true); }},
        {Method::Post, "/cozinha/voltar", [this](const QHttpServerRequest& r) { return action(r, false); }},
        {Method::Get, "/status",
         [this](const QHttpServerRequest&) {
             std::lock_guard lock(shared_->mutex);
             return jsonBody(statusJson(shared_->snapshot));
         }},
        page("/status.html", "status.html", kHtml),
        page("/status.js", "status.js", kScript),
        page("/status.css", "status.css", kStyle),
        {Method::Get, "/metrics",
         [this](const QHttpServerRequest&) {
             Reply m;
             m.type = "text/plain; version=0.0.4; charset=utf-8";
             m.body = QByteArray::fromStdString(shared_->metrics.text());
             return m;
         }},
        {Method::Get, kScreenSocketPath,
         [](const QHttpServerRequest&) { return message(426, "use WebSocket"); }},
    };

    // "Pronto" (bump) and "Voltar" (recall): the PIN in X-Pin, the ticket
    // in the body as {"id": N}.
    Reply action(const QHttpServerRequest& r, bool bump) {
        if (settings_.pin.empty()) return message(403, "PIN da cozinha n\xC3\xA3o configurado");
        if (!pinMatches(settings_.pin, r.value("X-Pin").toStdString())) return message(403, "PIN incorreto");
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(r.body(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return message(400, "pedido malformado");
        const QJsonValue idValue = doc.object().value(QStringLiteral("id"));
        const double idNumber = idValue.toDouble(-1);
        if (!idValue.isDouble() || idNumber < 1 || idNumber > 2147483647 ||
            idNumber != static_cast<int32_t>(idNumber))
            return message(400, "ticket inv\xC3\xA1lido");
        const auto id = static_cast<int32_t>(idNumber);
        try {
            db::Connection& c = tablet();
            if (!c.connected()) c.connect();
            if (!screenTableReady_) read();
            if (!sql::setScreenTicketBumped(c, id, bump)) return message(404, "ticket n\xC3\xA3o encontrado");
        } catch (const std::exception& e) {
            screenTableReady_ = false;
            logLine(std::string("Tela da cozinha: ") + e.what());
            return message(503, "banco do tablet indispon\xC3\xADvel");
        }
        logLine("Tela da cozinha: ticket " + std::to_string(id) + (bump ? " pronto" : " de volta"));
        if (bump) {
            auto card =
                std::find_if(open_.begin(), open_.end(), [id](const ScreenCard& c) { return c.id == id; });
            if (card != open_.end())
                shared_->metrics.ticketReady(
                    card->slot, std::max<double>(
                                    0, static_cast<double>(std::time(nullptr) - localSeconds(card->moment))));
        }
        dirty_ = true;
        pushState();
        return jsonReply(200, okJson());
    }

    std::shared_ptr<Shared> shared_;
    std::string tabletText_;
    ScreenSettings settings_;
    QPointer<GuardedServer> tcp_;  // deleted with http_ once bound to it
    Endpoint* http_ = nullptr;
    ScreenSockets* screens_ = nullptr;
    QTimer* beat_ = nullptr;
    QTimer* retry_ = nullptr;
    std::string lastError_;  // why it last failed to listen, as logged
    QTimer* cycleWait_ = nullptr;
    std::unique_ptr<db::Connection> db_;
    bool screenTableReady_ = false;
    bool dirty_ = true;
    bool refreshScheduled_ = false;
    std::vector<ScreenCard> open_, bumped_;
    std::map<int32_t, std::vector<ScreenItem>> items_;  // of the tickets listed
    std::string dbError_;
};

KitchenServer::KitchenServer(std::string tabletDatabaseText)
    : shared_(std::make_shared<Shared>()),
      thread_(new QThread),
      worker_(new WebWorker(shared_, std::move(tabletDatabaseText))) {
    thread_->setObjectName(QStringLiteral("web"));
    worker_->moveToThread(thread_);
    QObject::connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
    // Below the relay: the screens take what the relay leaves of the
    // processor.
    thread_->start(QThread::IdlePriority);
    QMetaObject::invokeMethod(
        worker_, [w = worker_] { w->started(); }, Qt::QueuedConnection);
}

KitchenServer::~KitchenServer() {
    thread_->quit();
    thread_->wait();
    delete thread_;
}

void KitchenServer::apply(const ScreenSettings& settings) {
    long request;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->settings = settings;
        request = ++shared_->applyRequested;
    }
    QMetaObject::invokeMethod(
        worker_, [w = worker_, settings, request] { w->apply(settings, request); }, Qt::QueuedConnection);
    std::unique_lock lock(shared_->mutex);
    shared_->applied.wait_for(lock, std::chrono::seconds(5), [&] { return shared_->applyDone >= request; });
}

quint16 KitchenServer::port() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->port;
}

std::string KitchenServer::error() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->error;
}

void KitchenServer::cycleStarting() {
    std::lock_guard lock(shared_->mutex);
    shared_->cycleStart = Clock::now();
}

void KitchenServer::ticketsRecorded() {
    Clock::time_point start;
    {
        std::lock_guard lock(shared_->mutex);
        start = shared_->cycleStart;
    }
    if (start != Clock::time_point{})
        shared_->metrics.orderToTicket(std::chrono::duration<double>(Clock::now() - start).count());
    QMetaObject::invokeMethod(
        worker_, [w = worker_] { w->ticketsRecorded(); }, Qt::QueuedConnection);
}

void KitchenServer::cycleEnded(bool failed, int items, int tickets, const StatusSnapshot& snapshot) {
    shared_->metrics.cycleEnded(failed, items, tickets, snapshot);
    {
        std::lock_guard lock(shared_->mutex);
        shared_->snapshot = snapshot;
    }
    QMetaObject::invokeMethod(
        worker_, [w = worker_] { w->cycleEnded(); }, Qt::QueuedConnection);
}

void KitchenServer::setSnapshot(const StatusSnapshot& snapshot) {
    std::lock_guard lock(shared_->mutex);
    shared_->snapshot = snapshot;
}

std::chrono::seconds KitchenServer::withoutScreen() const {
    std::lock_guard lock(shared_->mutex);
    if (shared_->screens > 0) return std::chrono::seconds(0);
    return std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - shared_->lastScreen);
}

}  // namespace gustel::web
