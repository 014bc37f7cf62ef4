#pragma once
// The status line's word on the kitchen screen: the server that cannot
// listen (and what to do about it), the addresses it listens on, or a
// printer slot that sends to the screen alone ("Tela Cozinha")
// while the screen is off or no screen has been connected for a minute.
#include <QAbstractSocket>
#include <chrono>
#include <string>
#include <vector>

#include "settings/ProgramSettings.h"

namespace gustel::web {

inline constexpr std::chrono::seconds kScreenAbsenceLimit{60};

// kitchenDestinations: the kitchen selectors' texts as they are now; port:
// tela/porta; listenError: why the server does not listen ("" when it
// does); withoutScreen: how long no screen has been connected. "" for no
// warning.
std::string screenWarning(const std::vector<std::string>& kitchenDestinations, int port,
                          const std::string& listenError, std::chrono::seconds withoutScreen);

// Why the server cannot listen, in the words of the status line and the
// log: the port taken, refused or not this computer's address; qtText (Qt's
// own text) only for a cause it does not name.
std::string listenError(QAbstractSocket::SocketError error, const ScreenSettings& settings,
                        const std::string& qtText);

// The screen's addresses a browser can open ("http://192.168.0.10:8085/cozinha"):
// the address listened on, or with none (every address) each of the
// computer's own (computerAddresses), 127.0.0.1 when it has none.
std::vector<std::string> screenAddresses(const std::string& address, int port,
                                         const std::vector<std::string>& computerAddresses);
// The computer's IPv4 addresses on its networks (not the loopback).
std::vector<std::string> computerAddresses();
std::vector<std::string> screenAddresses(const std::string& address, int port);

}  // namespace gustel::web
