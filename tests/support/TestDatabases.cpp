/*
 * Makes the temporary folder, creates databases with scripts/create-db.sh from the source folder,
 * and runs SQL through isql-fb from a temporary file. Each failure throws std::runtime_error.
 */
#include "TestDatabases.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace gustel::test {

namespace {
std::string sourceDir() {
    const char* v = std::getenv("GUSTEL_SOURCE_DIR");
    // A set, non-empty environment value takes precedence over the compiled-in GUSTEL_SOURCE_DIR.
    return v && *v ? v : GUSTEL_SOURCE_DIR;
}
}  // namespace

TestFolder::TestFolder() {
    // mkdtemp rewrites the six X's in place, which is why the template is a writable array.
    char tmpl[] = "/tmp/gustel-test-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    // The server's own user creates and opens the databases here.
    ::chmod(path_.c_str(), 0777);
}

TestFolder::~TestFolder() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TestFolder::file(const std::string& name) const { return path_ + "/" + name; }

std::string createDatabase(const std::string& kind, const std::string& path, Writes writes) {
    std::string cmd = "bash '" + sourceDir() + "/scripts/create-db.sh' " + kind + " '" + path + "'" +
                      (writes == Writes::Async ? " --async" : "") + " >/dev/null";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("cannot create database " + path);
    return "127.0.0.1:" + path;
}

void runIsql(const std::string& databaseText, const std::string& sql) {
    // isql drops bytes above 0x7F typed on its standard input: give it a file.
    char path[] = "/tmp/gustel-isql-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) throw std::runtime_error("cannot create a temporary file");
    // The appended COMMIT keeps the statements, and -bail makes isql stop at the first error with
    // a nonzero status.
    std::string all = sql + "\nCOMMIT;\n";
    bool written = ::write(fd, all.data(), all.size()) == static_cast<ssize_t>(all.size());
    ::close(fd);
    std::string cmd = "isql-fb -q -bail -user " + std::string(kUser) + " -password " + kPassword + " -i '" +
                      std::string(path) + "' '" + databaseText + "' >/dev/null";
    // A short write skips isql and yields -1, and the temporary file is removed before any throw.
    int rc = written ? std::system(cmd.c_str()) : -1;
    std::remove(path);
    if (rc != 0) throw std::runtime_error("isql failed on: " + sql);
}

}  // namespace gustel::test
