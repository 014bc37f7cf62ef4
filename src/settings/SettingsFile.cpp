/*
 * Converts the settings screen's values to and from the lines of the settings file. Load copies
 * every raw line into memo and then applies them to the values. Save normalizes the feed lines,
 * builds the 19 lines, writes them with CR LF endings, and only then stores them as memo.
 */
#include "settings/SettingsFile.h"

#include <charconv>

#include "output/TextHelpers.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace gustel {

namespace {

// Sixteen characters are enough for any int32_t, which takes at most 11 characters with its sign.
std::string decimal(int32_t n) {
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, r.ptr);
}

void applyFeedLines(const std::string& line, SettingsValues& values) {
    // The number read is written back in decimal rather than copied as typed, and a line that does
    // not read as a number changes nothing.
    if (auto n = readInteger(line)) values.feedLines = decimal(*n);
}

}  // namespace

std::vector<std::string> settingsLines(const SettingsValues& v) {
    std::vector<std::string> lines;
    lines.reserve(kSettingsLineCount);
    lines.push_back(v.selectors[0]);
    lines.push_back(v.selectors[1]);
    lines.push_back(v.feedLines);
    lines.push_back(v.feedLines);
    lines.push_back(v.selectors[2]);
    lines.push_back(v.selectors[3]);
    lines.push_back(v.selectors[4]);
    lines.push_back(v.groupItems ? "S" : "N");
    for (const auto& a : v.networkAddresses) lines.push_back(a);
    lines.push_back(v.fontSize);
    for (const auto& a : v.addresses) lines.push_back(a);
    return lines;
}

void applySettingsLines(const std::vector<std::string>& lines, SettingsValues& v) {
    auto line = [&](int n) { return text::lineAt(lines, n); };
    v.selectors[0] = line(0);
    v.selectors[1] = line(1);
    applyFeedLines(line(2), v);
    applyFeedLines(line(3), v);
    v.selectors[2] = line(4);
    v.selectors[3] = line(5);
    v.selectors[4] = line(6);
    v.groupItems = line(7) == "S";
    for (int i = 0; i < 5; ++i) v.networkAddresses[static_cast<size_t>(i)] = text::trim(line(8 + i));
    v.fontSize = text::trim(line(13));
    for (int i = 0; i < 5; ++i) v.addresses[static_cast<size_t>(i)] = text::trim(line(14 + i));
}

void checkFeedLines(SettingsValues& v) {
    if (!readInteger(v.feedLines)) v.feedLines = "7";
}

bool loadSettingsFile(const std::string& path, SettingsValues& values, std::vector<std::string>& memo) {
    if (!files::exists(path)) return false;
    std::vector<std::string> lines = files::readLines(path);
    // Memo holds the file exactly as read, even when it has more or fewer than 19 lines.
    memo = lines;
    applySettingsLines(lines, values);
    return true;
}

void saveSettingsFile(const std::string& path, SettingsValues& values, std::vector<std::string>& memo) {
    checkFeedLines(values);
    std::vector<std::string> lines = settingsLines(values);
    files::writeAllSafely(path, files::joinCrLf(lines));
    // Memo changes only after the write returns, so a throw from writeAllSafely leaves it as it
    // was.
    memo = std::move(lines);
}

}  // namespace gustel
