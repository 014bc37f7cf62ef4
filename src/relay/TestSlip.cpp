#include "relay/TestSlip.h"

#include <vector>

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "relay/Keywords.h"
#include "relay/KitchenTicket.h"

namespace gustel {

namespace {

// The kitchen tickets' font size: line 13 of the settings file as saved, 7
// when it cannot be had.
int kitchenFontSize(const RelayEnv& env) {
    try {
        std::vector<std::string> settings = env.state.memo2;
        if (files::exists(paths::settingsFile())) settings = files::readLines(paths::settingsFile());
        if (auto size = readInteger(text::lineAt(settings, 13))) return *size;
    } catch (...) {
    }
    return 7;
}

}  // namespace

SendingResult sendTestSlip(RelayEnv& env, int slot, const std::string& destination) {
    SendingResult result;
    if (slot < 1 || slot > 4) {
        result.error = "Impressora de cozinha " + std::to_string(slot) + " inexistente: escolha de 1 a 4";
        result.attempted = false;
        return result;
    }
    const std::string to = destination.empty() ? sendingDestination(env, slot, 1) : destination;
    if (text::trim(to) == keywords::kMonitor) {
        result.destination = to;
        result.error =
            std::string("O ") + keywords::kMonitor + " n\xE3o imprime: escolha uma impressora ou porta";
        result.attempted = false;
        return result;
    }

    const std::tm now = env.clock.now();
    TicketBuffer& slip = env.state.impcupom;
    slip.clear();
    slip.fontSize = kitchenFontSize(env);
    slip.add("******  Teste de Impressao  *******");
    slip.add(std::string(37, '-'));
    slip.add("Cozinha (" + std::to_string(slot) + ")");
    slip.add("Destino: " + to);
    slip.add(std::string("Acentos: ") + kTestSlipAccents);
    slip.add(env.regional.formatDate(now) + " - " + env.regional.formatTime(now));
    finishKitchenTicket(env);

    const OrderBatch none;
    result = sendKitchenTicket(env, to, slot, false, KitchenBatch{"", none, 0});
    logLine(now, "Teste da impressora de cozinha " + std::to_string(slot) + " para \"" + result.destination +
                     "\"" + (result.sent ? " enviado" : ": " + result.error));
    return result;
}

}  // namespace gustel
