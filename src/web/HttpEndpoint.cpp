/*
 * Builds answers as Reply values and has Qt's responder write them. dispatch picks a route by
 * exact path and then checks the method. handleRequest calls the handler, turns any exception into
 * a logged 500, and writes the status, the fixed headers, the reply's own headers and then the
 * body. WebSocket upgrades skip this path and are taken only at the screens' path.
 */
#include "web/HttpEndpoint.h"

#include <QFile>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QTcpSocket>
#include <exception>
#include <string>

#include "platform/Log.h"
#include "web/ScreenJson.h"

namespace gustel::web {

Reply jsonReply(int status, const QJsonObject& o) {
    Reply r;
    r.status = status;
    r.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return r;
}

Reply message(int status, const char* text) { return jsonReply(status, errorJson(text)); }

Reply jsonBody(QByteArray body) {
    Reply r;
    r.body = std::move(body);
    return r;
}

Reply resource(const char* name, const QByteArray& type) {
    QFile f(QStringLiteral(":/web/") + QString::fromLatin1(name));
    Reply r;
    // A missing resource gives a JSON 500, not an empty page.
    if (!f.open(QIODevice::ReadOnly)) return message(500, "recurso ausente");
    r.type = type;
    r.body = f.readAll();
    return r;
}

Reply redirect(const char* location) {
    Reply r;
    r.status = 302;
    r.type = "text/plain; charset=utf-8";
    r.headers.emplace_back("Location", location);
    return r;
}

Reply dispatch(const std::vector<Route>& routes, const QHttpServerRequest& request) {
    const QString path = request.url().path();
    for (const Route& route : routes) {
        // url().path() leaves out the query, so "/cozinha/estado?slot=2" matches
        // "/cozinha/estado", while "/cozinha" and "/cozinha/" stay distinct.
        if (path != QLatin1String(route.path)) continue;
        const bool post = route.method == Method::Post;
        const auto wanted = post ? QHttpServerRequest::Method::Post : QHttpServerRequest::Method::Get;
        // The first route with the path decides, so a path never has a second route for the other
        // method.
        if (request.method() != wanted) {
            Reply m = message(405, "m\xC3\xA9todo n\xC3\xA3o permitido");
            m.headers.emplace_back("Allow", post ? "POST" : "GET");
            return m;
        }
        return route.handle(request);
    }
    return message(404, "caminho desconhecido");
}

bool Endpoint::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    // A WebSocket upgrade: taken (true) with no answer written, Qt's
    // server hands the connection to Qt WebSockets
    // (newWebSocketConnection); refused (false), it answers 404 and
    // closes. Only the screens' path is taken.
    if (request.value("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
        return request.url().path() == QLatin1String(kScreenSocketPath);
    // A default Reply is a 200 with a JSON type and an empty body until the handler fills it.
    Reply r;
    try {
        r = handler(request);
    } catch (const std::exception& e) {
        r = message(500, "erro interno");
        logLine(std::string("Servidor web: ") + e.what());
    }
    // Also reached after an exception, with r replaced by the 500.
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(r.status));
    responder.writeHeader("Content-Type", r.type);
    responder.writeHeader("Content-Length", QByteArray::number(r.body.size()));
    responder.writeHeader("Cache-Control", "no-store");
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    responder.writeHeader("Content-Security-Policy",
                          "default-src 'self'; connect-src 'self' ws: wss:; img-src 'self' data:; "
                          "frame-ancestors 'none'");
    // The reply's own headers come after the fixed ones, e.g. Allow for a 405 or Location for a
    // 302.
    for (const auto& [k, v] : r.headers) responder.writeHeader(k, v);
    responder.writeBody(r.body);
    return true;
}

// Reached for a refused upgrade: a bare 404 without the common headers.
void Endpoint::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

}  // namespace gustel::web
