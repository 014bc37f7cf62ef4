#include "relay/Journal.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <set>

#include "data/Statements.h"
#include "data/Tables.h"
#include "platform/Log.h"
#include "relay/OrderTransfer.h"
#include "relay/PendingOrders.h"
#include "relay/TicketRecords.h"

namespace gustel {

namespace {

// Runs a statement over the ids in groups the server takes in one list.
template <typename Run>
void inGroups(const std::vector<int32_t>& ids, Run run) {
    constexpr size_t kGroup = 1000;
    for (size_t at = 0; at < ids.size(); at += kGroup)
        run(std::vector<int32_t>(
            ids.begin() + static_cast<std::ptrdiff_t>(at),
            ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), at + kGroup))));
}

// Inserts the items of the rows under their ids in one main transaction.
// A row whose own values the main database refuses gets its error; any
// other error goes to the caller, and nothing of the transaction stays.
std::vector<std::optional<std::string>> insertItems(const TransferParts& parts,
                                                    const std::vector<const OrderRow*>& rows,
                                                    const std::vector<int32_t>& ids) {
    std::vector<std::optional<std::string>> refused(rows.size());
    try {
        db::Transaction tx(parts.mainDb);
        for (size_t i = 0; i < rows.size(); ++i) {
            try {
                tx.exec(db::joinLines(sql::itemInsert(ids[i], itemInsertOf(*rows[i]), parts.regional)));
            } catch (const db::DatabaseError& e) {
                if (!e.isDataException()) throw;
                refused[i] = e.what();
            }
        }
        tx.commit();
    } catch (const db::DatabaseError& e) {
        throw MainDatabaseError(e);
    }
    return refused;
}

bool mainItemPresent(db::Connection& mainDb, int32_t id) {
    try {
        return sql::mainItemPresent(mainDb, id);
    } catch (const db::DatabaseError& e) {
        throw MainDatabaseError(e);
    }
}

// Marks the inserted rows relayed and forgets their entries; sets the
// refused ones aside. Commits the transaction that holds their entries.
void finishRows(db::Transaction& tx, const TransferParts& parts, const std::vector<const OrderRow*>& rows,
                const std::vector<std::optional<std::string>>& refused) {
    std::vector<int32_t> done;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (refused[i]) {
            tx.exec(sql::journalSetAside(rows[i]->id, *refused[i], true));
        } else {
            tx.exec(sql::markRelayed(rows[i]->id, parts.regional));
            done.push_back(rows[i]->id);
        }
    }
    inGroups(done, [&](const std::vector<int32_t>& ids) { tx.exec(sql::journalForget(ids)); });
    tx.commit();
    for (size_t i = 0; i < rows.size(); ++i)
        if (refused[i])
            logLine(parts.clock.now(),
                    "Linha " + std::to_string(rows[i]->id) + " do tablet separada: " + *refused[i]);
}

// Records the rows' item ids in their entries ('S'), a group of rows a
// statement. Every row of the batch has its entry.
void recordItemIds(db::Transaction& tx, const OrderBatch& batch, const std::vector<int32_t>& itemIds) {
    constexpr size_t kGroup = 200;
    for (size_t at = 0; at < batch.size(); at += kGroup) {
        std::vector<int32_t> rows, ids;
        for (size_t i = at; i < std::min(batch.size(), at + kGroup); ++i) {
            rows.push_back(batch[i].id);
            ids.push_back(itemIds[i]);
        }
        tx.exec(sql::journalRecordEntries(rows, ids));
    }
}

