/*
 * Chooses the log file by whether the install folder exists, then sets it with the size and
 * file-count limits.
 */
#include "startup/LogPlace.h"

#include "platform/Log.h"
#include "platform/Paths.h"

namespace gustel {

LogPlace openProgramLog() {
    LogPlace place;
    place.installFolderMissing = !paths::installFolderExists();
    place.file = place.installFolderMissing ? paths::userStateLogFile() : paths::logFile();
    setLogFile(place.file, kLogFileBytes, kLogFiles);
    return place;
}

}  // namespace gustel
