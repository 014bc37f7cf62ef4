// The kitchen screen's bumped tickets: a kitchen ticket the kitchen marked
// ready ("Pronto") has a row, and when; a recall ("Voltar") removes it.
#include "data/Statements.h"
#include "data/Tables.h"

namespace gustel::sql {

const db::TableDefinition& screenTable() {
    static const db::TableDefinition table =
        db::table(kScreenTable).key("TICKET_ID").timestamp("MOMENT", db::kNow | db::kNotNull);
    return table;
}

}  // namespace gustel::sql
