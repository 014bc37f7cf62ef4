#include "platform/Files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "platform/Text.h"

namespace gustel::files {

namespace {
std::runtime_error sysError(const std::string& what, const std::string& path) {
    return std::runtime_error(what + " \"" + path + "\": " + std::strerror(errno));
}
}  // namespace

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string readAll(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw sysError("Cannot open file", path);
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) throw sysError("Cannot read file", path);
    return out;
}

std::vector<std::string> readLines(const std::string& path) { return text::splitLines(readAll(path)); }

void writeAllSafely(const std::string& path, const std::string& bytes) {
    std::string tmp = path + ".tmp-" + std::to_string(::getpid());
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) throw sysError("Cannot create file", path);
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = (std::fflush(f) == 0) && ok;
    ok = (::fsync(fileno(f)) == 0) && ok;
    int savedErrno = errno;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        errno = savedErrno ? savedErrno : errno;
        auto e = sysError("Cannot write file", path);
        std::remove(tmp.c_str());
        throw e;
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        auto e = sysError("Cannot replace file", path);
        std::remove(tmp.c_str());
        throw e;
    }
}

std::string joinCrLf(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

}  // namespace gustel::files
