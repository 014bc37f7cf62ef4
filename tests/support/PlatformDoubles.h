#pragma once
// Test doubles of the platform's interfaces: the message box and the clock.
#include <ctime>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/MessageBox.h"

namespace gustel::test {

struct RecordingMessages : MessageBox {
    std::vector<std::string> texts;
    void show(const std::string& t) override { texts.push_back(t); }
};

// 25/12/2010 13:45:10: the moment every ticket of the tests is made at.
inline std::tm sampleTime() {
    std::tm t{};
    t.tm_year = 2010 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 25;
    t.tm_hour = 13;
    t.tm_min = 45;
    t.tm_sec = 10;
    return t;
}

// sampleTime() unless changed.
struct FixedClock : Clock {
    std::tm value = sampleTime();
    std::tm now() override { return value; }
};

}  // namespace gustel::test
