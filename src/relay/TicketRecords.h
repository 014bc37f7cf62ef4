#pragma once
// Every kitchen ticket and bill check the relay sends is recorded in the
// tablet database with its text as sent and its state. A kitchen sending
// that fails keeps its ticket waiting: every later cycle tries it again,
// oldest first and before new tickets of the same printer slot, until it
// goes out; after kWaitLimitMinutes it is no longer sent by itself and
// stays failed until the operator reprints or discards it. Records older
// than kKeepDays are removed.
#include <cstdint>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/Firebird.h"
#include "data/Statements.h"
#include "relay/Destinations.h"
#include "relay/OrderBatch.h"
#include "relay/Outputs.h"
#include "relay/Relay.h"
#include "relay/Sendings.h"

namespace gustel {

inline constexpr int kWaitLimitMinutes = 15;
inline constexpr int kKeepDays = 30;

// Reprints start with these two lines: the marker, then the original date
// and time as the ticket's own date line writes them.
inline constexpr const char* kReprintMarker = "*** REIMPRESSAO ***";

// Why a waiting ticket whose record does not hold its whole text is not
// sent from it.
inline constexpr const char* kIncompleteRecord = "registro do ticket incompleto: reimprima pela mesa";

struct TicketRecord {
    int32_t id = 0;
    std::tm moment{};  // when it was recorded
    char kind = 'K';   // 'K' kitchen ticket, 'B' bill check
    std::string table, waiter;
    int slot = 0, sending = 1;
    std::string destination;
    char state = 'S';  // 'S' sent, 'W' waiting, 'F' failed for good, 'D' discarded
    int attempts = 0;
    std::string error, note;
    int32_t original = 0;  // the ticket a reprint repeats
    TicketBuffer ticket;   // filled by loadTicket only
};

// The printer slots whose tickets must wait this cycle: a slot's sending
// that failed, or that still has older tickets waiting, holds back the
// newer ones (slot * 2 + sending - 1).
using HeldSlots = std::set<int>;
int slotKey(int slot, int sending);

// The positions of a record's item lines, from their comma-separated text.
std::vector<size_t> readNumberList(const std::string& text);
// A kitchen ticket record's rows as the tablet wrote them (its MONITOR
// text): waiter, name, quantity and complement of each item, in the
// ticket's order.
OrderBatch readMonitorRows(const std::string& text);

// Creates the records table when it is missing.
void ensureTicketRecords(db::Connection& tablet);

// A kitchen ticket as the relay sent it (or holds it), ready to be written
// with the batch's journal records.
sql::TicketInsert kitchenTicketRecord(const TicketBuffer& ticket, const std::string& table,
                                      const std::string& waiter, const KitchenSending& to,
                                      const KitchenBatch& batch, const SendingResult& result);

// At the start of a cycle: waiting tickets that have waited the limit (by
// this program's steady clock while it runs, by the server's age of the
// record before that) fail for good, then every waiting ticket is tried
// again, oldest first (to its slot's backup, marked, while its destination
// is down, and marked late when it is; asked to try now, a destination down
// takes its first ticket all the same); a slot whose ticket fails again or
// waits behind its destination is held for the rest of the cycle. The
// kitchen destinations are checked first (FailOver.h). A record whose text is not whole is never sent.
// Records past their keeping time are removed once an hour (status.lastPurge). Returns the held slots.
HeldSlots resendWaitingTickets(db::Connection& tablet, const Outputs& outputs,
                               const Destinations& destinations, RelayState& relay);

// Records a bill check that went out to that destination.
void recordBillCheck(db::Connection& tablet, const std::string& table, const std::string& destination,
                     const TicketBuffer& ticket);

// Counts of waiting and failed tickets, for the status line.
void countTickets(db::Connection& tablet, RelayStatus& status);

// The tickets window: the newest records, one with its text, reprints and
// discards.
std::vector<TicketRecord> recentTickets(db::Connection& tablet, int limit);
TicketRecord loadTicket(db::Connection& tablet, int32_t id);
// Sends the ticket again, with the reprint marker, to the destination
// given, or to its slot's destination when it is empty; the reprint is
// recorded; a waiting or failed original counts as sent once the reprint
// is out. memo1: the copy of setup.INI in use (a bill check's compaction
// code). Returns what became of it.
SendingResult reprintTicket(db::Connection& tablet, const Outputs& outputs, const Destinations& destinations,
                            const std::vector<std::string>& memo1, int32_t id,
                            const std::string& destination = {});
void discardTicket(db::Connection& tablet, int32_t id);

}  // namespace gustel
