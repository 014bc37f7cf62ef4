#pragma once
// Where the program's log goes: gustel-tablet.log in the install folder, or,
// when the install folder is missing, in the user's state folder
// (platform/Paths.h, userStateLogFile), so that a start with VELMORA_BARES
// naming no folder still leaves its lines somewhere a person can find them.
#include <string>

namespace gustel {

// How much of the log is kept: two weeks and more of a busy service. At one
// order a second the log grows about 850 kB an hour; the 20 full files of
// 16 MiB kept beside the one in use hold some 16 days of it, and the folder
// never holds more than these 21 files (336 MiB).
inline constexpr long kLogFileBytes = 16L * 1024 * 1024;
inline constexpr int kLogFiles = 21;
inline constexpr long kLogBytesAnHourAtOneOrderASecond = 850L * 1000;
static_assert((kLogFiles - 1) * kLogFileBytes >= 14L * 24 * kLogBytesAnHourAtOneOrderASecond,
              "the log keeps 14 days at one order a second");

struct LogPlace {
    std::string file;                   // "" when no place could be had
    bool installFolderMissing = false;  // the log is not in the install folder
};

// Chooses the place and sets the log file there (platform/Log.h).
LogPlace openProgramLog();

}  // namespace gustel
