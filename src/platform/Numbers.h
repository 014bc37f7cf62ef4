#pragma once
// Number patterns and reading numbers in the regional format. Free functions
// without state; never through the C locale.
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
std::string formatPattern(const std::string& pattern, double value, const RegionalSettings& r);
// General format: up to 15 significant digits, no trailing zeros, regional
// decimal separator (2 -> "2", 1.5 -> "1,5").
std::string formatGeneral(double value, const RegionalSettings& r);

// Reads a number in the regional format: optional sign, digits with the
// regional decimal separator, optional exponent, blanks before and after.
// Anything else is not a number.
std::optional<double> readNumber(const std::string& text, const RegionalSettings& r);
// Reads a whole number (32-bit): optional sign and digits, nothing else.
std::optional<int32_t> readInteger(const std::string& text);

// The value with a point and three decimals, as statements write numbers.
// Throws ConversionError for NaN and infinities.
std::string FormatDecimalDot(double value);

}  // namespace gustel
