#include "startup/MainDatabase.h"

#include <exception>

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace gustel {

namespace {

// Connects; the error text when it fails, "" when connected.
bool tryConnect(db::Connection& logon, std::string& error) {
    try {
        logon.connect();
        return true;
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "Unknown error while connecting to the database";
    }
    if (logon.connected()) logon.disconnect();
    return false;
}

}  // namespace

bool openMainDatabase(db::Connection& logon, const std::string& serverAddress,
                      const ConnectionErrorWindow& errorWindow, MessageBox& errors) {
    if (logon.connected()) logon.disconnect();
    logon.setDatabaseText(paths::mainDatabaseText(serverAddress));
    std::string error;
    if (tryConnect(logon, error)) {
        logLine("Main database opened: " + logon.databaseText());
        return false;
    }
    logLine("Main database " + logon.databaseText() + " could not be opened: " + error);
    if (text::trim(serverAddress).empty()) return false;  // local path failed: nothing shown

    const bool endRequested = errorWindow ? errorWindow(serverAddress, error) : false;
    logon.setDatabaseText(paths::mainDatabaseText(""));
    if (!tryConnect(logon, error)) {
        logLine("Main database " + logon.databaseText() +
                " (local path) could not be opened either: " + error);
        errors.show(error);
    } else {
        logLine("Main database opened on the local path instead: " + logon.databaseText());
    }
    return endRequested;
}

}  // namespace gustel
