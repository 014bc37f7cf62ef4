#include "web/ScreenWarning.h"

#include "platform/Text.h"
#include "relay/Keywords.h"

namespace gustel::web {

std::string screenWarning(const std::vector<std::string>& kitchenDestinations, int port,
                          const std::string& listenError, std::chrono::seconds withoutScreen) {
    if (port != 0 && !listenError.empty()) return "Tela da cozinha: " + listenError;
    bool screenOnly = false;
    for (const std::string& d : kitchenDestinations)
        if (text::trim(d) == keywords::kScreen) screenOnly = true;
    if (!screenOnly) return {};
    if (port == 0)
        return "Aviso: destino \"Tela Cozinha\" com a tela desligada (porta 0 em Op\xE7\xF5"
               "es)";
    if (withoutScreen < kScreenAbsenceLimit) return {};
    return "Aviso: nenhuma tela da cozinha conectada h\xE1 " + std::to_string(withoutScreen.count()) + " s";
}

}  // namespace gustel::web
