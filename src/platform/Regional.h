#pragma once
// The regional settings the program writes and reads numbers, dates and times
// with. On Windows they come from the user's regional settings; elsewhere from
// the process's POSIX locale (LC_NUMERIC, LC_TIME). Nothing here touches the C
// library's global locale.
#include <ctime>
#include <string>

namespace gustel {

struct RegionalSettings {
    char decimalSeparator = ',';
    // strftime-style patterns; only numeric conversions are used
    // (%d %m %Y %y %H %M %S %I %p %T %D %R %F %e and literal text).
    std::string shortDateFormat = "%d/%m/%Y";
    std::string longTimeFormat = "%H:%M:%S";

    // Decimal comma, date dd/mm/yyyy, time hh:mm:ss: the value every test uses.
    static RegionalSettings fixed();
    // Read from the system (see above). Falls back to fixed() pieces that the
    // system does not give.
    static RegionalSettings fromSystem();
    // The formats of the tickets and bills. A locale named (gustel-tablet.ini's
    // regional/localidade, such as "pt_BR") gives them when it is installed
    // ("pt_BR" always does). Otherwise the session's, except that a
    // category at C or POSIX (no language chosen) or at a locale not
    // installed takes pt_BR's: decimal comma, date dd/mm/yyyy, time
    // hh:mm:ss. note: what was chosen, for the log; "" when the session's
    // formats are used as they are.
    static RegionalSettings forTickets(const std::string& localeName, std::string& note);

    std::string formatDate(const std::tm& t) const;
    std::string formatTime(const std::tm& t) const;
};

// Expands a strftime-style pattern with the numeric conversions listed above,
// independent of any locale.
std::string formatDateTimePattern(const std::string& pattern, const std::tm& t);

}  // namespace gustel
