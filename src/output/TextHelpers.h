#pragma once
// Ticket text helpers and number patterns. Free functions without state;
// texts are Windows-1252 bytes, one byte one character.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/Regional.h"

namespace gustel {

class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Number patterns made of "0", "#" and at most one "." ("0", "0.##",
// "000000", "#0.00", "####0.00", "######0.00", ...): rounded half away from
// zero on the stored double, regional decimal separator, no thousands
// separator, leading minus for negatives.
std::string FormatPattern(const std::string& pattern, double value, const RegionalSettings& r);
// General format: up to 15 significant digits, no trailing zeros, regional
// decimal separator (2 -> "2", 1.5 -> "1,5").
std::string FormatGeneral(double value, const RegionalSettings& r);

// Reads a number in the regional format: optional sign, digits with the
// regional decimal separator, optional exponent, blanks before and after.
// Anything else is not a number.
std::optional<double> ReadNumber(const std::string& text, const RegionalSettings& r);
// Reads a whole number (32-bit): optional sign and digits, nothing else.
std::optional<int32_t> ReadInteger(const std::string& text);

std::string FitWidth(const std::string& text, int width);
std::string RepeatText(const std::string& text, int count);
std::string StripAccents(const std::string& text);
std::string FormatDecimalDot(double value);
std::string RightAlignNumber(const std::string& pattern, int width, double value, const RegionalSettings& r);
std::string LabelValueLine(const std::string& label, const std::string& value);
// Throws ConversionError when the quantity is not a number.
std::string ItemAmountLine(const std::string& name, const std::string& quantity, const std::string& price,
                           const std::string& total, const RegionalSettings& r);

// The establishment name centred on a ticket line: 18 - round(L/2) spaces
// (none when that is 0 or less), L the trimmed length, then the name as
// stored.
std::string CentredName(const std::string& name);

}  // namespace gustel