// Holds the entries "row R becomes item N" of the rows in the transaction,
// so that no other relay inserts or completes them meanwhile. Returns the
// rows held (those still 'S' with their N, still pending) and their ids; a
// conflict with another relay's hold leaves none held.
std::vector<const OrderRow*> holdEntries(db::Transaction& tx, const TransferParts& parts,
                                         const std::vector<const OrderRow*>& rows,
                                         const std::vector<int32_t>& ids, std::vector<int32_t>& heldIds) {
    std::vector<sql::RowItem> items;
    for (size_t i = 0; i < rows.size(); ++i) items.push_back({rows[i]->id, ids[i]});
    std::vector<int32_t> held;
    try {
        tx.exec(sql::journalHold(items));
        held = sql::readIds(tx.query(sql::journalHeld(items)));
    } catch (const db::DatabaseError& e) {
        if (!sql::isWriteConflict(e)) throw;
        held.clear();
    }
    std::vector<const OrderRow*> out;
    heldIds.clear();
    for (size_t i = 0; i < rows.size(); ++i)
        if (std::find(held.begin(), held.end(), rows[i]->id) != held.end()) {
            out.push_back(rows[i]);
            heldIds.push_back(ids[i]);
        }
    if (out.size() != rows.size())
        logLine(parts.clock.now(),
                std::to_string(rows.size() - out.size()) +
                    (rows.size() - out.size() == 1 ? " item j\xE1 repassado" : " itens j\xE1 repassados") +
                    " por outro repasse: n\xE3o copiado de novo");
    return out;
}

void setAsideHeld(db::Transaction& tx, Clock& clock, int32_t tabletId, const std::string& error) {
    tx.exec(sql::journalSetAside(tabletId, error, true));
    tx.commit();
    logLine(clock.now(), "Linha " + std::to_string(tabletId) + " do tablet separada: " + error);
}

}  // namespace

std::optional<std::string> completeEntry(const TransferParts& parts, const JournalEntry& entry,
                                         std::optional<std::set<std::string>>& openTables) {
    const std::optional<OrderRow> found = sql::readTabletRow(parts.tabletDb, entry.tabletId);
    if (!found || found->mesa == sql::kRelayedMark || !entry.mainId) {
        // Gone, or relayed already: nothing left to do.
        db::exec(parts.tabletDb, sql::journalForget(entry.tabletId));
        return std::nullopt;
    }
    const OrderRow& row = *found;
    // Held until the row is marked: another relay completing the same entry
    // waits, then finds it done.
    db::Transaction hold(parts.tabletDb);
    std::vector<int32_t> heldIds;
    if (holdEntries(hold, parts, {&row}, {*entry.mainId}, heldIds).empty()) return std::nullopt;
    std::vector<std::optional<std::string>> refused(1);
    if (!mainItemPresent(parts.mainDb, *entry.mainId)) {
        if (auto error = unreadableRow(row)) {
            setAsideHeld(hold, parts.clock, row.id, *error);
            return error;
        }
        // The restaurant system may have closed the table and moved its
        // items away meanwhile: an item is inserted again only into a table
        // still open, and only soon after it was left.
        if (!openTables) {
            std::vector<std::string> open;
            try {
                open = sql::readOpenTables(parts.mainDb);
            } catch (const db::DatabaseError& e) {
                throw MainDatabaseError(e);
            }
            openTables.emplace();
            for (const std::string& mesa : open)
                openTables->insert(pendingOrderKey(normalisedTableNumber(mesa, parts.regional)));
        }
        std::optional<std::string> refusal;
        if (!openTables->count(pendingOrderKey(normalisedTableNumber(row.mesa, parts.regional))))
            refusal = kRepairTableClosed;
        else if (entry.ageSeconds >= kRepairLimitMinutes * 60)
            refusal = kRepairTooOld;
        if (refusal) {
            setAsideHeld(hold, parts.clock, row.id, *refusal);
            return refusal;
        }
        refused = insertItems(parts, {&row}, {*entry.mainId});
    }
    finishRows(hold, parts, {&row}, refused);
    logLine(parts.clock.now(), "Linha " + std::to_string(row.id) + " do tablet completada como item " +
                                   std::to_string(*entry.mainId) + " ap\xF3s uma interrup\xE7\xE3o");
    return refused[0];
}

