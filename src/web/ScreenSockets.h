#pragma once
// The kitchen screens connected through their WebSockets: each with the slot
// its address asks for and the state it was sent last, sent a new state
// only when its own changed, and a beat every few seconds that also drops a
// screen that stopped answering (a pulled cable, a tablet switched off).
#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QWebSocket;

namespace gustel::web {

class ScreenSockets : public QObject {
public:
    // countChanged: the number of screens, after each change and each beat.
    ScreenSockets(QObject* parent, std::function<void(int screens)> countChanged);

    bool empty() const { return clients_.empty(); }
    // A WebSocket handed over by the HTTP server; refused (closed) when it
    // is not at the screens' path or too many screens are connected.
    void take(std::unique_ptr<QWebSocket> socket);
    // Sends each screen the state of its slot (stateOf asked once a slot)
    // when it differs from the one it was sent last.
    void send(const std::function<QJsonObject(int slot)>& stateOf);
    // The beat: a small message and a ping to every screen; a screen that
    // has not answered a ping for a while is dropped.
    void beat();
    // Every screen's socket closed and deleted.
    void closeAll();

private:
    using Clock = std::chrono::steady_clock;
    struct Client {
        QWebSocket* socket;
        int slot;
        QByteArray last;                         // the state it was sent last, without the time
        Clock::time_point heard = Clock::now();  // its last pong
    };
    void changed() { countChanged_(static_cast<int>(clients_.size())); }

    std::function<void(int)> countChanged_;
    std::vector<Client> clients_;
};

}  // namespace gustel::web
