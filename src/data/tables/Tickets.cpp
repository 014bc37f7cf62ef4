// The ticket records: every kitchen ticket and bill check the relay sends,
// its text as sent (TEXTO, with its length TAMANHO, added after the first
// records), what a re-sending needs, and its state. Keyed by a sequence;
// looked up by age and by state.
#include "data/Statements.h"
#include "data/Tables.h"

namespace gustel::sql {

const db::TableDefinition& ticketsTable() {
    using T = db::DataType;
    static const db::TableDefinition table{
        .name = kTicketsTable,
        .columns =
            {
                {.name = "ID", .type = T::Integer, .notNull = true, .primaryKey = true},
                {.name = "MOMENT",
                 .type = T::Timestamp,
                 .notNull = true,
                 .defaultValue = "CURRENT_TIMESTAMP"},
                {.name = "KIND", .type = T::Char, .length = 1, .notNull = true},
                {.name = "MESA", .type = T::Varchar, .length = 20},
                {.name = "GARCOM", .type = T::Varchar, .length = 60},
                {.name = "SLOT", .type = T::Integer},
                {.name = "SENDING", .type = T::Integer},
                {.name = "DESTINO", .type = T::Varchar, .length = 300},
                {.name = "TEXTO", .type = T::Blob},
                {.name = "ITEM_LINES", .type = T::Varchar, .length = 2000},
                {.name = "FONTE", .type = T::Integer},
                {.name = "MONITOR", .type = T::Blob},
                {.name = "ID_MESA", .type = T::Integer},
                {.name = "STATE", .type = T::Char, .length = 1, .notNull = true},
                {.name = "ATTEMPTS", .type = T::Integer},
                {.name = "ERRO", .type = T::Varchar, .length = 1000},
                {.name = "NOTA", .type = T::Varchar, .length = 300},
                {.name = "ORIGINAL", .type = T::Integer},
                {.name = "SENT_AT", .type = T::Timestamp},
                {.name = "TAMANHO", .type = T::Integer, .addedLater = true},
            },
        .sequence = "GUSTEL_TICKET_SEQ",
        .indexes =
            {
                {"GUSTEL_TICKETS_MOMENT", "MOMENT"},
                {"GUSTEL_TICKETS_STATE", "STATE"},
            },
    };
    return table;
}

}  // namespace gustel::sql
