#pragma once
// Running the built programs (gustel-tablet, tablet-sim) from end-to-end
// tests, with an environment of their own.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/Files.h"

namespace gustel::test {

// The build folder holding the programs: GUSTEL_BINARY_DIR, else the one
// these tests were built in.
inline std::string binaryDir() {
    const char* v = std::getenv("GUSTEL_BINARY_DIR");
    return v && *v ? v : GUSTEL_BUILD_DIR;
}

// Runs a program to its end with the environment entries added; returns its
// exit status, or -1 when it did not exit normally.
inline int runToEnd(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    pid_t pid = fork();
    if (pid == 0) {
        for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// gustel-tablet (or another program of the build folder) started with the
// environment entries added; its output goes to the log file. Ended
// (SIGTERM, then SIGKILL) when the object goes.
struct Program {
    pid_t pid = -1;
    int status = -1;
    std::string log;

    Program(const std::string& logFile, const std::vector<std::string>& env,
            const std::string& program = "gustel-tablet")
        : log(logFile) {
        pid = fork();
        if (pid == 0) {
            for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
            FILE* f = std::fopen(log.c_str(), "w");
            if (f) {
                dup2(fileno(f), 1);
                dup2(fileno(f), 2);
            }
            std::string exe = binaryDir() + "/" + program;
            execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool running() {
        if (pid <= 0) return false;
        int s = 0;
        pid_t r = waitpid(pid, &s, WNOHANG);
        if (r == 0) return true;
        if (r == pid) status = s;
        pid = -1;
        return false;
    }
    std::string output() const { return files::exists(log) ? files::readAll(log) : std::string(); }
    ~Program() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        for (int i = 0; i < 150 && running(); ++i) usleep(100000);
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Polls cond, every poll, until it holds or the seconds have passed.
template <class F>
bool waitFor(F cond, int seconds, std::chrono::milliseconds poll = std::chrono::milliseconds(100)) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(poll);
    }
    return cond();
}

// Writes a text file of the install folder: CR LF line ends.
inline void writeLines(const std::string& path, const std::vector<std::string>& lines) {
    files::writeAllSafely(path, files::joinCrLf(lines));
}

}  // namespace gustel::test
