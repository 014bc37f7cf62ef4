/*
 * Reads the decimal separator and the date and time formats from POSIX locales, and formats
 * std::tm values with a strftime-like pattern of its own. fromSystem and forTickets both start
 * from fixed()'s values and overwrite the fields that each locale category supplies. They open
 * separate locale_t objects, so the process's global locale is never changed. forTickets tries a
 * given locale name first, then the session's locale for each category, and describes the outcome
 * in a note.
 */
#include "platform/Regional.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdlib>

namespace gustel {

RegionalSettings RegionalSettings::fixed() { return RegionalSettings{}; }

namespace {

// Pads to two digits with a leading zero: 7 gives "07", while 123 stays "123".
std::string two(int v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

// The name of the locale for one category, as setlocale would pick it from
// the environment: LC_ALL, then the category's variable, then LANG.
std::string localeName(const char* category) {
    // An empty variable counts as unset and the search goes on; with none set the name is "C".
    for (const char* var : {"LC_ALL", category, "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return v;
    }
    return "C";
}

// A locale of one or more categories, by its name or the name with a UTF-8
// codeset; null when none is installed.
locale_t openLocale(int mask, const std::string& name) {
    // Tries the name as given, then with ".UTF-8" and ".utf8" appended, so a bare "pt_BR" also
    // opens a locale installed only under a codeset suffix.
    for (const std::string& candidate : {name, name + ".UTF-8", name + ".utf8"})
        if (locale_t l = newlocale(mask, candidate.c_str(), (locale_t)0)) return l;
    return (locale_t)0;
}

void readNumeric(locale_t l, RegionalSettings& r) {
    const char* dp = nl_langinfo_l(RADIXCHAR, l);
    // Only a one-byte radix is taken, since decimalSeparator is a single char; an empty or longer
    // one keeps the earlier value.
    if (dp && dp[0] && !dp[1]) r.decimalSeparator = dp[0];
}

void readTime(locale_t l, RegionalSettings& r) {
    const char* d = nl_langinfo_l(D_FMT, l);
    const char* t = nl_langinfo_l(T_FMT, l);
    if (d && *d) r.shortDateFormat = d;
    if (t && *t) r.longTimeFormat = t;
}

// C, POSIX, C.UTF-8 ...: a session without a language.
bool withoutLanguage(const std::string& name) {
    // The codeset and modifier are cut off before comparing, so "C.UTF-8" compares as "C".
    const std::string base = name.substr(0, name.find_first_of(".@"));
    return base == "C" || base == "POSIX";
}

// pt_BR, pt_BR.UTF-8, pt_BR@...
bool brazilian(const std::string& name) { return name.substr(0, name.find_first_of(".@")) == "pt_BR"; }

}  // namespace

std::string formatDateTimePattern(const std::string& pattern, const std::tm& t) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        // A lone "%" at the end of the pattern is copied as it is.
        if (c != '%' || i + 1 >= pattern.size()) {
            out += c;
            continue;
        }
        char k = pattern[++i];
        // Skip glibc's flag characters (%-d, %_d, %0d, %Ey, %Od).
        while ((k == '-' || k == '_' || k == '0' || k == '^' || k == '#' || k == 'E' || k == 'O') &&
               i + 1 < pattern.size())
            k = pattern[++i];
        // Flags are skipped, not applied, so "%-d" still pads to "07". When the pattern ends in
        // flags, k is the last flag and falls to the default: "%-" stays "%-".
        switch (k) {
            case 'd': out += two(t.tm_mday); break;
            // %e pads with a blank instead of a zero, so day 7 gives " 7".
            case 'e': out += (t.tm_mday < 10 ? " " : "") + std::to_string(t.tm_mday); break;
            case 'm': out += two(t.tm_mon + 1); break;
            case 'Y': out += std::to_string(t.tm_year + 1900); break;
            case 'y': out += two((t.tm_year + 1900) % 100); break;
            case 'H': out += two(t.tm_hour); break;
            // Hour 0 gives "12" and hour 13 gives "01".
            case 'I': out += two(t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12); break;
            case 'M': out += two(t.tm_min); break;
            case 'S': out += two(t.tm_sec); break;
            case 'p': out += t.tm_hour < 12 ? "AM" : "PM"; break;
            case 'T': out += formatDateTimePattern("%H:%M:%S", t); break;
            case 'R': out += formatDateTimePattern("%H:%M", t); break;
            case 'D': out += formatDateTimePattern("%m/%d/%y", t); break;
            case 'F': out += formatDateTimePattern("%Y-%m-%d", t); break;
            case 'r': out += formatDateTimePattern("%I:%M:%S %p", t); break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case '%': out += '%'; break;
            // Unknown conversions are copied through with their "%", so "%Q" stays "%Q".
            default:
                out += '%';
                out += k;
                break;
        }
    }
    return out;
}

std::string RegionalSettings::formatDate(const std::tm& t) const {
    return formatDateTimePattern(shortDateFormat, t);
}

std::string RegionalSettings::formatTime(const std::tm& t) const {
    return formatDateTimePattern(longTimeFormat, t);
}

RegionalSettings RegionalSettings::fromSystem() {
    RegionalSettings r = fixed();
    // Each category is read through its own locale object; the global locale
    // of the process is left alone.
    if (locale_t num = newlocale(LC_NUMERIC_MASK, localeName("LC_NUMERIC").c_str(), (locale_t)0)) {
        readNumeric(num, r);
        freelocale(num);
    } else {
        // When the locale cannot be opened, "." replaces fixed()'s separator and the C locale's
        // date and time patterns replace its formats.
        r.decimalSeparator = '.';
    }
    if (locale_t tl = newlocale(LC_TIME_MASK, localeName("LC_TIME").c_str(), (locale_t)0)) {
        readTime(tl, r);
        freelocale(tl);
    } else {
        r.shortDateFormat = "%m/%d/%y";
        r.longTimeFormat = "%H:%M:%S";
    }
    return r;
}

RegionalSettings RegionalSettings::forTickets(const std::string& named, std::string& note) {
    RegionalSettings r = fixed();  // pt_BR's formats
    note.clear();
    // A given name that opens supplies both categories and ends the search. An uninstalled pt_BR
    // name keeps fixed()'s values. Any other missing name starts the note and goes on to the
    // session's locales.
    if (!named.empty()) {
        if (locale_t l = openLocale(LC_NUMERIC_MASK | LC_TIME_MASK, named)) {
            readNumeric(l, r);
            readTime(l, r);
            freelocale(l);
            note = "Formatos regionais de " + named + " (regional/localidade)";
            return r;
        }
        if (brazilian(named)) {
            note = "Formatos regionais de pt_BR (regional/localidade)";
            return r;
        }
        note = "Localidade \"" + named + "\" (regional/localidade) n\xE3o instalada; ";
    }
    // Each category by the session's locale for it, pt_BR's for one without
    // a language.
    std::string replaced;
    struct Category {
        const char* variable;
        int mask;
        void (*read)(locale_t, RegionalSettings&);
    };
    for (const Category& c : {Category{"LC_NUMERIC", LC_NUMERIC_MASK, readNumeric},
                              Category{"LC_TIME", LC_TIME_MASK, readTime}}) {
        const std::string name = localeName(c.variable);
        // A session locale without a language is not opened, so fixed()'s values stay. Its name is
        // listed once in replaced: with LC_ALL=C both categories resolve to "C", which appears a
        // single time.
        locale_t l = withoutLanguage(name) ? (locale_t)0 : newlocale(c.mask, name.c_str(), (locale_t)0);
        if (!l) {
            if (replaced.find(name) == std::string::npos) replaced += (replaced.empty() ? "" : ", ") + name;
            continue;
        }
        c.read(l, r);
        freelocale(l);
    }
    // The note's ending depends on whether any category kept fixed()'s values. When none did and
    // no name was given, the note stays empty.
    if (!replaced.empty())
        note += "sess\xE3o sem idioma (" + replaced +
                "): tickets e contas com os formatos regionais de pt_BR (v\xEDrgula decimal, dd/mm/aaaa)";
    else if (!note.empty())
        note += "formatos da sess\xE3o";
    // With no name given, the note begins with the session wording in lower case, so its first
    // byte is raised to a capital.
    if (!note.empty()) note[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(note[0])));
    return r;
}

}  // namespace gustel
