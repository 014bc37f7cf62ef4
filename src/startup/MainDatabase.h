#pragma once
// Opening the main database at start: at the server address, and after the
// connection error window once more on the local path.
#include <functional>
#include <string>

#include "data/Firebird.h"
#include "platform/MessageBox.h"

namespace gustel {

// Shows the connection error window for the server address, modally.
// Returns true when the user chose to end the program ("Abortar").
// Shows the connection error window for the server address, with the
// client's own error text; true when "Abortar" was pressed.
using ConnectionErrorWindow = std::function<bool(const std::string& serverAddress, const std::string& error)>;

// Sets the database text of logon from the server address
// (paths::mainDatabaseText) and connects. When that fails:
//   - with an address (trimmed, not empty): shows errorWindow, then sets the
//     local path and connects once more; when that fails too, the client's
//     error text goes to errors;
//   - without an address: nothing is shown.
// Afterwards logon is connected or closed. Returns true when the end of the
// program was requested in the error window (start-up still runs to its end).
bool openMainDatabase(db::Connection& logon, const std::string& serverAddress,
                      const ConnectionErrorWindow& errorWindow, MessageBox& errors);

}  // namespace gustel
