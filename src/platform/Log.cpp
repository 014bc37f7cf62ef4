#include "platform/Log.h"

#include <langinfo.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/Clock.h"
#include "platform/Codec.h"
#include "platform/Regional.h"

namespace gustel {

namespace {

struct LogFile {
    std::mutex mutex;
    std::string path;
    long maxBytes = 0;
    int keep = 0;
};

LogFile& logFile() {
    static LogFile f;
    return f;
}

std::string numbered(const std::string& path, int n) {
    return n == 0 ? path : path + "." + std::to_string(n);
}

// Appends one line; rotates first when the file is full.
void appendToFile(const std::string& line) {
    LogFile& f = logFile();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (f.path.empty()) return;
    std::FILE* out = std::fopen(f.path.c_str(), "ab");
    if (!out) return;
    std::fseek(out, 0, SEEK_END);
    if (std::ftell(out) + static_cast<long>(line.size()) > f.maxBytes && std::ftell(out) > 0) {
        std::fclose(out);
        std::remove(numbered(f.path, f.keep - 1).c_str());
        for (int n = f.keep - 2; n >= 0; --n)
            std::rename(numbered(f.path, n).c_str(), numbered(f.path, n + 1).c_str());
        out = std::fopen(f.path.c_str(), "ab");
        if (!out) return;
    }
    std::fwrite(line.data(), 1, line.size(), out);
    std::fclose(out);
}

// Whether the process's locale (as set from the environment, which
// QApplication does) writes UTF-8.
bool utf8Locale() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

}  // namespace

std::string logLineText(const std::tm& when, const std::string& text) {
    std::string line = formatDateTimePattern("%Y-%m-%d %H:%M:%S", when) + " " + text;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

void logLine(const std::tm& when, const std::string& text) {
    try {
        const std::string line = logLineText(when, text);
        // A terminal whose locale is UTF-8 shows accents only in UTF-8; the
        // file keeps the install folder's Windows-1252.
        const std::string err = consoleText(line) + "\n";
        std::fwrite(err.data(), 1, err.size(), stderr);
        std::fflush(stderr);
        appendToFile(line + "\r\n");
    } catch (...) {
        // a log line is never worth an error of its own
    }
}

void logLine(const std::string& text) { logLine(SystemClock().now(), text); }

void setLogFile(const std::string& path, long maxBytes, int keep) {
    LogFile& f = logFile();
    std::lock_guard<std::mutex> lock(f.mutex);
    f.path = path;
    f.maxBytes = maxBytes;
    f.keep = keep < 1 ? 1 : keep;
}

std::string logFilePath() {
    LogFile& f = logFile();
    std::lock_guard<std::mutex> lock(f.mutex);
    return f.path;
}

std::string consoleText(const std::string& text) { return utf8Locale() ? codec::cp1252ToUtf8(text) : text; }

std::string systemErrorText(int errorNumber) {
    const std::string text = std::strerror(errorNumber);
    if (utf8Locale()) return codec::utf8ToCp1252(text);
    return text;
}

}  // namespace gustel
