#pragma once
// Counts and plain statements for end-to-end checks and benchmarks.
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>

#include "Query.h"
#include "data/Firebird.h"

namespace gustel::test {

// The column N of the first row of a query.
inline long count(db::Connection& c, const std::string& sql) {
    db::Query q(c);
    q.setSql({sql});
    q.open();
    return q.field("N").asInteger();
}

// Each product code of the main database's items (mesa), with how often it
// is there.
inline std::map<std::string, int> codesIn(db::Connection& main) {
    std::map<std::string, int> codes;
    db::Query q(main);
    q.setSql({"select codigo from mesa"});
    q.open();
    for (; !q.eof(); q.next()) ++codes[q.field("codigo").asString()];
    return codes;
}

// Attaches each connection and checks that its database writes through to
// the disk as an install folder's do (benchmarks).
inline void connectWithForcedWrites(std::initializer_list<db::Connection*> connections) {
    for (db::Connection* c : connections) {
        c->connect();
        if (count(*c, "select MON$FORCED_WRITES as n from MON$DATABASE") != 1)
            throw std::runtime_error("forced writes are off on " + c->databaseText());
    }
}

// A statement without rows, in its own transaction.
using db::exec;

}  // namespace gustel::test
