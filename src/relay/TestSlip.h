#pragma once
// The test slip: a short ticket with accented letters and the euro sign,
// sent the way a kitchen ticket of a printer slot is sent, so that the
// operator sees whether a printer prints the program's code page. It is not
// recorded with the tickets and nothing sends it again.
#include <string>
#include <vector>

#include "relay/Destinations.h"
#include "relay/Outputs.h"
#include "relay/Sendings.h"

namespace gustel {

// The letters the slip prints: a, o, c with their accents, in both cases,
// e acute and the euro sign (Windows-1252).
inline constexpr const char* kTestSlipAccents = "\xE3\xF5\xE7\xC3\xD5\xC7\xE9\x80";

// Composes the slip and sends it to the destination given, or to the slot's
// own destination when it is empty; the slot (1 to 4) picks the address of
// "Informar Porta". memo2: the copy of ImpPalm.INI in use (the font size).
// The kitchen monitor prints nothing, so a slip to it fails without a
// sending.
SendingResult sendTestSlip(const Outputs& outputs, const Destinations& destinations,
                           std::vector<std::string>& memo2, int slot, const std::string& destination = {});

}  // namespace gustel
