#pragma once
// What a cycle reads from the main database besides the copy: the open
// tables and the waiters (read once a cycle, kept in memory and in the
// tablet database, the kept ones used while it cannot be read) and the main
// mesa table's columns; and what the status says while it fails.
#include <chrono>
#include <string>
#include <vector>

#include "data/Statements.h"
#include "relay/CycleProgress.h"
#include "relay/ItemCheck.h"
#include "relay/Relay.h"

namespace gustel {

// How long a cycle waits for the main database's sign of life before it
// goes on without it.
inline constexpr std::chrono::milliseconds kMainAnswer{500};

// The open tables (CabMesa) and the waiters of this cycle. Without a list
// read or kept, the main database's error goes to the caller.
const std::vector<std::string>& openTables(const RelayParts& parts, RelayState& relay,
                                           CycleProgress& progress);
const std::vector<sql::Waiter>& waiters(const RelayParts& parts, RelayState& relay, CycleProgress& progress);

// The waiter's name by code, from the waiter list kept; the code when the
// list has no such waiter.
std::string waiterName(const RelayParts& parts, RelayState& relay, CycleProgress& progress,
                       const std::string& code);

// The main mesa table's columns, read once; nothing while they cannot be
// read (the rows then go on unchecked, as the insert will check them).
const MainColumns* mainColumns(const RelayParts& parts, RelayState& relay, CycleProgress& progress);

// While the main database cannot be read or written, the status line and
// the log say that tickets go on and how many items wait.
void reportMainDatabase(const RelayParts& parts, RelayState& relay, const CycleProgress& progress);

}  // namespace gustel
