/*
 * Each statement method closes first, so running or changing SQL always drops the previous result
 * and rewinds to row zero.
 */
#include "Query.h"

namespace gustel::db {

void Query::close() {
    active_ = false;
    rows_ = Rows();
    pos_ = 0;
}

void Query::setSql(const std::vector<std::string>& lines) {
    close();
    clearSql();
    for (const auto& l : lines) addLine(l);
}

void Query::open() {
    close();
    rows_ = query(conn_, sqlText());
    active_ = true;
}

void Query::execSql() {
    close();
    exec(conn_, sqlText());
}

}  // namespace gustel::db
