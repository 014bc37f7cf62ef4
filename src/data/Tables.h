#pragma once
// The program's own tables in the tablet database (GUSTEL_*), each defined
// once in a file of its own under data/tables/, and made here: every one of
// them is created, or completed with the columns added since it was made,
// by the functions below and nowhere else.
#include "data/Firebird.h"
#include "data/TableDefinition.h"

namespace gustel::sql {

// The main database's lists kept in the tablet database (GUSTEL_LISTAS).
const db::TableDefinition& keptListsTable();
// The relay journal (GUSTEL_JOURNAL).
const db::TableDefinition& journalTable();
// The ticket records (GUSTEL_TICKETS), with their sequence and indexes.
const db::TableDefinition& ticketsTable();
// The kitchen screen's bumped tickets (GUSTEL_TELA).
const db::TableDefinition& screenTable();
// The lease between relays (GUSTEL_LEASE).
const db::TableDefinition& leaseTable();

// Each makes sure its table is there: created (with its sequence and
// indexes) when missing, given the columns added since when it was made
// before them. Errors go to the caller.
void ensureKeptListsTable(db::Connection& tablet);
void ensureJournalTable(db::Connection& tablet);
void ensureTicketsTable(db::Connection& tablet);
void ensureScreenTable(db::Connection& tablet);
// A lease table that another relay made at the same moment counts as made.
void ensureLeaseTable(db::Connection& tablet);

}  // namespace gustel::sql
