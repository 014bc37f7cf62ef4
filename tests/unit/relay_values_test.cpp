// Values of the relay cycle that need no database: the table number T that
// an open table is looked up under, and the key that finds pending batches.
#include <gtest/gtest.h>

#include "relay/RelayCycle.h"

namespace gustel {
namespace {

TEST(RelayValues, TableNumbersAreNormalised) {
    EXPECT_EQ(normalisedTableNumber("12", RegionalSettings::fixed()), "000012");
    EXPECT_EQ(normalisedTableNumber("7,6", RegionalSettings::fixed()), "000008");
    EXPECT_EQ(normalisedTableNumber("A1", RegionalSettings::fixed()), "A1");
    EXPECT_EQ(normalisedTableNumber("1O", RegionalSettings::fixed()), "000010");
    EXPECT_EQ(normalisedTableNumber(" Terra\xE7o ", RegionalSettings::fixed()), "Terraco");
    EXPECT_EQ(normalisedTableNumber("1234567", RegionalSettings::fixed()), "1234567");
}

// The key must bring together every spelling the database's comparison
// accepts as the same value: trailing blanks (the database ignores them),
// leading blanks and letter case (folded so that the cycle never misses a
// batch the query would find).
TEST(RelayValues, PendingOrderKeyFoldsCaseAndTrims) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"000012", "000012  ", true},   {"Terra", "TERRA", true}, {"  a1", "A1", true},
        {"mesa\xE7", "MESA\xC7", true}, {"12", "012", false},     {"A1", "A2", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pendingOrderKey(c.a) == pendingOrderKey(c.b), c.same) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace gustel
