#pragma once
// Fresh databases on the local Firebird server for integration tests,
// created from db/main.sql and db/tablet.sql in a temporary folder that the
// server's own user can write. The folder and its databases are removed when
// the object goes.
#include <string>

#include "data/Credentials.h"

namespace gustel::test {

using db::kPassword;
using db::kUser;

class TestFolder {
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

// How the server writes a database's pages: asynchronously (the tests' quick
// default) or forced to disk at each commit, as in an install folder.
enum class Writes { Async, Forced };

// Creates a database from db/<kind>.sql ("main" or "tablet") at path and
// returns its database text on the local server ("127.0.0.1:" + path).
std::string createDatabase(const std::string& kind, const std::string& path, Writes writes = Writes::Async);

// Runs SQL through isql on an existing database (statements ended by ";").
void runIsql(const std::string& databaseText, const std::string& sql);

}  // namespace gustel::test
