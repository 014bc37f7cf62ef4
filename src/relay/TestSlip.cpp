/*
 * Prints a test slip for one kitchen slot. It checks that the slot is 1 to 4, refuses the monitor,
 * builds a short ticket with the font size from memo2 and the feed lines from the destinations,
 * and sends it through sendKitchenTicket with an empty batch. Each outcome is logged, and nothing
 * about the slip is recorded.
 */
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

SendingResult sendTestSlip(const Outputs& outputs, const Destinations& destinations,
                           std::vector<std::string>& memo2, int slot, const std::string& destination) {
    SendingResult result;
    // Refused before anything is sent, with attempted false. Slot 5 is refused here even though
    // kitchenSending accepts it.
    if (slot < 1 || slot > 4) {
        result.error = "Impressora de cozinha " + std::to_string(slot) + " inexistente: escolha de 1 a 4";
        result.attempted = false;
        return result;
    }
    const KitchenSending to = kitchenSending(destinations, slot, 1, destination);
    // The monitor only writes rows to its table and prints nothing, so a slip sent there would
    // show nothing on paper.
    if (text::trim(to.destination) == keywords::kMonitor) {
        result.destination = to.destination;
        result.error =
            std::string("O ") + keywords::kMonitor + " n\xE3o imprime: escolha uma impressora ou porta";
        result.attempted = false;
        return result;
    }

    const std::tm now = outputs.clock.now();
    TicketBuffer slip;
    slip.fontSize = kitchenFontSize(memo2);
    slip.add("******  Teste de Impressao  *******");
    slip.add(std::string(37, '-'));
    slip.add("Cozinha (" + std::to_string(slot) + ")");
    slip.add("Destino: " + to.destination);
    slip.add(std::string("Acentos: ") + kTestSlipAccents);
    slip.add(outputs.regional.formatDate(now) + " - " + outputs.regional.formatTime(now));
    // The slip is finished the same way as a real kitchen ticket, so the feed lines show up as
    // they would on a real ticket.
    finishKitchenTicket(slip, destinations.feedLines());

    const OrderBatch none;
    // The batch is empty because only the monitor uses its rows, and the monitor was refused
    // above.
    result = sendKitchenTicket(outputs, slip, to, KitchenBatch{"", none, 0});
    // The log line ends with "enviado" when the slip went out, or with the error when it did not.
    logLine(now, "Teste da impressora de cozinha " + std::to_string(slot) + " para \"" + result.destination +
                     "\"" + (result.sent ? " enviado" : ": " + result.error));
    return result;
}

}  // namespace gustel
