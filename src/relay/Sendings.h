#pragma once
// Sending a finished ticket (env.state.impcupom) to its output destination:
// the sendings know printer slots, address boxes and the keywords.
#include <cstdint>
#include <string>

#include "relay/OrderBatch.h"
#include "relay/RelayEnv.h"

namespace gustel {

// What a kitchen sending knows of the batch it sends.
struct KitchenBatch {
    std::string tableNumber;  // the normalised table number T
    const OrderBatch& rows;   // the batch's rows (kitchen monitor rows)
    int32_t lastItemId;       // the cycle's last generated item id
};

// What became of a kitchen sending.
struct SendingResult {
    bool sent = false;
    bool attempted = true;    // false for a ticket held behind older ones
    std::string destination;  // as reported: "Informar Porta: /srv/cozinha1.txt", a printer's name...
    std::string error;        // why it failed
    std::string note;         // how it went out, when not as asked (default printer)
};

// Sends the kitchen ticket of printer slot 1..5 to destination D (untrimmed,
// as the cycle took it); secondSending is set for the second sending of
// slot 5 (address box Edit31 instead of Edit30). Never throws: every error
// is caught, written as one timestamped line to standard error, reported
// to the screen's status line and returned.
SendingResult sendKitchenTicket(RelayEnv& env, const std::string& destination, int slot, bool secondSending,
                                const KitchenBatch& batch);

// The destination of a printer slot's sending, read from the screen now:
// slot 0 never prints; slots 1 to 4 go to ComboBox2..ComboBox5; slot 5 to
// ComboBox2, and on its second sending to ComboBox3.
std::string sendingDestination(RelayEnv& env, int slot, int sending);

// Sends the bill check to the destination of ComboBox1, read now. Errors go
// to the caller.
void sendBillCheck(RelayEnv& env);
// The same to a destination given (a reprint).
void sendBillCheckTo(RelayEnv& env, const std::string& destination);

}  // namespace gustel
