#pragma once
// One relay cycle: kitchen tickets and order transfer for every pending
// order batch (phase A), the clean-up, then the bill requests (phase B).
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "data/Statements.h"
#include "platform/Regional.h"
#include "relay/Relay.h"

namespace gustel {

// The text of a cycle that printed tickets it could not record.
inline constexpr const char* kRecordsWaiting = "Banco do tablet sem espa\xE7o: tickets em espera";
// The status of a cycle that went on without the main database.
inline constexpr const char* kMainWaiting =
    "Banco principal indispon\xEDvel: tickets continuam, itens aguardando";
// The same while it does not answer at all (its calls fail by the limits).
inline constexpr const char* kMainSilent = "Banco principal sem resposta: tickets continuam, itens aguardando";
inline constexpr const char* kNoAnswer = "n\xE3o respondeu";
// How long a cycle waits for the main database's sign of life before it
// goes on without it.
inline constexpr std::chrono::milliseconds kMainAnswer{500};

// Why a row without a usable key is set aside: "id ausente" (null) or "id
// repetido" (another pending row has it).
std::string keylessReason(const sql::OrderRow& row);

// Runs one cycle: first the journal's unfinished entries are completed. An
// error that is not a row's own (database, files of phase B) leaves by an
// exception; what was written stays written, and the journal lets the next
// cycle complete it.
void runRelayCycle(const RelayParts& parts, RelayState& relay);

// One cycle worked in slices, so that a long one (a backlog of thousands of
// rows) never holds the program's events: each step does the cycle's work
// until its time is spent (at least one piece of it) and says whether the
// cycle is done; the caller lets its events in between two steps. New
// orders noticed meanwhile (the order event) go to the kitchen at the start
// of the next step, before older rows that only wait for their transfer.
// runRelayCycle runs every step at once. A step's error ends the cycle, as
// runRelayCycle's would.
class RelayCycleRun {
public:
    RelayCycleRun(RelayParts parts, RelayState& relay);
    ~RelayCycleRun();
    RelayCycleRun(const RelayCycleRun&) = delete;
    RelayCycleRun& operator=(const RelayCycleRun&) = delete;

    // Works until budget is spent or the cycle is done; true when done.
    bool step(std::chrono::milliseconds budget);

private:
    struct State;
    std::unique_ptr<State> s_;
};

// The status line's text while a backlog is relayed ("Repassando itens
// pendentes: 3.875 de 10.000"); empty when none is.
std::string backlogText(const RelayStatus::Backlog& backlog, const RegionalSettings& regional);

// How long a step of a cycle worked in slices should take.
inline constexpr std::chrono::milliseconds kCycleStepBudget{30};

// A look at the pending rows (their highest id) outside a cycle, when an
// order notification comes: the cycles tell by them which rows arrived
// recently. keepLook keeps one (each cycle takes one too), with the newest
// look older than the settling time before it; older ones are of no more
// use.
void keepLook(RelayState& relay, int32_t maxId);
void lookAtPendingRows(RelayState& relay, db::Connection& tablet);

// The pieces of a cycle, shared with the benchmark's per-combination loop.

// The table number T that a CabMesa mesa value is looked up under:
// StripAccents, then a number in the regional format written "000000",
// otherwise the trimmed text.
std::string normalisedTableNumber(const std::string& mesa, const RegionalSettings& regional);
// How a value is compared to find the order batches worth asking the tablet
// database for: trimmed, letter case folded.
std::string pendingOrderKey(const std::string& value);
// What a cycle carries from batch to batch.
struct CycleProgress {
    int32_t lastItemId = 0;                            // the cycle's last generated item id
    std::map<int32_t, std::string> setAside;           // tablet rows set aside, with their errors
    std::set<int> heldSlots;                           // slots whose new tickets wait (slotKey)
    sql::KeylessIds keyless;                           // pending rows without a usable key
    std::set<int32_t> printedUnrecorded;               // rows printed whose records wait to be written
    std::string recordError;                           // why a batch's records could not be written
    std::set<int32_t> inJournal;                       // rows the journal holds on their way
    std::optional<std::string> mainError;              // the main database failed in this cycle
    bool openTablesRead = false, waitersRead = false;  // the lists were asked for in this cycle
};

// Completes what the journal holds at the start of a cycle: batches printed
// and not recorded (in memory), rows being sent when the relay stopped (sent
// again with the repeat marker), rows printed and not transferred, items on
// their way. A failure of the main database stops only the transfers.
void completeJournal(const RelayParts& parts, RelayState& relay, CycleProgress& progress);

// One order batch: runs the batch query on the tablet database and, when it
// has rows, reads them into values (leaving out rows set aside, and setting
// aside those that cannot be read), composes the kitchen ticket under the
// waiter's name, sends it (twice for slot 5) and relays every row through
// the journal. Returns whether the query found rows.
bool relayOrderBatch(const RelayParts& parts, RelayState& relay, const std::string& table, int slot,
                     const std::string& waiterCode, const std::string& waiterName, CycleProgress& progress);

}  // namespace gustel
