#pragma once
// What the window preview tools share: the option --quit-after SECONDS that
// ends the tool after that time (screenshots). Their preview window is the
// tests' NoPreview (Doubles.h).
#include <cstdlib>
#include <cstring>

namespace gustel::tools {

// The seconds of --quit-after; 0 when it is not given.
inline int quitAfterSeconds(int argc, char** argv) {
    int seconds = 0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--quit-after") == 0) seconds = std::atoi(argv[i + 1]);
    return seconds;
}

}  // namespace gustel::tools
