/*
 * File helpers for reading whole files, replacing a file through a temporary written beside it,
 * and clearing such temporaries left by earlier runs. writeAllSafely names its temporary
 * '<path>.tmp-<process id>', the form removeInterruptedWrites looks for.
 */
#include "platform/Files.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/Log.h"
#include "platform/Text.h"

namespace gustel::files {

namespace {
std::runtime_error sysError(const std::string& what, const std::string& path) {
    return std::runtime_error(what + " \"" + path + "\": " + systemErrorText(errno));
}
}  // namespace

bool exists(const std::string& path) {
    struct stat st {};
    // True only for a regular file; a folder or a device gives false.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string readAll(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw sysError("Cannot open file", path);
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    // fread returning 0 means end of file or an error; ferror tells them apart, and the file is
    // closed before either result.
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
    // Flush and then fsync put the bytes on disk before the rename; each step runs even after an
    // earlier one failed.
    ok = (std::fflush(f) == 0) && ok;
    ok = (::fsync(fileno(f)) == 0) && ok;
    // errno is kept before fclose, so the error names the earlier failure rather than the close.
    int savedErrno = errno;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        errno = savedErrno ? savedErrno : errno;
        auto e = sysError("Cannot write file", path);
        std::remove(tmp.c_str());
        throw e;
    }
    // rename replaces the target in one step, so readers see the old or the new content, never a
    // partial file; on failure the temporary is removed.
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        auto e = sysError("Cannot replace file", path);
        std::remove(tmp.c_str());
        throw e;
    }
}

int removeInterruptedWrites(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    const std::string prefix = target.filename().string() + ".tmp-";
    int removed = 0;
    std::error_code ec;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // An error opening or advancing the folder ends the scan, keeping the count so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string pid = name.substr(prefix.size());
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        // One of a program still running is its own business.
        if (::kill(std::stoi(pid), 0) == 0 && std::stoi(pid) != ::getpid()) continue;
        if (fs::remove(it->path(), ec)) ++removed;
    }
    return removed;
}

// Every line, the last included, ends with CR LF; no lines give an empty string.
std::string joinCrLf(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

}  // namespace gustel::files
