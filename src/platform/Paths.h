#pragma once
// The one place that spells the install folder's files and the database
// texts. On Windows the fixed paths under "C:\Velmora\Bares\" are used as
// written; elsewhere every such file lives in the folder named by the
// environment variable VELMORA_BARES (default /srv/velmora/bares).
#include <string>

namespace gustel::paths {

// The install folder, without a trailing separator.
std::string installFolder();

std::string settingsFile();         // ImpPalm.INI
std::string networkSettingsFile();  // SetupRede.Ini
std::string mainSetupFile();        // setup.INI (main-system settings, read only)
std::string fontFile();             // fonte.INI (read only)
std::string logFile();              // gustel-tablet.log, the program's log
// gustel-tablet.ini: the program's own settings (the kitchen screen ...),
// beside ImpPalm.INI; read and written with QSettings.
std::string programSettingsFile();

// Whether the install folder is there (a folder).
bool installFolderExists();
// The log's place when the install folder is missing: the user's state
// folder, $XDG_STATE_HOME/gustel-tablet/gustel-tablet.log (default
// ~/.local/state/gustel-tablet/); its folder is created. "" when it cannot be.
std::string userStateLogFile();

std::string mainDatabasePath();    // VELMGUSTEL16.FDB
std::string tabletDatabasePath();  // VELMPALMS.FDB

// Database text of the main database: the local path when the server
// address, trimmed, is empty; otherwise the address unchanged (blanks
// included), ":" and the path.
std::string mainDatabaseText(const std::string& serverAddress);
// Database text of the tablet database: always the server of this computer.
std::string tabletDatabaseText();

}  // namespace gustel::paths
