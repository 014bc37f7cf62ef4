#pragma once
// Ticket text helpers. Free functions without state;
// texts are Windows-1252 bytes, one byte one character.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/Numbers.h"
#include "platform/Regional.h"

namespace gustel {

std::string FitWidth(const std::string& text, int width);
std::string RepeatText(const std::string& text, int count);
std::string StripAccents(const std::string& text);
std::string RightAlignNumber(const std::string& pattern, int width, double value, const RegionalSettings& r);
std::string LabelValueLine(const std::string& label, const std::string& value);
// Throws ConversionError when the quantity is not a number.
std::string ItemAmountLine(const std::string& name, const std::string& quantity, const std::string& price,
                           const std::string& total, const RegionalSettings& r);

// The establishment name centred on a ticket line: 18 - round(L/2) spaces
// (none when that is 0 or less), L the trimmed length, then the name as
// stored.
std::string centredName(const std::string& name);

}  // namespace gustel
