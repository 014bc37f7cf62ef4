/*
 * Keeps one running instance per user and title through a local socket. socketName turns the title
 * into a file path. listen first probes that path, so a live instance is never displaced, then
 * removes any leftover file and serves. Each connection that arrives is itself the request: it is
 * closed at once, and the instance raises the window given through setWindow and emits
 * frontRequested. askRunningInstanceToFront is the second start's side: it connects, writes a line
 * the listener never reads, and disconnects.
 */
#include "startup/QtSingleInstance.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

namespace gustel {

QtSingleInstance::QtSingleInstance(const QString& title, QObject* parent)
    : QObject(parent), name_(socketName(title)) {}

QtSingleInstance::~QtSingleInstance() {
    if (server_) server_->close();  // removes the socket file
}

QString QtSingleInstance::socketName(const QString& title) {
    QString safe;
    for (QChar c : title) {
        bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                     c == u'.' || c == u'-' || c == u'_';
        // Example: "Interface Gustel Tablet" becomes "Interface_Gustel_Tablet", because each space
        // is replaced.
        safe += plain ? c : QChar(u'_');
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return QDir(runtime).filePath(safe);
    // The temporary folder is shared by all users, so the uid suffix keeps each user's socket
    // apart, e.g. "Interface_Gustel_Tablet-1000".
    return QDir(QDir::tempPath()).filePath(safe + QLatin1Char('-') + QString::number(::getuid()));
}

bool QtSingleInstance::askRunningInstanceToFront(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write("front\n");
    socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    // Waits only while the disconnect is still under way, so the request is flushed before the
    // socket object is destroyed.
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return true;
}

bool QtSingleInstance::listen() {
    if (listening()) return true;
    if (!server_) {
        server_ = new QLocalServer(this);
        // Only the current user may connect to the socket.
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* s = server_->nextPendingConnection()) {
                // The connection itself is the request.
                connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
                s->disconnectFromServer();
                bringToFront();
            }
        });
    }
    // Someone listens already? (Listening would replace the socket file.)
    QLocalSocket probe;
    probe.connectToServer(name_);
    if (probe.waitForConnected(1000)) {
        probe.disconnectFromServer();
        return false;
    }
    // Nobody answers: a socket file left behind is removed.
    QLocalServer::removeServer(name_);
    return server_->listen(name_);
}

bool QtSingleInstance::listening() const { return server_ && server_->isListening(); }

void QtSingleInstance::bringToFront() {
    // window_ is a QPointer, so a destroyed window reads as null and only the signal is emitted.
    if (QWidget* w = window_.data()) {
        if (w->isMinimized()) w->showNormal();
        w->show();
        w->raise();
        w->activateWindow();
    }
    emit frontRequested();
}

}  // namespace gustel
