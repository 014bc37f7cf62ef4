#pragma once
// The client library's one function: numbered questions answered with
// texts. The result belongs to the library; copy it at once. A null pointer
// means no answer.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) const char* vmq(int32_t question);
