#pragma once
// The kitchen screen's side of the tablet database: whether there is
// anything to list yet, the screen's own table, the tickets it lists (open
// and bumped, with their texts when asked) and the kitchen's "Pronto" and
// "Voltar". The relay records the tickets (GUSTEL_TICKETS); the screen keeps
// its bumps apart (GUSTEL_TELA). Every call runs on the connection given,
// which its owner connects; a database error is thrown as it comes.
#include <cstdint>
#include <functional>
#include <vector>

#include "data/Firebird.h"
#include "data/Statements.h"
#include "data/Tables.h"

namespace gustel::sql {

// Whether the relay has made its tickets table yet: until it has, the
// screen has nothing to list (and nothing to bump).
bool screenTicketsKept(db::Connection& tablet);

// The screen's table is made by ensureScreenTable (data/Tables.h).

struct ScreenListLimits {
    int openHours = 12;     // open tickets recorded longer ago are not listed,
    int openLimit = 300;    // nor more than this many
    int bumpedLimit = 100;  // the newest bumps read
};

struct ScreenLists {
    std::vector<ScreenTicket> open;    // oldest first; a discarded ticket leaves the screen
    std::vector<ScreenTicket> bumped;  // newest bump first
};

// The screen's lists, read when both tables are there. A ticket for which
// textWanted(id) is true comes with its text, item lines and monitor rows;
// the others without (a ticket's text never changes: the caller keeps what
// it read once).
ScreenLists readScreenLists(db::Connection& tablet, const ScreenListLimits& limits,
                            const std::function<bool(int32_t)>& textWanted);

// "Pronto" (bumped) or "Voltar" (not bumped) on a kitchen ticket; false,
// with nothing written, when `id` is no kitchen ticket.
bool setScreenTicketBumped(db::Connection& tablet, int32_t id, bool bumped);

}  // namespace gustel::sql
