#pragma once
// The tablet database's side tables and the two policy flags the tablets
// read: FECHAR (waiters may close a bill) and PROMOCAO (promotion active).
// Each flag table holds one row with one VARCHAR(1) column named like the
// table; "S" means yes, anything else no.
#include <string>

#include "data/Firebird.h"
#include "relay/Journal.h"

namespace gustel {

// ensureSideTables (relay/Journal.h) creates the side tables.

// The flag column of the first row of table ("FECHAR" or "PROMOCAO") as
// text; "" when the table has no row or the value is null. Throws
// db::DatabaseError.
std::string readFlag(db::Connection& tablet, const std::string& table);

// Stores value in the first row of table, adding the row when the table has
// none. Throws db::DatabaseError.
void writeFlag(db::Connection& tablet, const std::string& table, const std::string& value);

}  // namespace gustel
