// Tablet rows without a usable key, fed to the built program among good
// ones. The tablet database does not keep a NULL or a repeated mesa.id out,
// and the relay marks and deletes rows by id: such a row cannot be relayed
// once and only once. It is set aside before it reaches any ticket ("id
// ausente", "id repetido"), together with every pending row that shares its
// id; it stays in the tablet database as written, never reaches the main
// database, and the other rows flow on: their tickets print once, their
// items are copied once.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "Programs.h"
#include "RelayInstall.h"
#include "TicketPipe.h"

using namespace gustel;

namespace {

struct KeyCase {
    const char* name;
    std::vector<test::OrderRow> rows;  // table 000012, waiter 1
    const char* reason;
};

test::OrderRow row(std::optional<int32_t> id, const char* slot, const char* code) {
    return {id, "000012", "1", slot, code, "Item " + std::string(code)};
}

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class Keys : public testing::TestWithParam<KeyCase> {};

TEST_P(Keys, RowsSetAsideBeforeAnyTicketAndTheOthersFlowOn) {
    const KeyCase& c = GetParam();
    // 000012 comes first in CabMesa: its rows are met before those of 000015.
    test::RelayInstall install({"000012", "000015"});
    test::TicketPipe k1(install.file("k1.pipe")), k2(install.file("k2.pipe"));
    install.sendTo(1, install.file("k1.pipe"));
    install.sendTo(2, install.file("k2.pipe"));
    install.write(c.rows);
    install.write({{install.nextTabletId(), "000015", "1", "1", "G1", "Item G1"}});

    test::Program program(install.file("program.log"), install.env());
    auto tickets = [&] { return test::itemLineCounts(k1.text() + k2.text()); };
    // The good order comes out, then two more whole cycles run.
    const bool good =
        test::waitFor([&] { return test::countOf(tickets(), "G1") > 0 && install.inMain("G1") > 0; }, 30);
    const bool cycles = good && install.completeCycles(2, 30);

    const auto printed = tickets();
    std::string figures;
    for (const test::OrderRow& r : c.rows) {
        SCOPED_TRACE(r.code);
        const int p = test::countOf(printed, r.code);
        const long copies = install.inMain(r.code), left = install.inTablet(r.code);
        figures += " " + r.code + ": printed " + std::to_string(p) + ", copied " + std::to_string(copies) +
                   ", in tablet " + std::to_string(left) + ";";
        EXPECT_EQ(p, 0);
        EXPECT_EQ(copies, 0);
        EXPECT_EQ(left, 1);
    }
    const int goodPrinted = test::countOf(printed, "G1");
    const long goodCopies = install.inMain("G1");
    std::printf("%s:%s G1: printed %d, copied %ld, in tablet %ld; two more cycles ran: %s\n", c.name,
                figures.c_str(), goodPrinted, goodCopies, install.inTablet("G1"), cycles ? "yes" : "no");
    EXPECT_TRUE(good) << install.log();
    EXPECT_TRUE(cycles);
    EXPECT_EQ(goodPrinted, 1);
    EXPECT_EQ(goodCopies, 1);
    EXPECT_EQ(install.inTablet("G1"), 0);
    // The reason is told where the operator looks.
    EXPECT_NE(install.log().find(c.reason), std::string::npos) << "no \"" << c.reason << "\" in the log";
    EXPECT_TRUE(program.running());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Keys,
    testing::Values(KeyCase{"NullId", {row(std::nullopt, "1", "N1")}, "id ausente"},
                    KeyCase{"SameIdInTwoSlots", {row(900, "1", "D1"), row(900, "2", "D2")}, "id repetido"},
                    KeyCase{
                        "SameIdTwiceInOneBatch", {row(900, "1", "E1"), row(900, "1", "E2")}, "id repetido"}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

}  // namespace
