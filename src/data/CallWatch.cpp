#include "data/CallWatch.h"

namespace gustel::db {

void CallWatch::loop() {
    for (;;) {
        std::this_thread::sleep_for(kLook);
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex_);  // a connection is not removed while it is cut
        for (Watched* w : watched_) {
            const auto since = w->callSince();
            if (since && now - *since > w->callLimit()) w->cutIfStill(*since);
        }
    }
}

}  // namespace gustel::db
