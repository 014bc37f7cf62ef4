#pragma once
#include <ctime>

namespace gustel {

// The computer's current local date and time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::tm now() = 0;
};

class SystemClock : public Clock {
public:
    std::tm now() override {
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        return tm;
    }
};

}  // namespace gustel
