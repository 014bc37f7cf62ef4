#include "platform/Log.h"

#include <cstdio>

#include "platform/Regional.h"

namespace gustel {

std::string logLineText(const std::tm& when, const std::string& text) {
    std::string line = formatDateTimePattern("%Y-%m-%d %H:%M:%S", when) + " " + text;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

void logLine(const std::tm& when, const std::string& text) {
    try {
        const std::string line = logLineText(when, text) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    } catch (...) {
        // a log line is never worth an error of its own
    }
}

void logLine(const std::string& text) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    logLine(tm, text);
}

}  // namespace gustel
