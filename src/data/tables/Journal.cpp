// The relay journal: one entry per tablet order row (TABLET_ID) on its way
// to the kitchen and the main database, its state, the main item it becomes
// (MAIN_ID), the error that set it aside, when it was written and the
// attachment that claimed it (OWNER, added after the first journals).
#include "data/Statements.h"
#include "data/Tables.h"

namespace gustel::sql {

const db::TableDefinition& journalTable() {
    static const db::TableDefinition table = db::table(kJournalTable)
                                                 .key("TABLET_ID")
                                                 .integer("MAIN_ID")
                                                 .character("STATE", 1, db::kNotNull)
                                                 .varchar("ERRO", 1000)
                                                 .timestamp("MOMENT", db::kNow)
                                                 .bigint("OWNER", db::kAddedLater);
    return table;
}

}  // namespace gustel::sql
