// The open tables and the waiters last read from the main database, so that
// a relay started while the main database is away still knows them: KIND
// 'T' rows hold a table number (CODIGO), 'W' rows a waiter (CODIGO, NOME).
#include "data/Statements.h"
#include "data/Tables.h"

namespace gustel::sql {

const db::TableDefinition& keptListsTable() {
    static const db::TableDefinition table = db::table(kKeptListsTable)
                                                 .character("KIND", 1, db::kNotNull)
                                                 .varchar("CODIGO", 100, db::kNotNull)
                                                 .varchar("NOME", 100);
    return table;
}

}  // namespace gustel::sql
