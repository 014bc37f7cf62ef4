#pragma once
// Whether the main database can hold an item as the transfer writes it:
// each value of the insert checked against the type of its column in the
// main mesa table (read from the system tables once and kept), so that a
// row the insert would refuse is set aside before the kitchen cooks it.
#include <map>
#include <optional>
#include <string>

#include "data/Firebird.h"
#include "data/Statements.h"

namespace gustel {

// The main mesa table's columns, by upper-case name.
using MainColumns = std::map<std::string, sql::ColumnType>;
MainColumns readMainColumns(db::Connection& mainDb);

// Why the main database would refuse the item (in the operator's words),
// or nothing. Columns the table does not describe are not checked.
std::optional<std::string> itemRefusal(const sql::ItemInsert& item, const MainColumns& columns);

}  // namespace gustel
