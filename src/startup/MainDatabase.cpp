#include "startup/MainDatabase.h"

#include <exception>

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "relay/Relay.h"
#include "settings/FailureText.h"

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
        logLine("Banco principal aberto: " + logon.databaseText());
        return false;
    }
    logLine("Banco principal " + logon.databaseText() +
            " n\xE3o p\xF4"
            "de ser aberto: " +
            error);
    if (text::trim(serverAddress).empty()) return false;  // local path failed: nothing shown

    const bool endRequested = errorWindow ? errorWindow(serverAddress, error) : false;
    logon.setDatabaseText(paths::mainDatabaseText(""));
    if (!tryConnect(logon, error)) {
        logLine("Banco principal " + logon.databaseText() +
                " (caminho local) tamb\xE9m n\xE3o p\xF4"
                "de ser aberto: " +
                error);
        // What failed and what to try, the client's own text below.
        FailurePlaces places;
        places.main = &logon;
        places.logFile = logFilePath();
        errors.show(
            describeFailure(RelayState::databaseErrorText(logon, "principal", error), places).boxText());
    } else {
        logLine("Banco principal aberto no caminho local: " + logon.databaseText());
    }
    return endRequested;
}

}  // namespace gustel
