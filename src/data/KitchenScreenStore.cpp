#include "data/KitchenScreenStore.h"

namespace gustel::sql {

namespace {

// The stored text of each ticket the caller wants it for, read one ticket at
// a time (a listed ticket removed meanwhile keeps none).
void addTexts(db::Connection& tablet, ScreenTicket& t, const std::function<bool(int32_t)>& textWanted) {
    if (!textWanted(t.ticket.id)) return;
    if (auto stored = readTicket(tablet, t.ticket.id)) {
        t.ticket.text = std::move(stored->text);
        t.ticket.itemLines = std::move(stored->itemLines);
        t.ticket.monitor = std::move(stored->monitor);
    }
}

}  // namespace

bool screenTicketsKept(db::Connection& tablet) { return tableExists(tablet, kTicketsTable); }

ScreenLists readScreenLists(db::Connection& tablet, const ScreenListLimits& limits,
                            const std::function<bool(int32_t)>& textWanted) {
    ScreenLists lists;
    for (auto& t : readOpenScreenTickets(tablet, limits.openHours, limits.openLimit)) {
        // Discarded in the tickets window.
        if (t.ticket.state == 'D') continue;
        addTexts(tablet, t, textWanted);
        lists.open.push_back(std::move(t));
    }
    for (auto& t : readBumpedScreenTickets(tablet, limits.bumpedLimit)) {
        addTexts(tablet, t, textWanted);
        lists.bumped.push_back(std::move(t));
    }
    return lists;
}

bool setScreenTicketBumped(db::Connection& tablet, int32_t id, bool bumped) {
    if (!screenTicketExists(tablet, id)) return false;
    db::exec(tablet, bumped ? bumpScreenTicket(id) : recallScreenTicket(id));
    return true;
}

}  // namespace gustel::sql
