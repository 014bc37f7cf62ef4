// The open tables and the waiters last read from the main database, so that
// a relay started while the main database is away still knows them: KIND
// 'T' rows hold a table number (CODIGO), 'W' rows a waiter (CODIGO, NOME).
#include "data/Statements.h"
#include "data/Tables.h"

namespace gustel::sql {

const db::TableDefinition& keptListsTable() {
    using T = db::DataType;
    static const db::TableDefinition table{
        .name = kKeptListsTable,
        .columns =
            {
                {.name = "KIND", .type = T::Char, .length = 1, .notNull = true},
                {.name = "CODIGO", .type = T::Varchar, .length = 100, .notNull = true},
                {.name = "NOME", .type = T::Varchar, .length = 100},
            },
    };
    return table;
}

}  // namespace gustel::sql
