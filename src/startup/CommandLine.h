#pragma once
// The command line, answered before any window or display is needed:
// --help (-h) and --version print in Portuguese and end the program with 0;
// an option it does not know, or an argument, is told on standard error and
// ends it with 2. Qt's own options (-platform offscreen, -style ...) pass on
// to the application.
#include <cstdio>
#include <optional>
#include <string>

namespace gustel {

// The program's version, as the package names it.
std::string programVersion();

// The exit status when the command line ends the program here; nothing when
// it goes on to start.
std::optional<int> answerCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace gustel
