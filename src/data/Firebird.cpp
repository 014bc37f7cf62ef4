// The statements run on their own (each in a transaction of its own), the
// rows they return, and the texts statements are made of.
#include "data/Firebird.h"

#include <functional>

#include "data/ConnectionImpl.h"
#include "platform/Text.h"

namespace gustel::db {

std::string joinLines(const std::vector<std::string>& lines, bool crlf) {
    const char* br = crlf ? "\r\n" : "\n";
    std::string s;
    for (const auto& l : lines) {
        s += l;
        s += br;
    }
    return s;
}

const Field& Rows::at(size_t i, const std::string& name) const {
    const std::string key = text::upperAscii(name);
    for (size_t c = 0; c < columns_.size(); ++c) {
        if (text::upperAscii(columns_[c]) != key) continue;
        if (i >= rows_.size()) throw DatabaseError("Field '" + name + "': no current row");
        return rows_[i][c];
    }
    throw DatabaseError("Field '" + name + "' not found");
}

void exec(Connection& connection, const std::string& sql, const Params& params) {
    connection.impl().run(asSent(sql), params, false, false, nullptr);
}

Rows query(Connection& connection, const std::string& sql, const Params& params) {
    Connection::Impl::Result result;
    connection.impl().run(asSent(sql), params, false, true, &result);
    return Rows(std::move(result.columns), std::move(result.rows));
}

namespace {
std::function<void()>& afterAttachHook() {
    static std::function<void()> hook;
    return hook;
}
}  // namespace

void setAfterAttach(std::function<void()> after) { afterAttachHook() = std::move(after); }

void afterAttach() {
    if (afterAttachHook()) afterAttachHook()();
}

void forEachRow(Connection& connection, const std::string& sql, const Params& params,
                const std::function<void(const std::vector<Field>&)>& each) {
    Connection::Impl::Result result;
    result.each = each;
    connection.impl().run(asSent(sql), params, false, true, &result);
}

std::string q(const std::string& x) {
    std::string s = "'";
    for (char c : x) {
        if (c == '\'') s += '\'';
        // A NUL byte is no character of a text: it goes in as a blank.
        s += c == '\0' ? ' ' : c;
    }
    s += '\'';
    return s;
}

}  // namespace gustel::db
