/*
 * Keeps the connected kitchen screens and pushes them the screen's state. take admits a WebSocket
 * and records its slot. send gives each screen its slot's state only when that state changed. beat
 * sends the pulse with a ping and drops screens that have stopped answering. closeAll tears every
 * socket down. Each client keeps its socket, slot, last content sent and last pong time.
 */
#include "web/ScreenSockets.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QPointer>
#include <QUrlQuery>
#include <QWebSocket>
#include <map>

#include "web/HttpEndpoint.h"
#include "web/ScreenJson.h"

namespace gustel::web {

namespace {

// Screens at once.
constexpr size_t kMaxScreens = 64;
// A screen that has not answered the beat's ping for this long is gone: its
// socket is dropped.
constexpr auto kScreenSilence = std::chrono::seconds(10);
constexpr qint64 kMaxWebSocketMessage = 4096;

}  // namespace

ScreenSockets::ScreenSockets(QObject* parent, std::function<void(int)> countChanged)
    : QObject(parent), countChanged_(std::move(countChanged)) {}

void ScreenSockets::take(std::unique_ptr<QWebSocket> ws) {
    QWebSocket* s = ws.release();
    s->setParent(this);
    // A wrong path or a full list closes the socket with a policy violation, and it is never
    // listed.
    if (s->requestUrl().path() != QLatin1String(kScreenSocketPath) || clients_.size() >= kMaxScreens) {
        s->close(QWebSocketProtocol::CloseCodePolicyViolated);
        s->deleteLater();
        return;
    }
    s->setMaxAllowedIncomingFrameSize(kMaxWebSocketMessage);
    s->setMaxAllowedIncomingMessageSize(kMaxWebSocketMessage);
    // Queued: a screen that goes while the list is being sent to (a write
    // that fails) leaves the list as it is until then.
    connect(
        s, &QWebSocket::disconnected, this,
        [this, socket = QPointer<QWebSocket>(s), raw = s] {
            // Matched by raw pointer, because the QPointer may already be null.
            std::erase_if(clients_, [raw](const Client& c) { return c.socket == raw; });
            if (socket) socket->deleteLater();
            changed();
        },
        Qt::QueuedConnection);
    // Each pong renews the screen's heard time, which beat checks against kScreenSilence.
    connect(s, &QWebSocket::pong, this, [this, raw = s] {
        for (Client& c : clients_)
            if (c.socket == raw) c.heard = Clock::now();
    });
    clients_.push_back({s, slotOf(QUrlQuery(s->requestUrl())), {}});
    changed();
}

void ScreenSockets::send(const std::function<QJsonObject(int)>& stateOf) {
    // The states are built once per slot per send, however many screens share that slot.
    std::map<int, QJsonObject> states;
    for (Client& c : clients_) {
        auto it = states.find(c.slot);
        if (it == states.end()) it = states.emplace(c.slot, stateOf(c.slot)).first;
        const QByteArray content = QJsonDocument(it->second).toJson(QJsonDocument::Compact);
        // Compared without "agora", so an unchanged state is not sent again.
        if (content == c.last) continue;
        c.last = content;
        c.socket->sendTextMessage(
            QString::fromUtf8(withTime(it->second, QDateTime::currentMSecsSinceEpoch())));
        c.socket->flush();
    }
}

void ScreenSockets::beat() {
    const QString text = QString::fromUtf8(withTime(beatJson(), QDateTime::currentMSecsSinceEpoch()));
    const Clock::time_point now = Clock::now();
    for (Client& c : clients_) {
        if (now - c.heard > kScreenSilence) {
            // The aborted socket's disconnected handler removes it from the list later.
            c.socket->abort();
            continue;
        }
        c.socket->sendTextMessage(text);
        c.socket->ping();
    }
    changed();
}

void ScreenSockets::closeAll() {
    for (Client& c : clients_) {
        // Its signals are detached from this object first, so the abort does not start the queued
        // removal for a socket deleted here.
        c.socket->disconnect(this);
        c.socket->abort();
        delete c.socket;
    }
    clients_.clear();
    changed();
}

}  // namespace gustel::web
