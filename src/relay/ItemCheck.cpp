/*
 * Checks an item against the main database's mesa column types before it is printed, so a value
 * the insert would refuse is found first. readMainColumns reads the column types once; itemRefusal
 * formats each value the way the insert writes it and checks them in a fixed order, returning the
 * first refusal. Text columns are checked by length and numeric columns by range after parsing;
 * columns or types the map does not describe pass.
 */
#include "relay/ItemCheck.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <exception>

#include "platform/Numbers.h"
#include "platform/Text.h"

namespace gustel {

namespace {

// Column type codes of the system tables.
constexpr int kSmallint = 7, kInteger = 8, kBigint = 16, kFloat = 10, kDouble = 27, kChar = 14, kVarchar = 37;
// The longest text the server turns into a double precision number.
constexpr size_t kDoubleTextLimit = 52;

// Six significant digits, with a dot whatever the locale.
std::string shortNumber(double v) {
    char buffer[32];
    // The buffer has no terminator; the string is built from the start up to result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

std::optional<std::string> textRefusal(const std::string& column, const std::string& value,
                                       const sql::ColumnType& type) {
    // The character length is used when it is set, the byte length otherwise; a limit of 0 checks
    // nothing. For example, with a limit of 10 a 12-character value is refused. size() counts
    // bytes.
    const int limit = type.charLength > 0 ? type.charLength : type.length;
    if (limit > 0 && value.size() > static_cast<size_t>(limit))
        return "o campo " + column + " tem " + std::to_string(value.size()) +
               " caracteres e o banco principal aceita at\xE9 " + std::to_string(limit);
    return std::nullopt;
}

// value: the number as the insert writes it (digits, a dot, three decimals).
std::optional<std::string> numberRefusal(const std::string& column, const std::string& value,
                                         const sql::ColumnType& type) {
    const auto outOfRange = [&](double v) {
        return "o valor " + shortNumber(v) + " do campo " + column + " n\xE3o cabe no banco principal";
    };
    // Read with a dot, whatever the locale.
    const std::string trimmed = text::trim(value);
    double parsed = 0;
    const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), parsed);
    // Text that is empty, has anything left over, or cannot be parsed is not a number; only an
    // out-of-range result is let through, so that it can be refused by range.
    if (trimmed.empty() || end != trimmed.data() + trimmed.size() ||
        (error != std::errc() && error != std::errc::result_out_of_range))
        return "o campo " + column + " (\"" + text::left(value, 20) + "\") n\xE3o \xE9 um n\xFAmero";
    // An out-of-range value becomes an infinity of its sign, which fails every range check below.
    if (error == std::errc::result_out_of_range) parsed = trimmed[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    const long double v = parsed;
    switch (type.type) {
        case kDouble:
            // Too long for the server to convert, or not finite, is refused even when the text
            // parses.
            if (trimmed.size() > kDoubleTextLimit || !std::isfinite(static_cast<double>(v)))
                return outOfRange(static_cast<double>(v));
            return std::nullopt;
        case kFloat:
            if (std::fabs(v) > FLT_MAX) return outOfRange(static_cast<double>(v));
            return std::nullopt;
        case kSmallint:
        case kInteger:
        case kBigint: {
            // Stored as a whole number of 10^scale units, rounded half away
            // from zero.
            const long double scaled = std::round(v * std::pow(10.0L, -type.scale));
            const long double max = type.type == kSmallint ? 32767.0L
                                    : type.type == kInteger ? 2147483647.0L
                                                            : 9223372036854775807.0L;
            // The negative bound is one more than max in size, as in two's complement: -32768 fits
            // a SMALLINT.
            if (scaled > max || scaled < -max - 1) return outOfRange(static_cast<double>(v));
            return std::nullopt;
        }
        // Other column types are not checked.
        default:
            return std::nullopt;
    }
}

std::optional<std::string> valueRefusal(const MainColumns& columns, const std::string& column,
                                        const std::string& value) {
    // Lookup is by upper-case name; a column the map does not hold is not checked.
    const auto found = columns.find(text::upperAscii(column));
    if (found == columns.end()) return std::nullopt;
    const sql::ColumnType& type = found->second;
    if (type.type == kChar || type.type == kVarchar) return textRefusal(column, value, type);
    return numberRefusal(column, value, type);
}

}  // namespace

MainColumns readMainColumns(db::Connection& mainDb) {
    MainColumns out;
    for (sql::ColumnType& c : sql::readColumnTypes(mainDb, "MESA")) out.emplace(c.name, std::move(c));
    return out;
}

std::optional<std::string> itemRefusal(const sql::ItemInsert& item, const MainColumns& columns) {
    // The values as the insert writes them.
    std::string valor, quant;
    try {
        // FormatDecimalDot throws on a value it cannot write, and the item is then refused before
        // any column is looked at.
        valor = FormatDecimalDot(item.valor);
    } catch (const std::exception&) {
        return "o valor do item n\xE3o \xE9 um n\xFAmero finito";
    }
    try {
        quant = FormatDecimalDot(item.quant);
    } catch (const std::exception&) {
        return "a quantidade do item n\xE3o \xE9 um n\xFAmero finito";
    }
    const std::pair<const char*, std::string> values[] = {
        {"codigo", item.codigo},
        {"valor", valor},
        {"quant", quant},
        {"mesa", item.mesa},
        {"texto", text::left(item.texto, 36)},
        {"nomep", text::left(item.nomep, 24)},
        {"vend", std::to_string(item.vend)},
    };
    // In this order; the first refusal found is the one returned.
    for (const auto& [column, value] : values)
        if (auto refusal = valueRefusal(columns, column, value)) return refusal;
    return std::nullopt;
}

}  // namespace gustel
