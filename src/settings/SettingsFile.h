#pragma once
// The settings file ImpPalm.INI: 19 lines of Windows-1252 text, each ended
// by CR LF, holding the values of the settings screen.
//
//   0      ComboBox1 (bill checks)      as typed, kept untrimmed
//   1      ComboBox2 (printer slot 1)   as typed, kept untrimmed
//   2, 3   Edit22 (feed lines)          a whole number; line 3 wins on load
//   4..6   ComboBox3..ComboBox5         as typed, kept untrimmed
//   7      CheckBox1 (group items)      "S" or "N"; ticked only for exactly "S"
//   8..12  Edit23..Edit27 (network addresses), trimmed on load
//   13     Edit28 (ticket font size)    trimmed on load, not validated
//   14..18 Edit29..Edit33 (port addresses), trimmed on load
#include <array>
#include <string>
#include <vector>

namespace gustel {

inline constexpr int kSettingsLineCount = 19;

// The confirmation shown after a save (Windows-1252 bytes).
inline constexpr const char* kSettingsSavedMessage = "   Configura\xE7\xE3o Gravada ....     ";

// The texts of the settings screen, as the file sees them. The initial values
// are the screen's values when there is no settings file.
struct SettingsValues {
    std::array<std::string, 5> selectors;         // ComboBox1..ComboBox5
    std::string feedLines = "7";                  // Edit22
    bool groupItems = false;                      // CheckBox1
    std::array<std::string, 5> networkAddresses;  // Edit23..Edit27
    std::string fontSize = "8";                   // Edit28
    std::array<std::string, 5> addresses;         // Edit29..Edit33
};

// The 19 lines of the file for these values (feed lines written as they are).
std::vector<std::string> settingsLines(const SettingsValues& values);

// Applies the lines of a loaded file, line 0 to 18 in order; a missing line
// reads as the empty text. A line 2 or 3 that is not a whole number leaves the
// feed lines as they were.
void applySettingsLines(const std::vector<std::string>& lines, SettingsValues& values);

// The save's check: feed lines that are not a whole number become "7".
void checkFeedLines(SettingsValues& values);

// Loads the file at path into values and memo (the file's lines). Returns
// false, changing nothing, when the file does not exist. Throws
// std::runtime_error with the system's text when it exists but cannot be read.
bool loadSettingsFile(const std::string& path, SettingsValues& values, std::vector<std::string>& memo);

// Checks the feed lines, builds the 19 lines and writes them safely over the
// file at path; memo then holds the lines. Throws std::runtime_error with the
// system's text when the file cannot be written: the old file stays as it
// was, and so does memo.
void saveSettingsFile(const std::string& path, SettingsValues& values, std::vector<std::string>& memo);

}  // namespace gustel
