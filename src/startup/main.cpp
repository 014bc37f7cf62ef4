// Program entry.
#include "startup/QtProgram.h"

// Runs with the default build (lease on) and returns its exit status.
int main(int argc, char* argv[]) { return gustel::runProgram(argc, argv); }
