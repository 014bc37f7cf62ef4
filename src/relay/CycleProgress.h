#pragma once
// What a relay cycle carries from piece to piece, and its pieces of work.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "data/Firebird.h"
#include "data/Statements.h"
#include "relay/Journal.h"
#include "relay/Relay.h"

namespace gustel {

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

// The main database failed in this cycle: its first error is kept, and the
// rest of the cycle goes on without it.
void mainDown(CycleProgress& progress, const db::DatabaseError& e);

// Before a write of the cycle: this relay must still be the active one.
void fenced(RelayState& relay, db::Transaction* within = nullptr);

TransferParts transferParts(const RelayParts& parts);

// A cycle's work, in pieces run in order; a piece may add pieces. A batch
// piece leaves its ticket's record to the next batch piece.
struct Piece {
    template <typename F>
    Piece(F f, bool isBatch = false) : run(std::move(f)), batch(isBatch) {}
    std::function<void()> run;
    bool batch;
};
using Pieces = std::deque<Piece>;

}  // namespace gustel
