// The event parameter block sent to the server and read back from it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "data/Events.h"

namespace gustel::db {
namespace {

using Bytes = std::vector<unsigned char>;

// The cases fix the layout: a version byte 1, one byte for the name's length, the name's bytes,
// then the count in four bytes, least significant first.
TEST(EventBlock, WrittenAsTheServerReadsIt) {
    EXPECT_EQ(eventBlock("AB", 0), (Bytes{1, 2, 'A', 'B', 0, 0, 0, 0}));
    // 0x01020304 is written as 4, 3, 2, 1, and the eleven name bytes give the length byte 11.
    EXPECT_EQ(eventBlock("GUSTEL_MESA", 0x01020304u),
              (Bytes{1, 11, 'G', 'U', 'S', 'T', 'E', 'L', '_', 'M', 'E', 'S', 'A', 4, 3, 2, 1}));
    EXPECT_EQ(eventBlock("X", 0xFFFFFFFFu), (Bytes{1, 1, 'X', 255, 255, 255, 255}));
    // The name must be 1 to 255 bytes long, so its length fits the single length byte and is never
    // zero; both bounds throw invalid_argument.
    EXPECT_THROW(eventBlock("", 0), std::invalid_argument);
    EXPECT_THROW(eventBlock(std::string(256, 'E'), 0), std::invalid_argument);
    // The longest name is accepted: 2 header bytes, 255 name bytes and 4 count bytes.
    EXPECT_EQ(eventBlock(std::string(255, 'E'), 7).size(), 2u + 255u + 4u);
}

TEST(EventBlock, CountReadBack) {
    struct Case {
        const char* what;
        Bytes block;
        std::string name;
        std::optional<uint32_t> count;
    };
    // Only the first entry carries the version byte. The second entry's count bytes 7, 1, 0, 0
    // read as 7 + 1 * 256 = 263. An absent name, a wrong version or a block cut short gives no
    // count at all, never a partial one.
    const std::vector<Case> cases = {
        {"one event", {1, 2, 'A', 'B', 5, 0, 0, 0}, "AB", 5},
        {"four bytes, least significant first", {1, 1, 'X', 4, 3, 2, 1}, "X", 0x01020304u},
        {"the second of two", {1, 1, 'X', 9, 0, 0, 0, 2, 'A', 'B', 7, 1, 0, 0}, "AB", 263},
        {"a name it does not carry", {1, 2, 'A', 'B', 5, 0, 0, 0}, "AC", std::nullopt},
        {"a prefix of the name is no match", {1, 2, 'A', 'B', 5, 0, 0, 0}, "A", std::nullopt},
        {"another version", {2, 2, 'A', 'B', 5, 0, 0, 0}, "AB", std::nullopt},
        {"cut short", {1, 2, 'A', 'B', 5, 0, 0}, "AB", std::nullopt},
        {"empty", {}, "AB", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(eventCount(c.block, c.name), c.count);
    }
    // A block written by eventBlock reads back its own count.
    EXPECT_EQ(eventCount(eventBlock("GUSTEL_MESA", 123456), "GUSTEL_MESA"), 123456u);
}

}  // namespace
}  // namespace gustel::db
