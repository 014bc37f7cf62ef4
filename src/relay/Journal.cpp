#include "relay/Journal.h"

#include <exception>

#include "data/Statements.h"
#include "platform/Log.h"
#include "relay/OrderTransfer.h"
#include "relay/TicketRecords.h"

namespace gustel {

namespace {

int32_t drawItemId(RelayEnv& env) {
    db::Query atualiza(env.mainDb);
    atualiza.setSql({sql::kNewItemId});
    atualiza.open();
    return atualiza.field("teste").asInteger();
}

bool mainItemPresent(RelayEnv& env, int32_t mainId) {
    db::Query q(env.mainDb);
    q.setSql({sql::mainItem(mainId)});
    q.open();
    return !q.eof();
}

// Inserts the items of the rows under their ids in one main transaction.
// A row whose own values the main database refuses gets its error; any
// other error goes to the caller, and nothing of the transaction stays.
std::vector<std::optional<std::string>> insertItems(RelayEnv& env, const std::vector<const OrderRow*>& rows,
                                                    const std::vector<int32_t>& ids) {
    std::vector<std::optional<std::string>> refused(rows.size());
    db::Transaction tx(env.mainDb);
    for (size_t i = 0; i < rows.size(); ++i) {
        try {
            db::Query atualiza(env.mainDb);
            atualiza.setSql(sql::itemInsert(ids[i], itemInsertOf(*rows[i]), env.regional));
            atualiza.execSql();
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
void finishRows(RelayEnv& env, const std::vector<const OrderRow*>& rows,
                const std::vector<std::optional<std::string>>& refused) {
    db::Transaction tx(env.tabletDb);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (refused[i]) {
            exec(env.tabletDb, sql::journalSetAside(rows[i]->id, *refused[i]));
        } else {
            exec(env.tabletDb, sql::markRelayed(rows[i]->id, env.regional));
            exec(env.tabletDb, sql::journalForget(rows[i]->id));
        }
    }
    tx.commit();
    for (size_t i = 0; i < rows.size(); ++i)
        if (refused[i])
            logLine(env.clock.now(),
                    "Linha " + std::to_string(rows[i]->id) + " do tablet separada: " + *refused[i]);
}

// Completes one entry left by an interrupted relay. Returns the error when
// the row had to be set aside.
std::optional<std::string> completeEntry(RelayEnv& env, const JournalEntry& entry) {
    db::Query t(env.tabletDb);
    t.setSql({sql::tabletRow(entry.tabletId)});
    t.open();
    const OrderBatch rows = readOrderBatch(t);
    if (rows.empty() || rows.front().mesa == sql::kRelayedMark || !entry.mainId) {
        // Gone, or relayed already: nothing left to do.
        exec(env.tabletDb, sql::journalForget(entry.tabletId));
        return std::nullopt;
    }
    const OrderRow& row = rows.front();
    std::vector<std::optional<std::string>> refused(1);
    if (!mainItemPresent(env, *entry.mainId)) {
        if (auto error = unreadableRow(row)) {
            setRowAside(env, row.id, *error);
            return error;
        }
        refused = insertItems(env, {&row}, {*entry.mainId});
    }
    finishRows(env, {&row}, refused);
    logLine(env.clock.now(), "Linha " + std::to_string(row.id) + " do tablet completada como item " +
                                 std::to_string(*entry.mainId) + " ap\xF3s uma interrup\xE7\xE3o");
    return refused[0];
}

}  // namespace

void ensureSideTables(db::Connection& tablet) {
    for (const auto& table : sql::sideTables()) {
        try {
            db::Query erro2(tablet);
            erro2.setSql({sql::tableColumns(table.name)});
            erro2.open();
            if (!erro2.isEmpty()) continue;
            db::Query erro(tablet);
            erro.setLineBreakCrLf(true);
            erro.setSql(table.create);
            erro.execSql();
        } catch (...) {
            // A table that cannot be checked or created is left as it is;
            // the tablets and the flags report their own errors later.
        }
    }
}

void ensureJournal(RelayEnv& env) {
    if (env.state.relay.journalReady) return;
    ensureSideTables(env.tabletDb);
    db::Query probe(env.tabletDb);
    probe.setSql({sql::tableColumns(sql::kJournalTable)});
    probe.open();
    if (probe.isEmpty()) {
        db::Query create(env.tabletDb);
        create.setLineBreakCrLf(true);
        create.setSql(sql::journalCreate());
        create.execSql();
    }
    ensureTicketRecords(env);
    env.state.relay.journalReady = true;
}

std::vector<JournalEntry> readJournal(db::Connection& tablet) {
    db::Query q(tablet);
    q.setSql({sql::kJournalEntries});
    q.open();
    std::vector<JournalEntry> entries;
    for (; !q.eof(); q.next()) {
        JournalEntry e;
        e.tabletId = q.field("TABLET_ID").asInteger();
        if (!q.field("MAIN_ID").isNull()) e.mainId = q.field("MAIN_ID").asInteger();
        const std::string state = q.field("STATE").asString();
        e.state = state.empty() ? 'S' : state[0];
        e.error = q.field("ERRO").asString();
        e.moment = q.field("MOMENT").asString();
        entries.push_back(std::move(e));
    }
    return entries;
}

std::optional<std::string> unreadableRow(const OrderRow& row) {
    try {
        row.vend.asInteger();
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

void setRowAside(RelayEnv& env, int32_t tabletId, const std::string& error) {
    exec(env.tabletDb, sql::journalSetAside(tabletId, error));
    logLine(env.clock.now(), "Linha " + std::to_string(tabletId) + " do tablet separada: " + error);
}

std::map<int32_t, std::string> repairJournal(RelayEnv& env) {
    std::map<int32_t, std::string> setAside;
    exec(env.tabletDb, sql::kJournalForgetVanished);
    for (const JournalEntry& entry : readJournal(env.tabletDb)) {
        if (entry.state == 'X') {
            setAside[entry.tabletId] = entry.error;
            continue;
        }
        if (auto error = completeEntry(env, entry)) setAside[entry.tabletId] = *error;
    }
    return setAside;
}

std::vector<int32_t> drawItemIds(RelayEnv& env, size_t count) {
    std::vector<int32_t> ids;
    ids.reserve(count);
    for (size_t i = 0; i < count; ++i) ids.push_back(drawItemId(env));
    return ids;
}

std::map<int32_t, std::string> relayBatchRows(RelayEnv& env, const OrderBatch& batch,
                                              const std::vector<int32_t>& ids, int32_t& lastItemId,
                                              const std::vector<sql::TicketInsert>& tickets) {
    std::map<int32_t, std::string> setAside;
    if (batch.empty()) return setAside;
    std::vector<const OrderRow*> rows;
    for (const OrderRow& row : batch) rows.push_back(&row);
    {
        // The ticket is out, or waits in its record: from here on these rows
        // are not printed again.
        db::Transaction tx(env.tabletDb);
        for (const auto& ticket : tickets) exec(env.tabletDb, sql::ticketInsert(ticket));
        for (size_t i = 0; i < rows.size(); ++i) exec(env.tabletDb, sql::journalRecord(rows[i]->id, ids[i]));
        tx.commit();
    }
    const auto refused = insertItems(env, rows, ids);
    finishRows(env, rows, refused);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (refused[i])
            setAside[rows[i]->id] = *refused[i];
        else
            lastItemId = ids[i];
    }
    return setAside;
}

void retrySetAsideRow(db::Connection& tablet, int32_t tabletId) {
    exec(tablet, sql::journalForget(tabletId));
}

void discardSetAsideRow(db::Connection& tablet, int32_t tabletId) {
    db::Transaction tx(tablet);
    exec(tablet, sql::removeTabletRow(tabletId, RegionalSettings::fixed()));
    exec(tablet, sql::journalForget(tabletId));
    tx.commit();
}

}  // namespace gustel
