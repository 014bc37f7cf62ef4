// The relay journal: one entry per tablet order row (TABLET_ID) on its way
// to the kitchen and the main database, its state, the main item it becomes
// (MAIN_ID), the error that set it aside, when it was written and the
// attachment that claimed it (OWNER, added after the first journals).
#include "data/Statements.h"
#include "data/Tables.h"

namespace gustel::sql {

const db::TableDefinition& journalTable() {
    using T = db::DataType;
    static const db::TableDefinition table{
        .name = kJournalTable,
        .columns =
            {
                {.name = "TABLET_ID", .type = T::Integer, .notNull = true, .primaryKey = true},
                {.name = "MAIN_ID", .type = T::Integer},
                {.name = "STATE", .type = T::Char, .length = 1, .notNull = true},
                {.name = "ERRO", .type = T::Varchar, .length = 1000},
                {.name = "MOMENT", .type = T::Timestamp, .defaultValue = "CURRENT_TIMESTAMP"},
                {.name = "OWNER", .type = T::Bigint, .addedLater = true},
            },
    };
    return table;
}

}  // namespace gustel::sql
