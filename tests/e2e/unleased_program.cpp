// The program built for the tests that run two relays on one tablet
// database at once: without the lease, both stay active.
#include "startup/QtProgram.h"

int main(int argc, char* argv[]) { return gustel::runProgram(argc, argv, {.lease = false}); }
