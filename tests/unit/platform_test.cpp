// Byte-text basics, whole-file reading and safe writing, regional settings.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "PlatformDoubles.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Regional.h"
#include "platform/Text.h"

using namespace gustel;

namespace {

// ---------------------------------------------------------------- text

TEST(Text, TrimRemovesCodes32AndLower) {
    // Only bytes 0 to 32 are stripped, and only at the ends; inner blanks stay.
    EXPECT_EQ(text::trim("  abc  "), "abc");
    EXPECT_EQ(text::trim("\t\r\n abc \x01\x1F"), "abc");
    // Explicit length 6 keeps the NUL bytes in the string; a plain literal would stop at the first
    // one.
    EXPECT_EQ(text::trim(std::string("\0ab c\0", 6)), "ab c");
    EXPECT_EQ(text::trim("   "), "");
    EXPECT_EQ(text::trim(""), "");
    // bytes above 127 are characters, not blanks (non-breaking space included)
    EXPECT_EQ(text::trim("\xA0"
                         "a\xE7\xE3o\xA0"),
              "\xA0"
              "a\xE7\xE3o\xA0");
    EXPECT_EQ(text::trim("\x80 x \xFF"), "\x80 x \xFF");
}

TEST(Text, UpperAsciiTouchesOnlyAtoZ) {
    EXPECT_EQ(text::upperAscii("excluir 9z"), "EXCLUIR 9Z");
    // upperAscii changes a to z only; bytes above 127 and neighbouring punctuation stay.
    EXPECT_EQ(text::upperAscii("\xE7\xE3o{`"), "\xE7\xE3O{`");
}

TEST(Text, FoldCaseCoversWindows1252Letters) {
    const std::vector<std::pair<std::string, std::string>> same = {
        {"Mesa", "MESA"},
        {"a\xE7\xE3o", "A\xC7\xC3O"},      // ação / AÇÃO
        {"\x8A\x8C\x8E", "\x9A\x9C\x9E"},  // Š Œ Ž / š œ ž
        {"\x9F", "\xFF"},                  // Ÿ / ÿ
        {"\xDE", "\xFE"},                  // Þ / þ
    };
    // equalsIgnoreCase folds both sides before comparing, so unequal lengths never match.
    for (const auto& [a, b] : same) EXPECT_TRUE(text::equalsIgnoreCase(a, b)) << a;
    EXPECT_FALSE(text::equalsIgnoreCase("\xD7", "\xF7"));  // × and ÷ are not letters
    EXPECT_FALSE(text::equalsIgnoreCase("\xDF", "\xFF"));  // ß has no capital here
    EXPECT_FALSE(text::equalsIgnoreCase("a", "b"));
    EXPECT_FALSE(text::equalsIgnoreCase("ab", "a"));
    // Non-letters pass through foldCase unchanged.
    EXPECT_EQ(text::foldCase("\xD7\xDF[@"), "\xD7\xDF[@");
}

TEST(Text, Left) {
    // Counts beyond the length give the whole text; zero or negative give "".
    EXPECT_EQ(text::left("abcdef", 3), "abc");
    EXPECT_EQ(text::left("abc", 10), "abc");
    EXPECT_EQ(text::left("abc", 0), "");
    EXPECT_EQ(text::left("abc", -2), "");
}

// CR, LF and CR LF each end one line; a final line end adds no empty line, so "\n\r\n" is two ends
// and "\r\r" two as well.
TEST(Text, SplitLinesAtEveryLineEnd) {
    using L = std::vector<std::string>;
    const std::vector<std::pair<std::string, L>> cases = {
        {"", L{}},
        {"a", L{"a"}},
        {"a\n", L{"a"}},
        {"a\r\nb\r\n", L{"a", "b"}},
        {"a\rb", L{"a", "b"}},
        {"a\n\nb", L{"a", "", "b"}},
        {"\n", L{""}},
        {"\r\n\r\n", L{"", ""}},
        {"a\n\r\nb", L{"a", "", "b"}},
        {"a\r\rb", L{"a", "", "b"}},
        {"x \ty\n", L{"x \ty"}},
    };
    for (const auto& [bytes, lines] : cases) EXPECT_EQ(text::splitLines(bytes), lines) << bytes;
}

// Any index outside the vector, negative included, gives "" instead of failing.
TEST(Text, LineAtBeyondTheEndIsEmpty) {
    const std::vector<std::string> lines = {"zero", "one"};
    EXPECT_EQ(text::lineAt(lines, 0), "zero");
    EXPECT_EQ(text::lineAt(lines, 1), "one");
    EXPECT_EQ(text::lineAt(lines, 2), "");
    EXPECT_EQ(text::lineAt(lines, -1), "");
    EXPECT_EQ(text::lineAt({}, 0), "");
}

// ---------------------------------------------------------------- files

class Folder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array.
        char tmpl[] = "/tmp/gustel-platform-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        ::chmod(dir.c_str(), 0700);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string file(const std::string& name) const { return dir + "/" + name; }
    // Sorted names other than "." and "..", used to prove no temporary file remains.
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        if (DIR* d = ::opendir(dir.c_str())) {
            while (dirent* e = ::readdir(d)) {
                std::string n = e->d_name;
                if (n != "." && n != "..") out.push_back(n);
            }
            ::closedir(d);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string dir;
};

const std::string kOld = "old line 0\r\nold line 1\r\n";

TEST_F(Folder, ExistsOnlyForFiles) {
    files::writeAllSafely(file("a.ini"), "x");
    EXPECT_TRUE(files::exists(file("a.ini")));
    EXPECT_FALSE(files::exists(file("missing.ini")));
    // A folder is not counted as an existing file.
    EXPECT_FALSE(files::exists(dir));
}

TEST_F(Folder, BytesComeBackUnchanged) {
    std::string all;
    // All 256 byte values plus line ends, to show neither zero bytes nor CR LF are translated.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    all += "\r\n\r\nend";
    files::writeAllSafely(file("bytes.bin"), all);
    EXPECT_EQ(files::readAll(file("bytes.bin")), all);
    files::writeAllSafely(file("empty.ini"), "");
    EXPECT_EQ(files::readAll(file("empty.ini")), "");
    // An empty file reads as no lines, not one empty line.
    EXPECT_TRUE(files::readLines(file("empty.ini")).empty());
}

TEST_F(Folder, ReadLinesAndJoinCrLf) {
    const std::vector<std::string> lines = {"COM1", "", "S", "N"};
    // Every line, the last included, ends with CR LF; no lines give "".
    EXPECT_EQ(files::joinCrLf(lines), "COM1\r\n\r\nS\r\nN\r\n");
    EXPECT_EQ(files::joinCrLf({}), "");
    files::writeAllSafely(file("ImpPalm.INI"), files::joinCrLf(lines));
    EXPECT_EQ(files::readLines(file("ImpPalm.INI")), lines);
}

TEST_F(Folder, ReadingAMissingFileThrowsNamingIt) {
    try {
        files::readAll(file("setup.INI"));
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // The error message carries the full path of the missing file.
        EXPECT_NE(std::string(e.what()).find(file("setup.INI")), std::string::npos) << e.what();
    }
    EXPECT_THROW(files::readLines(file("setup.INI")), std::runtime_error);
    // Reading a folder also throws.
    EXPECT_THROW(files::readAll(dir), std::runtime_error);
}

TEST_F(Folder, WriteReplacesTheOldFileAndLeavesNoTemporary) {
    files::writeAllSafely(file("ImpPalm.INI"), kOld);
    files::writeAllSafely(file("ImpPalm.INI"), "new\r\n");
    EXPECT_EQ(files::readAll(file("ImpPalm.INI")), "new\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"ImpPalm.INI"});
}

TEST_F(Folder, WriteIntoAMissingFolderThrows) {
    EXPECT_THROW(files::writeAllSafely(file("nope/ImpPalm.INI"), "x"), std::runtime_error);
    EXPECT_TRUE(entries().empty());
}

// The temporary file cannot be created (its name is taken by a folder): the
// old file stays as it was.
TEST_F(Folder, TemporaryThatCannotBeCreatedLeavesTheOldFile) {
    files::writeAllSafely(file("ImpPalm.INI"), kOld);
    // The temporary is named after the target plus ".tmp-" and the process id; a folder of that
    // name makes creation fail.
    const std::string tmp = file("ImpPalm.INI") + ".tmp-" + std::to_string(::getpid());
    ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
    EXPECT_THROW(files::writeAllSafely(file("ImpPalm.INI"), "new"), std::runtime_error);
    EXPECT_EQ(files::readAll(file("ImpPalm.INI")), kOld);
}

// A write that fails half-way (file size limit, as on a full disk): the old
// file stays whole and the partial temporary file is removed.
TEST_F(Folder, FailedWriteLeavesTheOldFileWhole) {
    files::writeAllSafely(file("ImpPalm.INI"), kOld);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ makes writes past the limit fail with an error instead of ending the
    // process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // A 4096-byte soft limit, far below the 200000 bytes written.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        files::writeAllSafely(file("ImpPalm.INI"), std::string(200000, 'x'));
    } catch (const std::runtime_error&) {
        threw = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(threw);
    EXPECT_EQ(files::readAll(file("ImpPalm.INI")), kOld);
    EXPECT_EQ(entries(), std::vector<std::string>{"ImpPalm.INI"});
}

// The new file cannot take the old one's place (a folder of that name).
TEST_F(Folder, FailedRenameRemovesTheTemporary) {
    // A folder under the target name makes the final rename fail; afterwards only that folder may
    // remain.
    ASSERT_EQ(::mkdir(file("ImpPalm.INI").c_str(), 0700), 0);
    EXPECT_THROW(files::writeAllSafely(file("ImpPalm.INI"), "new"), std::runtime_error);
    EXPECT_EQ(entries(), std::vector<std::string>{"ImpPalm.INI"});
}

// A folder the user may not write (permissions do not bind the superuser).
TEST_F(Folder, ReadOnlyFolderLeavesTheOldFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not apply to root";
    files::writeAllSafely(file("ImpPalm.INI"), kOld);
    // 0500 removes write permission, so the temporary cannot be created beside the old file.
    ASSERT_EQ(::chmod(dir.c_str(), 0500), 0);
    EXPECT_THROW(files::writeAllSafely(file("ImpPalm.INI"), "new"), std::runtime_error);
    EXPECT_EQ(files::readAll(file("ImpPalm.INI")), kOld);
}

// ---------------------------------------------------------------- regional

// Sets locale variables for one test and puts the old ones back.
class Environment : public ::testing::Test {
protected:
    // Records only the first original value of each variable, so repeated calls in one test still
    // restore what was there before it; a null value unsets.
    void set(const char* name, const char* value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Puts back each recorded variable, unsetting those that were absent.
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    // Sets all four variables at once so no value from the outer environment leaks in.
    void only(const char* lcAll, const char* lcNumeric, const char* lcTime, const char* lang) {
        set("LC_ALL", lcAll);
        set("LC_NUMERIC", lcNumeric);
        set("LC_TIME", lcTime);
        set("LANG", lang);
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(Regional, FixedValue) {
    const RegionalSettings r = RegionalSettings::fixed();
    EXPECT_EQ(r.decimalSeparator, ',');
    EXPECT_EQ(r.formatDate(test::sampleTime()), "25/12/2010");
    EXPECT_EQ(r.formatTime(test::sampleTime()), "13:45:10");
}

TEST_F(Environment, BrazilianPortuguese) {
    only("pt_BR.UTF-8", nullptr, nullptr, nullptr);
    const RegionalSettings r = RegionalSettings::fromSystem();
    EXPECT_EQ(r.decimalSeparator, ',');
    EXPECT_EQ(r.formatDate(test::sampleTime()), "25/12/2010");
    EXPECT_EQ(r.formatTime(test::sampleTime()), "13:45:10");
}

TEST_F(Environment, CLocale) {
    only("C", nullptr, nullptr, nullptr);
    const RegionalSettings r = RegionalSettings::fromSystem();
    // Under C the separator is '.' and dates take the month-first two-digit-year form.
    EXPECT_EQ(r.decimalSeparator, '.');
    EXPECT_EQ(r.formatDate(test::sampleTime()), "12/25/10");
    EXPECT_EQ(r.formatTime(test::sampleTime()), "13:45:10");
}

TEST_F(Environment, NoVariablesMeansC) {
    only(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(RegionalSettings::fromSystem().decimalSeparator, '.');
}

// LC_NUMERIC decides the separator and LC_TIME the date, each before LANG; LANG applies only to
// unset categories.
TEST_F(Environment, CategoryThenLang) {
    only(nullptr, "pt_BR.UTF-8", nullptr, "C");
    RegionalSettings r = RegionalSettings::fromSystem();
    EXPECT_EQ(r.decimalSeparator, ',');
    EXPECT_EQ(r.formatDate(test::sampleTime()), "12/25/10");

    only(nullptr, nullptr, "pt_BR.UTF-8", "C");
    r = RegionalSettings::fromSystem();
    EXPECT_EQ(r.decimalSeparator, '.');
    EXPECT_EQ(r.formatDate(test::sampleTime()), "25/12/2010");

    only(nullptr, nullptr, nullptr, "pt_BR.UTF-8");
    EXPECT_EQ(RegionalSettings::fromSystem().decimalSeparator, ',');

    // LC_ALL wins over the categories
    only("C", "pt_BR.UTF-8", "pt_BR.UTF-8", "pt_BR.UTF-8");
    EXPECT_EQ(RegionalSettings::fromSystem().decimalSeparator, '.');
}

// A locale that is not installed reads as C.
TEST_F(Environment, UnknownLocaleReadsAsC) {
    only("xx_YY.UNKNOWN", nullptr, nullptr, nullptr);
    const RegionalSettings r = RegionalSettings::fromSystem();
    EXPECT_EQ(r.decimalSeparator, '.');
    EXPECT_EQ(r.formatTime(test::sampleTime()), "13:45:10");
}

// The formats of tickets and bills: a session without a language (C, POSIX,
// nothing set, a locale not installed) takes pt_BR's; a session with one
// keeps its own; regional/localidade names the locale over the session's.
TEST_F(Environment, TicketFormatsForASessionWithoutALanguage) {
    struct Case {
        const char *lcAll, *lcNumeric, *lang;
        std::string named;
        char decimal;
        std::string date;
        std::string note;  // a part of the log's note; "" for none
    };
    const std::vector<Case> cases = {
        {"C.UTF-8", nullptr, nullptr, "", ',', "25/12/2010", "sem idioma (C.UTF-8)"},
        {"C", nullptr, nullptr, "", ',', "25/12/2010", "formatos regionais de pt_BR"},
        {"POSIX", nullptr, nullptr, "", ',', "25/12/2010", "sem idioma (POSIX)"},
        {nullptr, nullptr, nullptr, "", ',', "25/12/2010", "sem idioma (C)"},
        {"xx_YY.UTF-8", nullptr, nullptr, "", ',', "25/12/2010", "sem idioma (xx_YY.UTF-8)"},
        {"pt_BR.UTF-8", nullptr, nullptr, "", ',', "25/12/2010", ""},
        {nullptr, "C", "pt_BR.UTF-8", "", ',', "25/12/2010", "sem idioma (C)"},
        {"C.UTF-8", nullptr, nullptr, "pt_BR", ',', "25/12/2010", "de pt_BR (regional/localidade)"},
        {"C.UTF-8", nullptr, nullptr, "pt_BR.UTF-8", ',', "25/12/2010", "(regional/localidade)"},
        {"pt_BR.UTF-8", nullptr, nullptr, "C", '.', "12/25/10", "de C (regional/localidade)"},
        {"pt_BR.UTF-8", nullptr, nullptr, "xx_YY", ',', "25/12/2010",
         "\"xx_YY\" (regional/localidade) n\xE3o instalada"},
    };
    // forTickets replaces the note on every call, emptying it when there is nothing to say.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " / " + c.named);
        only(c.lcAll, c.lcNumeric, nullptr, c.lang);
        // Starts non-empty so the cases expecting "" prove the note is cleared.
        std::string note = "before";
        const RegionalSettings r = RegionalSettings::forTickets(c.named, note);
        EXPECT_EQ(r.decimalSeparator, c.decimal);
        EXPECT_EQ(r.formatDate(test::sampleTime()), c.date);
        EXPECT_EQ(r.formatTime(test::sampleTime()), "13:45:10");
        if (c.note.empty())
            EXPECT_EQ(note, "");
        else
            EXPECT_NE(note.find(c.note), std::string::npos) << note;
    }
}

// strftime-style conversions with E, O and - modifiers accepted; %% gives %, while an unknown
// conversion and a trailing % are kept literally.
TEST(Regional, DateTimePatternConversions) {
    std::tm t = test::sampleTime();
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"%d/%m/%Y", "25/12/2010"}, {"%d.%m.%y", "25.12.10"},
        {"%H:%M:%S", "13:45:10"},   {"%I:%M %p", "01:45 PM"},
        {"%T", "13:45:10"},         {"%R", "13:45"},
        {"%D", "12/25/10"},         {"%F", "2010-12-25"},
        {"%r", "01:45:10 PM"},      {"%-d/%Om/%EY", "25/12/2010"},
        {"dia %d%%", "dia 25%"},    {"%q", "%q"},
        {"end %", "end %"},         {"", ""},
    };
    for (const auto& [pattern, expected] : cases)
        EXPECT_EQ(formatDateTimePattern(pattern, t), expected) << pattern;

    std::tm early{};
    early.tm_year = 2009 - 1900;
    early.tm_mon = 0;
    early.tm_mday = 5;
    early.tm_hour = 0;
    early.tm_min = 7;
    early.tm_sec = 3;
    EXPECT_EQ(formatDateTimePattern("%d/%m/%Y %H:%M:%S", early), "05/01/2009 00:07:03");
    // %e pads the day with a space; hour 0 prints as 12 AM and hour 12 as 12 PM.
    EXPECT_EQ(formatDateTimePattern("%e|%I %p", early), " 5|12 AM");
    early.tm_hour = 12;
    EXPECT_EQ(formatDateTimePattern("%I %p", early), "12 PM");
}

}  // namespace

// The log file: one CR LF line per call after the time, Windows-1252 bytes as
// given; at its size limit it moves to .1 (and .1 to .2 ...), the oldest
// going, so that at most `keep` files exist.
TEST(Log, LinesGoToTheFileWhichIsRotated) {
    char tmpl[] = "/tmp/gustel-log-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string folder = tmpl;
    const std::string path = folder + "/gustel-tablet.log";
    // A 200-byte limit keeping three files: the log itself, .1 and .2.
    setLogFile(path, 200, 3);
    testing::internal::CaptureStderr();
    std::tm when = test::sampleTime();
    logLine(when, "Configura\xE7\xE3o gravada\nem duas linhas");
    // The newline inside the message becomes a space, so one call always writes one line.
    EXPECT_EQ(files::readAll(path), "2010-12-25 13:45:10 Configura\xE7\xE3o gravada em duas linhas\r\n");
    // About 30 bytes per line, well over three files' worth, so rotation must drop the oldest.
    for (int i = 0; i < 40; ++i) logLine(when, "linha " + std::to_string(i));
    const std::string err = testing::internal::GetCapturedStderr();
    // Stops file logging before the files are read back.
    setLogFile("");
    // Standard error ends each line with LF alone.
    EXPECT_NE(err.find("2010-12-25 13:45:10 linha 39\n"), std::string::npos);
    EXPECT_TRUE(files::exists(path + ".1"));
    EXPECT_TRUE(files::exists(path + ".2"));
    EXPECT_FALSE(files::exists(path + ".3"));
    for (const std::string& f : {path, path + ".1", path + ".2"})
        EXPECT_LE(files::readAll(f).size(), 200u) << f;
    EXPECT_NE(files::readAll(path).find("linha 39\r\n"), std::string::npos);
    std::filesystem::remove_all(folder);
}

// Standard error speaks the terminal's language: UTF-8 under a UTF-8
// locale, the bytes as given otherwise; the file stays Windows-1252.
TEST(Log, StandardErrorIsUtf8UnderAUtf8Locale) {
    char tmpl[] = "/tmp/gustel-log-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string folder = tmpl;
    const std::string path = folder + "/gustel-tablet.log";
    setLogFile(path);
    const std::tm when = test::sampleTime();
    struct Case {
        const char* locale;
        std::string err;
    };
    const Case cases[] = {
        {"C.UTF-8", "2010-12-25 13:45:10 Configura\xC3\xA7\xC3\xA3o gravada \xE2\x82\xAC\n"},
        {"C", "2010-12-25 13:45:10 Configura\xE7\xE3o gravada \x80\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // Sets the process locale the logger consults for standard error; it is reset to C after
        // the loop.
        ASSERT_NE(std::setlocale(LC_ALL, c.locale), nullptr);
        testing::internal::CaptureStderr();
        logLine(when, "Configura\xE7\xE3o gravada \x80");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    }
    std::setlocale(LC_ALL, "C");
    setLogFile("");
    // The file gets the same bytes under both locales, each line ended by CR LF.
    EXPECT_EQ(files::readAll(path),
              "2010-12-25 13:45:10 Configura\xE7\xE3o gravada \x80\r\n"
              "2010-12-25 13:45:10 Configura\xE7\xE3o gravada \x80\r\n");
    std::filesystem::remove_all(folder);
}
