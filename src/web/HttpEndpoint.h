#pragma once
// The web server's HTTP side: answers as values, the routes as one table
// (method, path, handler) matched once, and Qt's HTTP server writing each
// answer with the headers every answer carries.
#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHttpServerRequest>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QTcpSocket;

namespace gustel::web {

// The path the screens' WebSockets connect to.
inline constexpr char kScreenSocketPath[] = "/cozinha/ws";

struct Reply {
    int status = 200;
    QByteArray type = "application/json; charset=utf-8";
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
};

Reply jsonReply(int status, const QJsonObject& o);
// {"erro": text} (text in UTF-8).
Reply message(int status, const char* text);
// A 200 JSON answer with the body as given.
Reply jsonBody(QByteArray body);
// A page, script or style compiled in (:/web/<name>).
Reply resource(const char* name, const QByteArray& type);
// 302 to `location`.
Reply redirect(const char* location);

enum class Method { Get, Post };

struct Route {
    Method method;
    const char* path;  // the whole path, as the request gives it
    std::function<Reply(const QHttpServerRequest&)> handle;
};

// The answer of the route whose path is the request's: 404 when no route
// has it, 405 (with Allow) when the route takes another method.
Reply dispatch(const std::vector<Route>& routes, const QHttpServerRequest& request);

// The HTTP server of Qt, with every request answered by `handler`; a
// handler's exception is a 500. A WebSocket upgrade is taken only at the
// screens' path.
class Endpoint : public QAbstractHttpServer {
public:
    std::function<Reply(const QHttpServerRequest&)> handler;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;
};

}  // namespace gustel::web
