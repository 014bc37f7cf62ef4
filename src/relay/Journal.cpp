#include "relay/Journal.h"

#include <exception>

#include "data/Statements.h"
#include "platform/Log.h"
#include "relay/OrderTransfer.h"
#include "relay/TicketRecords.h"

namespace gustel {

namespace {

// Inserts the items of the rows under their ids in one main transaction.
// A row whose own values the main database refuses gets its error; any
// other error goes to the caller, and nothing of the transaction stays.
std::vector<std::optional<std::string>> insertItems(const TransferParts& parts,
                                                    const std::vector<const OrderRow*>& rows,
                                                    const std::vector<int32_t>& ids) {
    std::vector<std::optional<std::string>> refused(rows.size());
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
    return refused;
}

// Marks the inserted rows relayed and forgets their entries; sets the
// refused ones aside. One tablet transaction.
void finishRows(const TransferParts& parts, const std::vector<const OrderRow*>& rows,
                const std::vector<std::optional<std::string>>& refused) {
    db::Transaction tx(parts.tabletDb);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (refused[i]) {
            tx.exec(sql::journalSetAside(rows[i]->id, *refused[i]));
        } else {
            tx.exec(sql::markRelayed(rows[i]->id, parts.regional));
            tx.exec(sql::journalForget(rows[i]->id));
        }
    }
    tx.commit();
    for (size_t i = 0; i < rows.size(); ++i)
        if (refused[i])
            logLine(parts.clock.now(),
                    "Linha " + std::to_string(rows[i]->id) + " do tablet separada: " + *refused[i]);
}

// Completes one entry left by an interrupted relay. Returns the error when
// the row had to be set aside.
std::optional<std::string> completeEntry(const TransferParts& parts, const JournalEntry& entry) {
    const std::optional<OrderRow> found = sql::readTabletRow(parts.tabletDb, entry.tabletId);
    if (!found || found->mesa == sql::kRelayedMark || !entry.mainId) {
        // Gone, or relayed already: nothing left to do.
        db::exec(parts.tabletDb, sql::journalForget(entry.tabletId));
        return std::nullopt;
    }
    const OrderRow& row = *found;
    std::vector<std::optional<std::string>> refused(1);
    if (!sql::mainItemPresent(parts.mainDb, *entry.mainId)) {
        if (auto error = unreadableRow(row)) {
            setRowAside(parts.tabletDb, parts.clock, row.id, *error);
            return error;
        }
        refused = insertItems(parts, {&row}, {*entry.mainId});
    }
    finishRows(parts, {&row}, refused);
    logLine(parts.clock.now(), "Linha " + std::to_string(row.id) + " do tablet completada como item " +
                                   std::to_string(*entry.mainId) + " ap\xF3s uma interrup\xE7\xE3o");
    return refused[0];
}

}  // namespace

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
}

void ensureJournal(db::Connection& tablet, RelayStatus& status) {
    if (status.journalReady) return;
    ensureSideTables(tablet);
    if (!sql::tableExists(tablet, sql::kJournalTable))
        db::exec(tablet, db::joinLines(sql::journalCreate(), true));
    ensureTicketRecords(tablet);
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

void setRowAside(db::Connection& tablet, Clock& clock, int32_t tabletId, const std::string& error) {
    db::exec(tablet, sql::journalSetAside(tabletId, error));
    logLine(clock.now(), "Linha " + std::to_string(tabletId) + " do tablet separada: " + error);
}

std::map<int32_t, std::string> repairJournal(const TransferParts& parts) {
    std::map<int32_t, std::string> setAside;
    db::exec(parts.tabletDb, sql::kJournalForgetVanished);
    for (const JournalEntry& entry : sql::readJournal(parts.tabletDb)) {
        if (entry.state == 'X') {
            setAside[entry.tabletId] = entry.error;
            continue;
        }
        if (auto error = completeEntry(parts, entry)) setAside[entry.tabletId] = *error;
    }
    return setAside;
}

std::vector<int32_t> drawItemIds(db::Connection& mainDb, size_t count) {
    std::vector<int32_t> ids;
    ids.reserve(count);
    for (size_t i = 0; i < count; ++i) ids.push_back(sql::drawNewItemId(mainDb));
    return ids;
}

std::map<int32_t, std::string> relayBatchRows(const TransferParts& parts, const OrderBatch& batch,
                                              const std::vector<int32_t>& ids, int32_t& lastItemId,
                                              const std::vector<sql::TicketInsert>& tickets,
                                              const std::function<void()>& recorded) {
    std::map<int32_t, std::string> setAside;
    if (batch.empty()) return setAside;
    std::vector<const OrderRow*> rows;
    for (const OrderRow& row : batch) rows.push_back(&row);
    {
        // The ticket is out, or waits in its record: from here on these rows
        // are not printed again.
        db::Transaction tx(parts.tabletDb);
        for (const auto& ticket : tickets) tx.exec(sql::ticketInsert(ticket));
        for (size_t i = 0; i < rows.size(); ++i) tx.exec(sql::journalRecord(rows[i]->id, ids[i]));
        tx.commit();
    }
    if (recorded && !tickets.empty()) recorded();
    const auto refused = insertItems(parts, rows, ids);
    finishRows(parts, rows, refused);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (refused[i])
            setAside[rows[i]->id] = *refused[i];
        else
            lastItemId = ids[i];
    }
    return setAside;
}

void retrySetAsideRow(db::Connection& tablet, int32_t tabletId) {
    db::exec(tablet, sql::journalForget(tabletId));
}

void discardSetAsideRow(db::Connection& tablet, int32_t tabletId) {
    db::Transaction tx(tablet);
    tx.exec(sql::removeTabletRow(tabletId, RegionalSettings::fixed()));
    tx.exec(sql::journalForget(tabletId));
    tx.commit();
}

}  // namespace gustel
