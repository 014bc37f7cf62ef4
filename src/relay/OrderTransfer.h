#pragma once
// Copying relayed order rows into the main database: one generator step and
// one inserted item per tablet row, the tablet row marked 'EXCLUIR'; the
// marked rows are deleted once per cycle by the clean-up.
#include <cstdint>
#include <string>
#include <vector>

#include "data/Firebird.h"
#include "platform/Regional.h"
#include "relay/RelayEnv.h"

namespace gustel {

// The columns of a tablet order row that go into the main database.
struct TransferItem {
    std::string codigo;  // Codigo, as text
    double valor = 0;    // Valor
    double quant = 0;    // Quant
    std::string mesa;    // Mesa, as the tablet stored it
    std::string texto;   // texto
    std::string nomep;   // Nomep
    int32_t vend = 0;    // Vend, as an integer
};

// The ten lines of the insert of item N into the main database's mesa.
std::vector<std::string> orderInsertLines(int32_t newId, const TransferItem& item,
                                          const RegionalSettings& regional);
// The statement that marks tablet row `id` as relayed.
std::string markRelayedSql(int32_t tabletRowId, const RegionalSettings& regional);

inline constexpr const char* kNewItemIdSql = "SELECT GEN_ID(MESA,1) AS teste FROM GeraID ";
inline constexpr const char* kCleanUpSql = "delete from  mesa  where mesa = 'EXCLUIR'";

// Transfers the current row of a batch query: draws a new identifier from
// generator MESA, inserts the item under it, marks the tablet row. Returns
// the new identifier (the cycle's last generated item id). Errors go to the
// caller, leaving what was already written.
int32_t transferOrderRow(RelayEnv& env, const db::Query& row);

// Deletes every tablet row marked as relayed.
void cleanUpRelayedRows(RelayEnv& env);

}  // namespace gustel