void ensureSideTables(db::Connection& tablet) {
    for (const auto& table : sql::sideTables()) {
        try {
            if (sql::tableExists(tablet, table.name)) continue;
            db::exec(tablet, db::joinLines(table.create, true));
        } catch (...) {
            // A table that cannot be checked or created is left as it is;
            // the tablets and the flags report their own errors later.
        }
    }
    for (const sql::TabletIndex& index : sql::kTabletIndexes) try {
            if (sql::tableExists(tablet, "MESA") && !sql::tabletColumnIndexed(tablet, index.column)) {
                db::exec(tablet, index.create);
                logLine(std::string("\xCDndice ") + index.name + " criado no banco do tablet");
            }
        } catch (...) {
            // Without it the relay works the same, slower with many rows
            // pending.
        }
}

void ensureJournal(db::Connection& tablet, RelayStatus& status) {
    if (status.journalReady) return;
    ensureSideTables(tablet);
    sql::ensureJournalTable(tablet);
    ensureTicketRecords(tablet);
    sql::ensureKeptListsTable(tablet);
    status.journalReady = true;
}

std::optional<std::string> unreadableRow(const OrderRow& row) {
    try {
        row.vend.asInteger();
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

std::vector<int32_t> drawItemIds(db::Connection& mainDb, size_t count) {
    std::vector<int32_t> ids;
    ids.reserve(count);
    try {
        if (count == 1) {
            ids.push_back(sql::drawNewItemId(mainDb));
        } else if (count > 1) {
            db::Transaction tx(mainDb);
            for (size_t i = 0; i < count; ++i) ids.push_back(sql::drawNewItemId(tx));
            tx.commit();
        }
    } catch (const db::DatabaseError& e) {
        throw MainDatabaseError(e);
    }
    return ids;
}

std::vector<int32_t> claimBeingSent(db::Transaction& tx, const OrderBatch& batch) {
    std::vector<int32_t> ids;
    for (const OrderRow& row : batch) ids.push_back(row.id);
    // A batch of a usual size is claimed with its count in one exchange; the
    // rows are read back only when some were not claimed.
    constexpr size_t kCountedClaim = 200;
    try {
        if (ids.size() <= kCountedClaim) {
            if (tx.execReturning(sql::journalClaimCounted(ids), 1).at(0) ==
                static_cast<int64_t>(ids.size())) {
                std::sort(ids.begin(), ids.end());
                return ids;
            }
        } else {
            tx.exec(sql::journalClaim(ids));
        }
    } catch (const db::DatabaseError& e) {
        // Another relay claimed some of them at the same moment: they are
        // its own. The failed statement undid only itself.
        if (!sql::isWriteConflict(e)) throw;
        return {};
    }
    return sql::readIds(tx.query(sql::journalClaimed(ids)));
}

std::vector<int32_t> recordPrinted(db::Connection& tablet, const OrderBatch& batch,
                                   const std::vector<sql::TicketInsert>& tickets,
                                   const std::vector<int32_t>& itemIds) {
    db::Transaction tx(tablet);
    std::vector<int32_t> recorded = recordPrinted(tx, batch, tickets, itemIds);
    tx.commit();
    return recorded;
}

std::vector<int32_t> recordPrinted(db::Transaction& tx, const OrderBatch& batch,
                                   const std::vector<sql::TicketInsert>& tickets,
                                   const std::vector<int32_t>& itemIds) {
    // The ticket is out, or waits in its record: from here on these rows
    // are not printed again.
    std::vector<int32_t> recorded;
    for (const auto& ticket : tickets) recorded.push_back(sql::insertTicket(tx, ticket));
    if (itemIds.size() == batch.size()) {
        recordItemIds(tx, batch, itemIds);
    } else {
        std::vector<int32_t> ids;
        for (const OrderRow& row : batch) ids.push_back(row.id);
        inGroups(ids, [&](const std::vector<int32_t>& group) { tx.exec(sql::journalPrinted(group)); });
    }
    return recorded;
}

RecordedAndClaimed recordAndClaim(db::Transaction& tx, const OrderBatch& printed,
                                  const std::vector<sql::TicketInsert>& tickets, const OrderBatch& claim) {
    RecordedAndClaimed out;
    std::vector<int32_t> printedIds, claimIds;
    for (const OrderRow& row : printed) printedIds.push_back(row.id);
    for (const OrderRow& row : claim) claimIds.push_back(row.id);
    const std::optional<db::Statement> st = sql::recordAndClaim(tickets, printedIds, claimIds);
    if (st) {
        try {
            const std::vector<int64_t> values = tx.execReturning(*st, tickets.size() + 1);
            for (size_t i = 0; i < tickets.size(); ++i)
                out.recorded.push_back(static_cast<int32_t>(values[i]));
            if (values.back() == static_cast<int64_t>(claimIds.size())) {
                std::sort(claimIds.begin(), claimIds.end());
                out.claimed = std::move(claimIds);
            } else if (!claimIds.empty()) {
                out.claimed = sql::readIds(tx.query(sql::journalClaimed(claimIds)));
            }
            return out;
        } catch (const db::DatabaseError& e) {
            // Another relay claimed some of the rows at the same moment: they
            // are its own. The failed statement undid itself whole: the
            // records go again on their own, and nothing is claimed.
            if (!sql::isWriteConflict(e)) throw;
            out.recorded = recordPrinted(tx, printed, tickets);
            return out;
        }
    }
    if (!tickets.empty() || !printed.empty()) out.recorded = recordPrinted(tx, printed, tickets);
    if (!claim.empty()) out.claimed = claimBeingSent(tx, claim);
    return out;
}

std::map<int32_t, std::string> transferBatch(const TransferParts& parts, const OrderBatch& batch,
                                             int32_t& lastItemId, std::vector<int32_t> itemIds) {
    std::map<int32_t, std::string> setAside;
    if (batch.empty()) return setAside;
    if (itemIds.size() != batch.size()) {
        itemIds = drawItemIds(parts.mainDb, batch.size());
        try {
            db::Transaction tx(parts.tabletDb);
            recordItemIds(tx, batch, itemIds);
            tx.commit();
        } catch (const db::DatabaseError& e) {
            // Another relay is completing these rows right now: they are its own.
            if (!sql::isWriteConflict(e)) throw;
            logLine(parts.clock.now(), "Itens em repasse por outro repasse: n\xE3o copiados de novo");
            return setAside;
        }
    }
    const std::vector<int32_t>& ids = itemIds;
    std::vector<const OrderRow*> all;
    for (const OrderRow& row : batch) all.push_back(&row);
    // The entries are held from before the insert until the rows are marked.
    db::Transaction hold(parts.tabletDb);
    std::vector<int32_t> heldIds;
    const std::vector<const OrderRow*> rows = holdEntries(hold, parts, all, ids, heldIds);
    if (rows.empty()) return setAside;
    const auto refused = insertItems(parts, rows, heldIds);
    finishRows(hold, parts, rows, refused);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (refused[i])
            setAside[rows[i]->id] = *refused[i];
        else
            lastItemId = heldIds[i];
    }
    return setAside;
}

void retrySetAsideRow(db::Connection& tablet, int32_t tabletId) {
    db::Transaction tx(tablet);
    for (const db::Statement& st : sql::journalRetry(tabletId)) tx.exec(st);
    tx.commit();
}

void discardSetAsideRow(db::Connection& tablet, int32_t tabletId) {
    db::Transaction tx(tablet);
    tx.exec(sql::removeTabletRow(tabletId, RegionalSettings::fixed()));
    tx.exec(sql::journalForget(tabletId));
    tx.commit();
}

}  // namespace gustel
