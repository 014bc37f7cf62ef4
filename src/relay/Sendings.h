#pragma once
// Sending a finished ticket (a ticket value) to its output destination: the
// sendings know the keywords, the printers, the addresses and the kitchen
// monitor table.
#include <cstdint>
#include <string>
#include <vector>

#include "output/Ticket.h"
#include "relay/Destinations.h"
#include "relay/OrderBatch.h"
#include "relay/Outputs.h"

namespace gustel {

// What a kitchen sending knows of the batch it sends.
struct KitchenBatch {
    std::string tableNumber;  // the normalised table number T
    const OrderBatch& rows;   // the batch's rows (kitchen monitor rows)
    int32_t lastItemId;       // the cycle's last generated item id
};

// One kitchen sending: printer slot 1..5, sending 1 or (slot 5) 2, the
// destination as the screen names it (untrimmed, as read) and the address
// "Informar Porta" writes to.
struct KitchenSending {
    int slot = 1;
    int sending = 1;
    std::string destination;
    Address address;
};

// The slot's sending as the screen names it now: slot 0 never prints; a
// destination given takes the place of the screen's (a reprint, a test
// slip).
KitchenSending kitchenSending(const Destinations& destinations, int slot, int sending,
                              const std::string& destination = {});

// The name a kitchen sending is reported and recorded under, as the
// operator knows it: a sending to "Informar Porta" by its address
// ("Informar Porta: /srv/cozinha1.txt"), others by the destination.
std::string reportedDestination(const KitchenSending& to);

// What became of a kitchen sending.
struct SendingResult {
    bool sent = false;
    bool attempted = true;    // false for a ticket held behind older ones
    std::string destination;  // as reported: "Informar Porta: /srv/cozinha1.txt", a printer's name...
    std::string error;        // why it failed
    std::string note;         // how it went out, when not as asked (default printer)
};

// Sends a kitchen ticket. Never throws: every error is caught, written as
// one timestamped line to standard error, reported and returned.
SendingResult sendKitchenTicket(const Outputs& outputs, const TicketBuffer& ticket, const KitchenSending& to,
                                const KitchenBatch& batch);

// Sends a bill check to the destination given (ComboBox1's, or another for
// a reprint); memo1 is the copy of setup.INI in use (its compaction code).
// Errors go to the caller.
void sendBillCheck(const Outputs& outputs, const TicketBuffer& ticket, const std::string& destination,
                   const Address& address, const std::vector<std::string>& memo1);

}  // namespace gustel
