// The lease between relays: one row (ID 1) naming the active relay by its
// token, its computer and process, its attachment to the tablet database,
// since when it is active and until when its lease runs.
#include "data/Statements.h"
#include "data/Tables.h"

namespace gustel::sql {

const db::TableDefinition& leaseTable() {
    static const db::TableDefinition table = db::table(kLeaseTable)
                                                 .key("ID")
                                                 .varchar("TOKEN", 120)
                                                 .varchar("COMPUTADOR", 80)
                                                 .bigint("PID")
                                                 .bigint("ATTACHMENT")
                                                 .timestamp("SINCE")
                                                 .timestamp("UNTIL");
    return table;
}

}  // namespace gustel::sql
