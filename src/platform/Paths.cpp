/*
 * Builds every install-folder file path and database text in one place. Each accessor hands both
 * spellings to fixed(). On Windows, fixed() returns the absolute path exactly as written.
 * Elsewhere it appends the bare file name to installFolder(), which comes from an environment
 * variable or a default folder. userStateLogFile is a separate, per-user place for the log.
 */
#include "platform/Paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/Text.h"

namespace gustel::paths {

namespace {

#ifdef _WIN32
std::string fixed(const char* windowsPath, const char*) { return windowsPath; }
#else
// Only the bare file name is used here, joined with "/" after installFolder(), which never ends in
// a slash except for the root "/".
std::string fixed(const char*, const char* fileName) { return installFolder() + "/" + fileName; }
#endif

}  // namespace

std::string installFolder() {
#ifdef _WIN32
    return "C:\\Velmora\\Bares";
#else
    const char* v = std::getenv("VELMORA_BARES");
    // An unset or empty variable gives the default folder. The loop below strips trailing slashes
    // but keeps a lone "/", so "/opt/x//" becomes "/opt/x".
    std::string folder = (v && *v) ? v : "/srv/velmora/bares";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
#endif
}

std::string settingsFile() { return fixed("c:\\velmora\\Bares\\ImpPalm.INI", "ImpPalm.INI"); }
std::string networkSettingsFile() { return fixed("c:\\Velmora\\bares\\SetupRede.Ini", "SetupRede.Ini"); }
std::string mainSetupFile() { return fixed("c:\\velmora\\bares\\setup.INI", "setup.INI"); }
std::string fontFile() { return fixed("c:\\velmora\\bares\\fonte.INI", "fonte.INI"); }
std::string logFile() { return fixed("c:\\velmora\\bares\\gustel-tablet.log", "gustel-tablet.log"); }
bool installFolderExists() {
    std::error_code error;
    return std::filesystem::is_directory(installFolder(), error);
}

std::string userStateLogFile() {
    std::string folder;
    const char* state = std::getenv("XDG_STATE_HOME");
    // Only an absolute XDG_STATE_HOME is taken, as the XDG base directory rule asks; a relative or
    // empty one falls back to HOME.
    if (state && *state == '/') {
        folder = state;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) return {};
        folder = std::string(home) + "/.local/state";
    }
    folder += "/gustel-tablet";
    std::error_code error;
    // Failure is reported through error, not thrown; the is_directory check below decides, so an
    // existing folder passes and an unusable one gives "".
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) return {};
    return folder + "/gustel-tablet.log";
}


std::string programSettingsFile() {
    return fixed("c:\\velmora\\bares\\gustel-tablet.ini", "gustel-tablet.ini");
}
std::string mainDatabasePath() { return fixed("c:\\Velmora\\Bares\\VELMGUSTEL16.FDB", "VELMGUSTEL16.FDB"); }
std::string tabletDatabasePath() { return fixed("C:\\Velmora\\Bares\\VELMPALMS.FDB", "VELMPALMS.FDB"); }

std::string mainDatabaseText(const std::string& serverAddress) {
    if (text::trim(serverAddress).empty()) return mainDatabasePath();
    return serverAddress + ":" + mainDatabasePath();
}

std::string tabletDatabaseText() { return "127.0.0.1:" + tabletDatabasePath(); }

}  // namespace gustel::paths
