// The ticket records: every kitchen ticket and bill check the relay sends,
// its text as sent (TEXTO, with its length TAMANHO, added after the first
// records), what a re-sending needs, and its state. Keyed by a sequence;
// looked up by age and by state.
#include "data/Statements.h"
#include "data/Tables.h"

namespace gustel::sql {

const db::TableDefinition& ticketsTable() {
    static const db::TableDefinition table = db::table(kTicketsTable)
                                                 .key("ID")
                                                 .timestamp("MOMENT", db::kNow | db::kNotNull)
                                                 .character("KIND", 1, db::kNotNull)
                                                 .varchar("MESA", 20)
                                                 .varchar("GARCOM", 60)
                                                 .integer("SLOT")
                                                 .integer("SENDING")
                                                 .varchar("DESTINO", 300)
                                                 .blob("TEXTO")
                                                 .varchar("ITEM_LINES", 2000)
                                                 .integer("FONTE")
                                                 .blob("MONITOR")
                                                 .integer("ID_MESA")
                                                 .character("STATE", 1, db::kNotNull)
                                                 .integer("ATTEMPTS")
                                                 .varchar("ERRO", 1000)
                                                 .varchar("NOTA", 300)
                                                 .integer("ORIGINAL")
                                                 .timestamp("SENT_AT")
                                                 .integer("TAMANHO", db::kAddedLater)
                                                 .withSequence("GUSTEL_TICKET_SEQ")
                                                 .index("GUSTEL_TICKETS_MOMENT", "MOMENT")
                                                 .index("GUSTEL_TICKETS_STATE", "STATE");
    return table;
}

}  // namespace gustel::sql
