#pragma once
// The column N of the first row of a query: counts in end-to-end checks.
#include <string>

#include "data/Firebird.h"

namespace gustel::test {

inline long count(db::Connection& c, const std::string& sql) {
    db::Query q(c);
    q.setSql({sql});
    q.open();
    return q.field("N").asInteger();
}

}  // namespace gustel::test
