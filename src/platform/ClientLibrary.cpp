/*
 * Thin wrappers over the vmq client library: asking numbered questions, and decoding a name
 * delivered as hexadecimal digits.
 */
#include "platform/ClientLibrary.h"

#include "vmq.h"

namespace gustel::clientlib {

std::optional<std::string> ask(int question) {
    const char* p = vmq(question);
    if (!p) return std::nullopt;
    return std::string(p);
}

std::optional<std::string> decodeName(const std::string& encoded) {
    // An odd length cannot make whole bytes, and a non-hex digit anywhere also returns nullopt;
    // '4f41' gives the two bytes 0x4F and 0x41.
    if (encoded.size() % 2 != 0) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < encoded.size(); i += 2) {
        int hi = digit(encoded[i]), lo = digit(encoded[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

}  // namespace gustel::clientlib
