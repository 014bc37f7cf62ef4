#pragma once
// The program's log line: "YYYY-MM-DD hh:mm:ss " and the text, line breaks
// inside the text turned into blanks, written as one line to standard error.
#include <ctime>
#include <string>

namespace gustel {

// The line as written, without its line end.
std::string logLineText(const std::tm& when, const std::string& text);
// Writes the line for the given time, or for now. Never throws.
void logLine(const std::tm& when, const std::string& text);
void logLine(const std::string& text);

}  // namespace gustel
