#pragma once
// The program: single instance, the data module with the main database, the
// main window and the relay, the web server, the event loop.

namespace gustel {

// What a build of the program decides. The restaurant's program takes the
// defaults; a build of the tests' own may run two relays at once on one
// tablet database, without the lease that keeps one of them on standby.
struct ProgramBuild {
    bool lease = true;
};

// Runs the program to its end; returns its exit status.
int runProgram(int argc, char* argv[], const ProgramBuild& build = {});

}  // namespace gustel
