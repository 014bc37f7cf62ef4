#pragma once
// Opening the main database at start: at the server address, without
// holding the start for a person; the fall-back to the local path comes when
// the operator asks for it in the connection error window ("Conectar").
#include <chrono>
#include <optional>
#include <string>

#include "data/Firebird.h"

namespace gustel {

// How long the start waits for the server's answer before it goes on
// without the main database (the look goes on by itself, within the
// connection's limits, and the relay's cycles try it again).
inline constexpr std::chrono::milliseconds kStartAnswer{3000};

// Sets the database text of logon from the server address
// (paths::mainDatabaseText) and opens it, waiting at most `within`:
//   - without an address (trimmed, empty): the local path; its failure is
//     logged and otherwise silent;
//   - with an address that does not open: returns the client's error text
//     (or that the server did not answer); logon keeps the server's text,
//     and the caller shows the connection error window, which does not hold
//     the start.
// nullopt when opened, or when there is no address.
std::optional<std::string> openMainDatabase(db::Connection& logon, const std::string& serverAddress,
                                            std::chrono::milliseconds within = kStartAnswer);

// "Conectar" in the connection error window: logon's text becomes the local
// path and it is opened once. Returns nullopt when it opened, otherwise the
// text of the box that says what failed and what to try (the client's own
// text below).
std::optional<std::string> fallBackToLocalPath(db::Connection& logon);

}  // namespace gustel
