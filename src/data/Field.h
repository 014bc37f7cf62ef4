#pragma once
// One column value of a result row, and how the program reads it: as text,
// as a 32-bit integer, as a double. Pure conversions: the access layer
// (data/Firebird.h) fills the values, nothing here talks to a server.
#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/Regional.h"

namespace gustel::db {

// A failure of the access layer: the server's or the client's own error
// text, or a value that does not read as asked.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const std::string& text, std::string sqlState = {}, bool connectionLost = false)
        : std::runtime_error(text), sqlState_(std::move(sqlState)), connectionLost_(connectionLost) {}
    // The server's SQLSTATE ("" when the error did not come from the server).
    const std::string& sqlState() const { return sqlState_; }
    // A data exception (SQLSTATE class 22): the statement's own values were
    // refused (numeric overflow, string truncation, conversion error).
    bool isDataException() const { return sqlState_.rfind("22", 0) == 0; }
    // The attachment was lost, or could not be made; the next statement
    // attaches again.
    bool connectionLost() const { return connectionLost_; }

private:
    std::string sqlState_;
    bool connectionLost_ = false;
};

// One column value of a result row.
class Field {
public:
    Field() = default;
    bool isNull() const { return null_; }
    // Text as the program reads it: a text column as stored; an integer as
    // its digits; a double in general format (up to 15 significant digits,
    // regional decimal separator); a time in the long time format, a date in
    // the short date format, a timestamp as both joined by a blank; null as
    // the empty text.
    std::string asString() const;
    // 32-bit integer; a text must be a whole number; a double is rounded
    // half away from zero; null is 0. Throws DatabaseError otherwise.
    int32_t asInteger() const;
    // Double; a text is read in the regional format or with a point; null
    // is 0. Throws DatabaseError when a text is not a number.
    double asFloat() const;
    // Date and time parts (a date, a time or a timestamp) as a std::tm;
    // fields the kind lacks are 0.
    std::tm asTm() const;

    // Filled by the access layer.
    enum class Kind { Null, Text, Integer, Double, Date, Time, Timestamp };
    Kind kind = Kind::Null;
    std::string name;
    std::string text;
    int64_t integer = 0;
    int scale = 0;  // for Integer: value = integer * 10^scale
    double number = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    RegionalSettings regional = RegionalSettings::fixed();
    bool null_ = true;
};

}  // namespace gustel::db
