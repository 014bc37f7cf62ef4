#pragma once
// Where the program's log goes: gustel-tablet.log in the install folder, or,
// when the install folder is missing, in the user's state folder
// (platform/Paths.h, userStateLogFile), so that a start with VELMORA_BARES
// naming no folder still leaves its lines somewhere a person can find them.
#include <string>

namespace gustel {

struct LogPlace {
    std::string file;                   // "" when no place could be had
    bool installFolderMissing = false;  // the log is not in the install folder
};

// Chooses the place and sets the log file there (platform/Log.h).
LogPlace openProgramLog();

}  // namespace gustel
