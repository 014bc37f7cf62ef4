#include "data/Tables.h"

#include "data/Statements.h"

namespace gustel::sql {

namespace {

void create(db::Connection& tablet, const db::TableDefinition& table) {
    for (const auto& statement : table.createStatements()) db::exec(tablet, db::joinLines(statement, true));
}

// Created when missing; a table made before a column was added gets it.
void ensure(db::Connection& tablet, const db::TableDefinition& table) {
    if (!tableExists(tablet, table.name)) {
        create(tablet, table);
        return;
    }
    for (const db::Column& column : table.columns)
        if (column.addedLater && !columnExists(tablet, table.name, column.name))
            db::exec(tablet, table.addColumn(column.name));
}

}  // namespace

void ensureKeptListsTable(db::Connection& tablet) { ensure(tablet, keptListsTable()); }
void ensureJournalTable(db::Connection& tablet) { ensure(tablet, journalTable()); }
void ensureTicketsTable(db::Connection& tablet) { ensure(tablet, ticketsTable()); }
void ensureScreenTable(db::Connection& tablet) { ensure(tablet, screenTable()); }

void ensureLeaseTable(db::Connection& tablet) {
    if (tableExists(tablet, kLeaseTable)) return;
    try {
        create(tablet, leaseTable());
    } catch (const db::DatabaseError&) {
        // The other relay made it at the same moment.
        if (!tableExists(tablet, kLeaseTable)) throw;
    }
}

}  // namespace gustel::sql
