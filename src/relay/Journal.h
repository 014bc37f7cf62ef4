#pragma once
// The relay journal: the tablet database's record of every order row on its
// way to the kitchen and into the main database, so that each row arrives
// there exactly once, and its ticket is printed again only marked as a
// possible repeat, whatever stops the program, the server or a statement.
//
// A batch's rows are relayed in this order, the kitchen first:
//   1. one tablet transaction records the rows as being sent ('B');
//   2. the kitchen ticket is sent;
//   3. a main id N is drawn for each row (generator MESA), and one tablet
//      transaction records the ticket and "row R becomes item N" ('S'):
//      from here on the rows are not printed again. When the ids cannot be
//      drawn, the transaction records the rows as printed ('P') instead, and
//      a later cycle draws them and records 'S' on its own;
//   4. one main transaction inserts the items;
//   5. one tablet transaction marks the rows 'EXCLUIR' and removes their
//      entries.
// A failure of the main database in steps 3 and 4 leaves the rows printed
// and pending: later cycles transfer them without printing again. Entries
// still there at the start of a cycle are completed: 'B' rows are sent again
// with the repeat marker, 'P' rows transferred, 'S' rows with item N present
// marked, absent inserted (while their table is open), then marked. A row
// whose own values the main database refuses (or that cannot be read as the
// transfer reads it, or whose values the main table cannot hold) is set aside
// ('X' before its ticket, 'Y' after): its entry says why, the row stays as it
// is, and no cycle touches it until the operator retries or discards it. A
// 'Y' row tried again is transferred without printing again.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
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

// A statement of the main database failed during a transfer or a repair:
// the rows wait, printed, for a later cycle.
class MainDatabaseError : public db::DatabaseError {
public:
    explicit MainDatabaseError(const db::DatabaseError& e)
        : db::DatabaseError(e.what(), e.sqlState(), e.connectionLost()) {}
};

// Completes an 'S' entry left by an interrupted transfer. openTables: the
// table numbers open now, read when first needed. Returns the error when
// the row had to be set aside. A failure of the main database comes as
// MainDatabaseError.
std::optional<std::string> completeEntry(const TransferParts& parts, const JournalEntry& entry,
                                         std::optional<std::set<std::string>>& openTables);

// Whether a row can be transferred as it was read: its columns read as the
// transfer reads them. Returns the error otherwise.
std::optional<std::string> unreadableRow(const OrderRow& row);

// A journal entry whose item is not in the main database is completed only
// while the row's table is open there and within this many minutes;
// otherwise the row is set aside with one of these reasons.
inline constexpr int kRepairLimitMinutes = 30;
inline constexpr const char* kRepairTableClosed =
    "item interrompido e a mesa j\xE1 foi fechada no sistema: confira a conta antes de tentar de novo";
inline constexpr const char* kRepairTooOld =
    "item interrompido h\xE1 mais de 30 minutos: confira a mesa antes de tentar de novo";

// Step 1 for rows that another relay may be relaying at the same time: each
// row is recorded only while it is pending and no entry holds it, in a
// transaction of the caller's (committed by the caller) that conflicts with
// another relay's. Returns the ids of the rows recorded, ascending; the
// others are left to the relay that has them. A conflict with another relay
// undoes only the claim, and claims nothing.
std::vector<int32_t> claimBeingSent(db::Transaction& tx, const OrderBatch& batch);
// Step 3's ids: one drawn for each row. A failure of the main database
// comes as MainDatabaseError.
std::vector<int32_t> drawItemIds(db::Connection& mainDb, size_t count);
// Step 3: the ticket records and the rows, in one transaction: 'S' with
// their item ids when itemIds holds one for each row, 'P' otherwise.
// Returns the ids of the ticket records, in the order of tickets.
std::vector<int32_t> recordPrinted(db::Connection& tablet, const OrderBatch& batch,
                                   const std::vector<sql::TicketInsert>& tickets,
                                   const std::vector<int32_t>& itemIds = {});
// The same records in a transaction of the caller's, committed by the caller.
std::vector<int32_t> recordPrinted(db::Transaction& tx, const OrderBatch& batch,
                                   const std::vector<sql::TicketInsert>& tickets,
                                   const std::vector<int32_t>& itemIds = {});
// A batch's records ('P', as recordPrinted without item ids) and the next
// batch's claim (as claimBeingSent), in the caller's transaction: in one
// exchange with the server when they fit in one statement. A conflict with
// another relay undoes only the claim, and claims nothing.
struct RecordedAndClaimed {
    std::vector<int32_t> recorded;  // the ticket records' ids, in the order of tickets
    std::vector<int32_t> claimed;   // the rows claimed, ascending
};
RecordedAndClaimed recordAndClaim(db::Transaction& tx, const OrderBatch& printed,
                                  const std::vector<sql::TicketInsert>& tickets, const OrderBatch& claim);
// Steps 4 and 5 for rows recorded with their item ids (itemIds, one for each
// row); for rows only printed (itemIds empty) the ids are drawn and recorded
// first. lastItemId follows each item inserted. Returns the rows set aside,
// with their errors. A failure of the main database comes as
// MainDatabaseError, the rows left printed (or on their way, for the repair
// to complete).
std::map<int32_t, std::string> transferBatch(const TransferParts& parts, const OrderBatch& batch,
                                             int32_t& lastItemId, std::vector<int32_t> itemIds = {});

// The operator's choices for a set-aside row: try it again in the next cycle,
// or remove it from the tablet database.
void retrySetAsideRow(db::Connection& tablet, int32_t tabletId);
void discardSetAsideRow(db::Connection& tablet, int32_t tabletId);

}  // namespace gustel
