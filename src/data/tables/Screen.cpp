// The kitchen screen's bumped tickets: a kitchen ticket the kitchen marked
// ready ("Pronto") has a row, and when; a recall ("Voltar") removes it.
#include "data/Statements.h"
#include "data/Tables.h"

namespace gustel::sql {

const db::TableDefinition& screenTable() {
    using T = db::DataType;
    static const db::TableDefinition table{
        .name = kScreenTable,
        .columns =
            {
                {.name = "TICKET_ID", .type = T::Integer, .notNull = true, .primaryKey = true},
                {.name = "MOMENT",
                 .type = T::Timestamp,
                 .notNull = true,
                 .defaultValue = "CURRENT_TIMESTAMP"},
            },
    };
    return table;
}

}  // namespace gustel::sql
