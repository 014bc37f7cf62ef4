#pragma once
// The web server's listening socket: each connection checked by its
// RequestGuard before the HTTP server reads it, closed when idle (a
// WebSocket excepted) and, beyond the limit of connections at once, the
// oldest that is not a screen's gives way.
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <vector>

namespace gustel::web {

class GuardedServer : public QTcpServer {
public:
    explicit GuardedServer(QObject* parent) : QTcpServer(parent) {}

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    std::vector<QPointer<QTcpSocket>> open_;  // the connections not closed yet
};

}  // namespace gustel::web
