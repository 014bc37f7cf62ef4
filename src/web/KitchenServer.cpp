#include "web/KitchenServer.h"

#include <QAbstractHttpServer>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "data/Credentials.h"
#include "data/Firebird.h"
#include "data/Statements.h"
#include "platform/Log.h"
#include "platform/QtCodec.h"
#include "web/RequestGuard.h"
#include "web/ScreenTickets.h"
#include "web/ScreenWarning.h"

namespace gustel::web {

namespace {

using Clock = std::chrono::steady_clock;

// Open tickets older than this are no longer shown, nor more than this many.
constexpr int kOpenHours = 12;
constexpr int kOpenLimit = 300;
// The bumped tickets read (the 10 newest of each slot are listed, the last
// hour's give the times from ticket to "Pronto").
constexpr int kBumpedRead = 100;
constexpr int kBumpedShown = 10;
// Connections at once (HTTP and WebSocket together); beyond, closed at once.
constexpr int kMaxConnections = 256;
// A connection that sends nothing for this long is closed (not WebSockets).
constexpr int kIdleMs = 30000;
// A beat to every screen this often: a screen that hears none for a few
// seconds says it lost the program.
constexpr int kBeatMs = 2000;
// A screen that has not answered the beat's ping for this long is gone (a
// pulled cable, a tablet switched off): its socket is dropped.
constexpr auto kScreenSilence = std::chrono::seconds(10);
constexpr qint64 kMaxWebSocketMessage = 4096;
// A port that cannot be listened on (taken by another program) is tried
// again this often.
constexpr int kListenRetryMs = 30000;
// The longest a recorded ticket waits for its cycle's end before the screens
// read it.
constexpr int kCycleWaitMs = 300;

qint64 epochMs(const std::tm& t) { return static_cast<qint64>(localSeconds(t)) * 1000; }

QString hhmm(const std::tm& t) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d:%02d", t.tm_hour, t.tm_min);
    return QString::fromLatin1(b);
}

bool discarded(const sql::ScreenTicket& t) { return t.ticket.state == 'D'; }

QJsonObject cardJson(const ScreenCard& c) {
    QJsonObject o;
    o[QStringLiteral("id")] = c.id;
    o[QStringLiteral("mesa")] = toQString(c.table);
    o[QStringLiteral("garcom")] = toQString(c.waiter);
    o[QStringLiteral("imp")] = c.slot;
    o[QStringLiteral("hora")] = hhmm(c.moment);
    o[QStringLiteral("criado")] = epochMs(c.moment);
    o[QStringLiteral("falha")] = c.notPrinted();
    if (c.bumped) {
        o[QStringLiteral("pronto_em")] = epochMs(c.bumpedAt);
        o[QStringLiteral("pronto_hora")] = hhmm(c.bumpedAt);
    }
    QJsonArray items;
    for (const ScreenItem& i : c.items) {
        QJsonObject j;
        j[QStringLiteral("qtd")] = toQString(i.quantity);
        j[QStringLiteral("cod")] = toQString(i.code);
        j[QStringLiteral("produto")] = toQString(i.product);
        QJsonArray lines;
        for (const auto& line : i.complement) lines.append(toQString(line));
        j[QStringLiteral("compl")] = lines;
        items.append(j);
    }
    o[QStringLiteral("itens")] = items;
    return o;
}

// ?imp=N: one slot (0 to 5); none or anything else: every slot.
int slotOf(const QUrlQuery& query) {
    bool ok = false;
    const int n = query.queryItemValue(QStringLiteral("imp")).toInt(&ok);
    return ok && n >= 0 && n <= 5 ? n : -1;
}

struct Reply {
    int status = 200;
    QByteArray type = "application/json; charset=utf-8";
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
};

Reply jsonReply(int status, const QJsonObject& o) {
    Reply r;
    r.status = status;
    r.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return r;
}

Reply message(int status, const char* text) {
    QJsonObject o;
    o[QStringLiteral("erro")] = QString::fromUtf8(text);
    return jsonReply(status, o);
}

Reply resource(const char* name, const QByteArray& type) {
    QFile f(QStringLiteral(":/web/") + QString::fromLatin1(name));
    Reply r;
    if (!f.open(QIODevice::ReadOnly)) return message(500, "recurso ausente");
    r.type = type;
    r.body = f.readAll();
    return r;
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

// The HTTP server of Qt, with every request handed to the worker.
class Endpoint : public QAbstractHttpServer {
public:
    std::function<Reply(const QHttpServerRequest&)> handler;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        // A WebSocket upgrade: taken (true) with no answer written, Qt's
        // server hands the connection to Qt WebSockets
        // (newWebSocketConnection); refused (false), it answers 404 and
        // closes. Only the screens' path is taken.
        if (request.value("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
            return request.url().path() == QStringLiteral("/cozinha/ws");
        Reply r;
        try {
            r = handler(request);
        } catch (const std::exception& e) {
            r = message(500, "erro interno");
            logLine(std::string("Servidor web: ") + e.what());
        }
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(r.status));
        responder.writeHeader("Content-Type", r.type);
        responder.writeHeader("Content-Length", QByteArray::number(r.body.size()));
        responder.writeHeader("Cache-Control", "no-store");
        responder.writeHeader("X-Content-Type-Options", "nosniff");
        responder.writeHeader("Content-Security-Policy",
                              "default-src 'self'; connect-src 'self' ws: wss:; img-src 'self' data:; "
                              "frame-ancestors 'none'");
        for (const auto& [k, v] : r.headers) responder.writeHeader(k, v);
        responder.writeBody(r.body);
        return true;
    }
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    }
};

// The listening socket: each connection checked by its RequestGuard before
// the HTTP server reads it, closed when idle or beyond the limit.
class GuardedServer : public QTcpServer {
public:
    explicit GuardedServer(QObject* parent) : QTcpServer(parent) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        std::erase_if(open_, [](const QPointer<QTcpSocket>& p) { return p.isNull(); });
        if (open_.size() >= static_cast<size_t>(kMaxConnections)) {
            // At the limit the oldest connection that is not a screen's
            // WebSocket gives way: connections dropped by their clients are
            // often not noticed yet, and a new request must not be refused
            // for them. With only screens open, the new one is refused.
            auto oldest = std::find_if(open_.begin(), open_.end(), [](const QPointer<QTcpSocket>& p) {
                return !p->property("gustelUpgraded").toBool();
            });
            if (oldest == open_.end()) {
                socket->abort();
                socket->deleteLater();
                return;
            }
            QPointer<QTcpSocket> old = *oldest;
            open_.erase(oldest);
            old->abort();
        }
        open_.emplace_back(socket);
        auto guard = std::make_shared<RequestGuard>();
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->setInterval(kIdleMs);
        connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
        idle->start();
        // Connected before the HTTP server's own reader: it sees the bytes
        // first, and a refused request never reaches the server.
        connect(socket, &QTcpSocket::readyRead, socket, [socket, guard, idle] {
            const QByteArray bytes = socket->peek(socket->bytesAvailable());
            const RequestGuard::Verdict v = guard->feed(bytes.constData(), static_cast<size_t>(bytes.size()));
            if (v == RequestGuard::Verdict::Upgraded) {
                socket->setProperty("gustelUpgraded", true);
                idle->stop();
                return;
            }
            if (v == RequestGuard::Verdict::Go) {
                idle->start();
                return;
            }
            socket->readAll();  // nothing of it for the server
            if (socket->property("gustelRefused").toBool()) return;
            // Answered at once; what the client still sends is read and
            // dropped for a second before the connection closes, so that the
            // answer is not lost to a reset.
            socket->setProperty("gustelRefused", true);
            idle->stop();
            const QByteArray status = QByteArray::number(RequestGuard::status(v));
            socket->write("HTTP/1.1 " + status + " " + RequestGuard::reason(v) +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->flush();
            QTimer::singleShot(1000, socket, [socket] { socket->abort(); });
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        addPendingConnection(socket);
    }

private:
    std::vector<QPointer<QTcpSocket>> open_;  // the connections not closed yet
};

class WebWorker : public QObject {
public:
    WebWorker(std::shared_ptr<Shared> shared, std::string tabletText)
        : shared_(std::move(shared)), tabletText_(std::move(tabletText)) {}
    ~WebWorker() override { stop(); }

    void started() {
        beat_ = new QTimer(this);
        beat_->setInterval(kBeatMs);
        connect(beat_, &QTimer::timeout, this, [this] { sendBeat(); });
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
        if (!clients_.empty() && !cycleWait_->isActive()) cycleWait_->start();
    }

    void cycleEnded() {
        dirty_ = true;
        cycleWait_->stop();
        if (!clients_.empty()) scheduleRefresh();
    }

private:
    struct Client {
        QWebSocket* socket;
        int slot;
        QByteArray last;                         // the state it was sent last, without the time
        Clock::time_point heard = Clock::now();  // its last pong
    };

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
        http_->handler = [this](const QHttpServerRequest& r) { return handle(r); };
        http_->bind(tcp_);
        connect(http_, &QAbstractHttpServer::newWebSocketConnection, this, [this] { acceptWebSockets(); });
        return {};
    }

    void stop() {
        // The WebSockets go before the listening socket, whose children their
        // connections are.
        for (Client& c : clients_) {
            c.socket->disconnect(this);
            c.socket->abort();
            delete c.socket;
        }
        clients_.clear();
        screensChanged();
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
            if (!sql::tableExists(c, sql::kTicketsTable)) {
                open_.clear();
                bumped_.clear();
                dbError_.clear();
                dirty_ = false;
                return true;
            }
            if (!screenTableReady_) {
                if (!sql::tableExists(c, sql::kScreenTable))
                    db::exec(c, db::joinLines(sql::screenCreate(), true));
                screenTableReady_ = true;
            }
            // The lists without the texts; a ticket's items, which never
            // change, are read once.
            std::map<int32_t, std::vector<ScreenItem>> items;
            auto cardOf = [&](const sql::ScreenTicket& t) {
                ScreenCard card = screenCard(t);
                auto known = items_.find(card.id);
                if (known != items_.end()) {
                    card.items = known->second;
                } else if (auto stored = sql::readTicket(c, card.id)) {
                    sql::ScreenTicket full = t;
                    full.ticket = std::move(*stored);
                    card.items = screenCard(full).items;
                }
                items[card.id] = card.items;
                return card;
            };
            std::vector<ScreenCard> open, bumped;
            // A ticket discarded in the tickets window leaves the screen.
            for (const auto& t : sql::readOpenScreenTickets(c, kOpenHours, kOpenLimit))
                if (!discarded(t)) open.push_back(cardOf(t));
            for (const auto& t : sql::readBumpedScreenTickets(c, kBumpedRead)) bumped.push_back(cardOf(t));
            open_ = std::move(open);
            bumped_ = std::move(bumped);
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

    QJsonObject state(int slot) const {
        QJsonObject o;
        o[QStringLiteral("tipo")] = QStringLiteral("estado");
        o[QStringLiteral("imp")] = slot;
        o[QStringLiteral("amarelo")] = settings_.yellowMinutes;
        o[QStringLiteral("vermelho")] = settings_.redMinutes;
        o[QStringLiteral("pin")] = !settings_.pin.empty();
        o[QStringLiteral("computador")] = QSysInfo::machineHostName();
        o[QStringLiteral("erro")] = dbError_.empty() ? QJsonValue() : QJsonValue(toQString(dbError_));
        {
            // The relay's role between two computers, as /status gives it.
            std::lock_guard lock(shared_->mutex);
            o[QStringLiteral("casa")] = toQString(shared_->snapshot.establishment);
            o[QStringLiteral("papel")] = toQString(shared_->snapshot.role);
            o[QStringLiteral("papel_texto")] = shared_->snapshot.roleText.empty()
                                                   ? QJsonValue()
                                                   : QJsonValue(toQString(shared_->snapshot.roleText));
        }
        std::vector<ScreenCard> open;
        QJsonArray tickets, done;
        for (const ScreenCard& c : open_)
            if (slot < 0 || c.slot == slot) {
                tickets.append(cardJson(c));
                open.push_back(c);
            }
        for (const ScreenCard& c : bumped_)
            if ((slot < 0 || c.slot == slot) && done.size() < kBumpedShown) done.append(cardJson(c));
        QJsonArray totals;
        for (const ProductTotal& t : productTotals(open)) {
            QJsonObject j;
            j[QStringLiteral("produto")] = toQString(t.product);
            j[QStringLiteral("qtd")] = QString::fromStdString(formatQuantity(t.quantity, ','));
            totals.append(j);
        }
        const ReadyTimes ready = readyTimes(bumped_, std::time(nullptr), slot);
        QJsonObject times;
        times[QStringLiteral("n")] = ready.count;
        times[QStringLiteral("media_s")] = std::round(ready.meanSeconds);
        times[QStringLiteral("maior_s")] = std::round(ready.longestSeconds);
        o[QStringLiteral("tempos")] = times;
        o[QStringLiteral("tickets")] = tickets;
        o[QStringLiteral("prontos")] = done;
        o[QStringLiteral("tudo")] = totals;
        return o;
    }

    static QByteArray withTime(QJsonObject o) {
        o[QStringLiteral("agora")] = QDateTime::currentMSecsSinceEpoch();
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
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
        if (clients_.empty()) return;
        if (dirty_) read();
        std::map<int, QJsonObject> states;
        for (Client& c : clients_) {
            auto it = states.find(c.slot);
            if (it == states.end()) it = states.emplace(c.slot, state(c.slot)).first;
            const QByteArray content = QJsonDocument(it->second).toJson(QJsonDocument::Compact);
            if (content == c.last) continue;
            c.last = content;
            c.socket->sendTextMessage(QString::fromUtf8(withTime(it->second)));
            c.socket->flush();
        }
    }

    // The beat: a small message and a ping to every screen; a screen silent
    // past kScreenSilence is dropped (its disconnected signal takes it off
    // the list).
    void sendBeat() {
        QJsonObject o;
        o[QStringLiteral("tipo")] = QStringLiteral("pulso");
        const QString text = QString::fromUtf8(withTime(o));
        const Clock::time_point now = Clock::now();
        for (Client& c : clients_) {
            if (now - c.heard > kScreenSilence) {
                c.socket->abort();
                continue;
            }
            c.socket->sendTextMessage(text);
            c.socket->ping();
        }
        screensChanged();
    }

    void screensChanged() {
        std::lock_guard lock(shared_->mutex);
        shared_->screens = static_cast<int>(clients_.size());
        if (!clients_.empty()) shared_->lastScreen = Clock::now();
    }

    void acceptWebSockets() {
        while (http_ && http_->hasPendingWebSocketConnections()) {
            std::unique_ptr<QWebSocket> ws = http_->nextPendingWebSocketConnection();
            if (!ws) break;
            QWebSocket* s = ws.release();
            s->setParent(this);
            if (s->requestUrl().path() != QStringLiteral("/cozinha/ws") || clients_.size() >= 64) {
                s->close(QWebSocketProtocol::CloseCodePolicyViolated);
                s->deleteLater();
                continue;
            }
            s->setMaxAllowedIncomingFrameSize(kMaxWebSocketMessage);
            s->setMaxAllowedIncomingMessageSize(kMaxWebSocketMessage);
            // Queued: a screen that goes while the list is being sent to
            // (a write that fails) leaves the list as it is until then.
            connect(
                s, &QWebSocket::disconnected, this,
                [this, socket = QPointer<QWebSocket>(s), raw = s] {
                    std::erase_if(clients_, [raw](const Client& c) { return c.socket == raw; });
                    if (socket) socket->deleteLater();
                    screensChanged();
                },
                Qt::QueuedConnection);
            connect(s, &QWebSocket::pong, this, [this, raw = s] {
                for (Client& c : clients_)
                    if (c.socket == raw) c.heard = Clock::now();
            });
            clients_.push_back({s, slotOf(QUrlQuery(s->requestUrl())), {}});
            screensChanged();
        }
        pushState();
    }

    // ---- requests ------------------------------------------------------------

    Reply handle(const QHttpServerRequest& r) {
        const QString path = r.url().path();
        const auto method = r.method();
        const bool get = method == QHttpServerRequest::Method::Get;
        const bool post = method == QHttpServerRequest::Method::Post;
        struct Route {
            const char* path;
            bool post;
        };
        static const Route routes[] = {
            {"/", false},
            {"/cozinha", false},
            {"/cozinha/", false},
            {"/cozinha/cozinha.js", false},
            {"/cozinha/cozinha.css", false},
            {"/cozinha/estado", false},
            {"/cozinha/pronto", true},
            {"/cozinha/voltar", true},
            {"/status", false},
            {"/status.html", false},
            {"/status.js", false},
            {"/status.css", false},
            {"/metrics", false},
            {"/cozinha/ws", false},
        };
        const Route* route = nullptr;
        for (const Route& x : routes)
            if (path == QLatin1String(x.path)) route = &x;
        if (!route) return message(404, "caminho desconhecido");
        if (route->post ? !post : !get) {
            Reply m = message(405, "m\xC3\xA9todo n\xC3\xA3o permitido");
            m.headers.emplace_back("Allow", route->post ? "POST" : "GET");
            return m;
        }
        const std::string p = route->path;
        if (p == "/") {
            Reply m;
            m.status = 302;
            m.type = "text/plain; charset=utf-8";
            m.headers.emplace_back("Location", "/cozinha");
            return m;
        }
        if (p == "/cozinha" || p == "/cozinha/") return resource("cozinha.html", "text/html; charset=utf-8");
        if (p == "/cozinha/cozinha.js") return resource("cozinha.js", "text/javascript; charset=utf-8");
        if (p == "/cozinha/cozinha.css") return resource("cozinha.css", "text/css; charset=utf-8");
        if (p == "/status.html") return resource("status.html", "text/html; charset=utf-8");
        if (p == "/status.js") return resource("status.js", "text/javascript; charset=utf-8");
        if (p == "/status.css") return resource("status.css", "text/css; charset=utf-8");
        if (p == "/cozinha/ws") return message(426, "use WebSocket");
        if (p == "/cozinha/estado") {
            read();
            Reply m;
            m.body = withTime(state(slotOf(r.query())));
            return m;
        }
        if (p == "/status") {
            std::lock_guard lock(shared_->mutex);
            Reply m;
            m.body = statusJson(shared_->snapshot);
            return m;
        }
        if (p == "/metrics") {
            Reply m;
            m.type = "text/plain; version=0.0.4; charset=utf-8";
            m.body = QByteArray::fromStdString(shared_->metrics.text());
            return m;
        }
        return action(r, p == "/cozinha/pronto");
    }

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
            if (!sql::screenTicketExists(c, id)) return message(404, "ticket n\xC3\xA3o encontrado");
            db::exec(c, bump ? sql::bumpScreenTicket(id) : sql::recallScreenTicket(id));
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
        QJsonObject o;
        o[QStringLiteral("ok")] = true;
        return jsonReply(200, o);
    }

    std::shared_ptr<Shared> shared_;
    std::string tabletText_;
    ScreenSettings settings_;
    QPointer<GuardedServer> tcp_;  // deleted with http_ once bound to it
    Endpoint* http_ = nullptr;
    QTimer* beat_ = nullptr;
    QTimer* retry_ = nullptr;
    std::string lastError_;  // why it last failed to listen, as logged
    QTimer* cycleWait_ = nullptr;
    std::vector<Client> clients_;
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
