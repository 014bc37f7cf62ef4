#pragma once
// The program's log line: "YYYY-MM-DD hh:mm:ss " and the text, line breaks
// inside the text turned into blanks, written as one line to standard error
// (in UTF-8 when the locale's character set is UTF-8, as a terminal's is)
// and to the log file (Windows-1252).
#include <ctime>
#include <string>

namespace gustel {

// The line as written, without its line end.
std::string logLineText(const std::tm& when, const std::string& text);
// Writes the line for the given time, or for now: to standard error and,
// once setLogFile was called, to the log file. Never throws.
void logLine(const std::tm& when, const std::string& text);
void logLine(const std::string& text);

// The log file: Windows-1252 lines ended by CR LF, like the other files of
// the install folder. When it passes maxBytes it becomes path.1 (path.1
// becomes path.2 ..., the oldest of `keep` files goes) and a new one starts.
void setLogFile(const std::string& path, long maxBytes = 1024 * 1024, int keep = 5);
// The log file set, "" before.
std::string logFilePath();

// A Windows-1252 text as a terminal shows it: in UTF-8 when the locale's
// character set is UTF-8, unchanged otherwise.
std::string consoleText(const std::string& text);

// The operating system's text for an error number, in Windows-1252.
std::string systemErrorText(int errorNumber);

}  // namespace gustel
