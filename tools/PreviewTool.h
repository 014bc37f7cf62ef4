#pragma once
// What the window preview tools share: no preview window, and the option
// --quit-after SECONDS that ends the tool after that time (screenshots).
#include <cstdlib>
#include <cstring>

#include "output/Devices.h"

namespace gustel::tools {

struct NoPreview : PreviewWindow {
    void show(const TicketBuffer&) override {}
};

// The seconds of --quit-after; 0 when it is not given.
inline int quitAfterSeconds(int argc, char** argv) {
    int seconds = 0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--quit-after") == 0) seconds = std::atoi(argv[i + 1]);
    return seconds;
}

}  // namespace gustel::tools
