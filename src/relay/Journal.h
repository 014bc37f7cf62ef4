#pragma once
// The relay journal: the tablet database's record of every order row on its
// way into the main database, so that each row arrives there exactly once
// whatever stops the program, the server or a statement.
//
// A batch's rows are relayed in this order:
//   1. a main id N is drawn for each row (generator MESA);
//   2. the kitchen ticket is sent;
//   3. one tablet transaction records "row R becomes item N" for every row:
//      the ticket is out, and R is not printed again;
//   4. one main transaction inserts the items;
//   5. one tablet transaction marks the rows 'EXCLUIR' and removes their
//      entries.
// An entry still there at the start of a cycle is completed by
// repairJournal: item N present, the row is marked; absent, it is inserted
// from the row, then marked. A row whose own values the main database
// refuses (or that cannot be read as the transfer reads it) is set aside:
// its entry says why, the row stays as it is, and no cycle touches it until
// the operator retries or discards it.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/Firebird.h"
#include "data/Statements.h"
#include "platform/Clock.h"
#include "platform/Regional.h"
#include "relay/OrderBatch.h"
#include "relay/Relay.h"

namespace gustel {

using JournalEntry = sql::JournalEntry;
using sql::readJournal;

// Creates FECHAR, CONFIG and PROMOCAO where they are missing, each on its
// own: any error with one table is ignored and the next is tried. No row is
// inserted.
void ensureSideTables(db::Connection& tablet);

// Creates the side tables, the journal table and the ticket records when
// they are missing (status.journalReady says whether they are there).
// Errors go to the caller.
void ensureJournal(db::Connection& tablet, RelayStatus& status);

// The two databases a transfer writes, the clock of its log lines and the
// regional settings its statements write numbers in.
struct TransferParts {
    db::Connection& mainDb;
    db::Connection& tabletDb;
    Clock& clock;
    RegionalSettings regional;
};

// Completes the entries left unfinished, forgets those of set-aside rows that
// are gone, and returns the ids of the rows set aside (which the cycle
// skips). Errors that are not a row's own go to the caller.
std::map<int32_t, std::string> repairJournal(const TransferParts& parts);

// Sets a row aside with the error that stopped it.
void setRowAside(db::Connection& tablet, Clock& clock, int32_t tabletId, const std::string& error);

// Whether a row can be transferred as it was read: its columns read as the
// transfer reads them. Returns the error otherwise.
std::optional<std::string> unreadableRow(const OrderRow& row);

// Steps 1 and 3 to 5 above for a batch whose ticket the caller sends between
// drawItemIds and relayBatchRows. lastItemId follows each item inserted.
// The batch's ticket records go with the journal records, in one
// transaction; recorded (when given) is called once it is committed.
// Returns the rows set aside, with their errors.
std::vector<int32_t> drawItemIds(db::Connection& mainDb, size_t count);
std::map<int32_t, std::string> relayBatchRows(const TransferParts& parts, const OrderBatch& batch,
                                              const std::vector<int32_t>& ids, int32_t& lastItemId,
                                              const std::vector<sql::TicketInsert>& tickets = {},
                                              const std::function<void()>& recorded = {});

// The operator's choices for a set-aside row: try it again in the next cycle,
// or remove it from the tablet database.
void retrySetAsideRow(db::Connection& tablet, int32_t tabletId);
void discardSetAsideRow(db::Connection& tablet, int32_t tabletId);

}  // namespace gustel
