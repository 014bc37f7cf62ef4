#pragma once
// The status line's word on the kitchen screen: the server that cannot
// listen, or a printer slot that sends to the screen alone ("Tela Cozinha")
// while the screen is off or no screen has been connected for a minute.
#include <chrono>
#include <string>
#include <vector>

namespace gustel::web {

inline constexpr std::chrono::seconds kScreenAbsenceLimit{60};

// kitchenDestinations: the kitchen selectors' texts as they are now; port:
// tela/porta; listenError: why the server does not listen ("" when it
// does); withoutScreen: how long no screen has been connected. "" for no
// warning.
std::string screenWarning(const std::vector<std::string>& kitchenDestinations, int port,
                          const std::string& listenError, std::chrono::seconds withoutScreen);

}  // namespace gustel::web
