/*
 * Opens the main database at start, and later at the local path on request. Both log what
 * happened. A failure meant to be shown comes back as text, and nullopt means nothing to show.
 */
#include "startup/MainDatabase.h"

#include <exception>

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "relay/Relay.h"
#include "windows/FailureText.h"

namespace gustel {

std::optional<std::string> openMainDatabase(db::Connection& logon, const std::string& serverAddress,
                                            std::chrono::milliseconds within) {
    // An open connection is closed first so that the new database text is the one opened.
    if (logon.connected()) logon.disconnect();
    logon.setDatabaseText(paths::mainDatabaseText(serverAddress));
    const std::optional<std::string> error = logon.check(within);
    if (!error) {
        logLine("Banco principal aberto: " + logon.databaseText());
        return std::nullopt;
    }
    logLine("Banco principal " + logon.databaseText() +
            " n\xE3o p\xF4"
            "de ser aberto: " +
            *error);
    // Without an address the text tried was the local path, so its error stays in the log.
    if (text::trim(serverAddress).empty()) return std::nullopt;  // local path failed: nothing shown
    return error;
}

std::optional<std::string> fallBackToLocalPath(db::Connection& logon) {
    logon.disconnect();
    logon.setDatabaseText(paths::mainDatabaseText(""));
    std::string error;
    try {
        // connect reports failure by throwing; the exception's text becomes the error logged and
        // described.
        logon.connect();
        logLine("Banco principal aberto no caminho local: " + logon.databaseText());
        return std::nullopt;
    } catch (const std::exception& e) {
        error = e.what();
    }
    logLine("Banco principal " + logon.databaseText() +
            " (caminho local) tamb\xE9m n\xE3o p\xF4"
            "de ser aberto: " +
            error);
    // What failed and what to try, the client's own text below.
    FailurePlaces places;
    // The failure box is built around this connection, now holding the local path, and the log
    // file's place.
    places.main = &logon;
    places.logFile = logFilePath();
    return describeFailure(RelayState::databaseErrorText(logon, "principal", error), places).boxText();
}

}  // namespace gustel
