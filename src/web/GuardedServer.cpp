#include "web/GuardedServer.h"

#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <memory>

#include "web/RequestGuard.h"

namespace gustel::web {

namespace {

// Connections at once (HTTP and WebSocket together); beyond, closed at once.
constexpr int kMaxConnections = 256;
// A connection that sends nothing for this long is closed (not WebSockets).
constexpr int kIdleMs = 30000;

}  // namespace

void GuardedServer::incomingConnection(qintptr descriptor) {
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

}  // namespace gustel::web
