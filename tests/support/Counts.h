#pragma once
// Counts and plain statements for end-to-end checks and benchmarks.
#include <string>

#include "data/Firebird.h"

namespace gustel::test {

// The column N of the first row of a query.
inline long count(db::Connection& c, const std::string& sql) {
    db::Query q(c);
    q.setSql({sql});
    q.open();
    return q.field("N").asInteger();
}

// A statement without rows, in its own transaction.
using db::exec;

}  // namespace gustel::test
