// The lease between relays: one row (ID 1) naming the active relay by its
// token, its computer and process, its attachment to the tablet database,
// since when it is active and until when its lease runs.
#include "data/Statements.h"
#include "data/Tables.h"

namespace gustel::sql {

const db::TableDefinition& leaseTable() {
    using T = db::DataType;
    static const db::TableDefinition table{
        .name = kLeaseTable,
        .columns =
            {
                {.name = "ID", .type = T::Integer, .notNull = true, .primaryKey = true},
                {.name = "TOKEN", .type = T::Varchar, .length = 120},
                {.name = "COMPUTADOR", .type = T::Varchar, .length = 80},
                {.name = "PID", .type = T::Bigint},
                {.name = "ATTACHMENT", .type = T::Bigint},
                {.name = "SINCE", .type = T::Timestamp},
                {.name = "UNTIL", .type = T::Timestamp},
            },
    };
    return table;
}

}  // namespace gustel::sql
