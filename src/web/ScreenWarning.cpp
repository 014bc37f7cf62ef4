/*
 * Builds the status line's texts about the kitchen screen server. screenWarning picks at most one
 * warning from the listen outcome, the kitchen destinations and how long no screen has been
 * connected. listenError words a failed listen from Qt's socket error, and screenAddresses lists
 * the URLs a browser can open, using computerAddresses when the server listens on every address.
 */
#include "web/ScreenWarning.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include "platform/Text.h"
#include "relay/Keywords.h"

namespace gustel::web {

std::string screenWarning(const std::vector<std::string>& kitchenDestinations, int port,
                          const std::string& listenError, std::chrono::seconds withoutScreen) {
    // A listen error comes before every other warning but is ignored when port is 0, the screen
    // being off. The other warnings apply only when some kitchen destination, trimmed, equals the
    // screen keyword.
    if (port != 0 && !listenError.empty()) return "Tela da cozinha: " + listenError;
    bool screenOnly = false;
    for (const std::string& d : kitchenDestinations)
        if (text::trim(d) == keywords::kScreen) screenOnly = true;
    if (!screenOnly) return {};
    if (port == 0)
        return "Aviso: destino \"Tela Cozinha\" com a tela desligada (porta 0 em Op\xE7\xF5"
               "es)";
    // With the 60 s limit, 59 s without a screen stays silent and 60 s warns.
    if (withoutScreen < kScreenAbsenceLimit) return {};
    return "Aviso: nenhuma tela da cozinha conectada h\xE1 " + std::to_string(withoutScreen.count()) + " s";
}

std::string listenError(QAbstractSocket::SocketError error, const ScreenSettings& settings,
                        const std::string& qtText) {
    const std::string port = std::to_string(settings.port);
    const std::string options =
        "Op\xE7\xF5"
        "es";
    switch (error) {
        case QAbstractSocket::AddressInUseError:
            return "Porta " + port + " em uso por outro programa: escolha outra em " + options;
        case QAbstractSocket::SocketAccessError:
            return "Porta " + port + " n\xE3o permitida a este programa: escolha outra acima de 1024 em " +
                   options;
        case QAbstractSocket::SocketAddressNotAvailableError:
            return "Endere\xE7o " + settings.address + " n\xE3o \xE9 deste computador: corrija em " + options;
        default: return "Porta " + port + " sem escuta (" + qtText + "): verifique em " + options;
    }
}

std::vector<std::string> screenAddresses(const std::string& address, int port,
                                         const std::vector<std::string>& computerAddresses) {
    const auto url = [port](const std::string& host) {
        return "http://" + host + ":" + std::to_string(port) + "/cozinha";
    };
    QHostAddress a;
    // An empty or wildcard address means every interface. An address Qt cannot parse is not a
    // wildcard and is used exactly as typed, without brackets.
    const bool any = address.empty() ||
                     (a.setAddress(QString::fromLatin1(address)) &&
                      (a == QHostAddress::Any || a == QHostAddress::AnyIPv6 || a == QHostAddress::AnyIPv4));
    std::vector<std::string> out;
    if (!any) {
        out.push_back(url(a.protocol() == QAbstractSocket::IPv6Protocol ? "[" + address + "]" : address));
        return out;
    }
    for (const std::string& host : computerAddresses) out.push_back(url(host));
    if (out.empty()) out.push_back(url("127.0.0.1"));
    return out;
}

std::vector<std::string> computerAddresses() {
    std::vector<std::string> out;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (!(i.flags() & QNetworkInterface::IsUp) || (i.flags() & QNetworkInterface::IsLoopBack)) continue;
        for (const QNetworkAddressEntry& e : i.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol)
                out.push_back(e.ip().toString().toStdString());
    }
    return out;
}

std::vector<std::string> screenAddresses(const std::string& address, int port) {
    return screenAddresses(address, port, computerAddresses());
}

}  // namespace gustel::web
