// The repair of an interrupted relay does not bring back an item that the
// restaurant system has moved away. A journal entry left open ("tablet row R
// becomes main item N", state 'S') whose item N is absent from the main mesa
// is completed (N inserted) only while the item's table is still open in
// CabMesa and the entry is younger than 30 minutes; otherwise the row is set
// aside (state 'Y': its ticket was printed) and never inserted.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Programs.h"
#include "RelayInstall.h"

using namespace gustel;

namespace {

struct RepairCase {
    const char* name;
    int32_t tabletId, mainId;
    const char* table;
    int minutesOld;
    bool completed;  // else set aside
};

}  // namespace

TEST(Repair, AnOpenEntryIsCompletedOnlyForAnOpenTableAndAYoungEntry) {
    const std::vector<RepairCase> cases = {
        {"table closed, entry of a minute ago", 501, 9001, "000020", 1, false},
        {"table open, entry of 40 minutes ago", 502, 9002, "000012", 40, false},
        {"table open, entry of a minute ago", 503, 9003, "000015", 1, true},
    };
    test::RelayInstall install({"000012", "000015"});
    test::Program program(install.file("program.log"), install.env());
    // The program makes its journal in its first cycle.
    ASSERT_TRUE(install.completeCycles(1, 30)) << install.log();

    // What a relay stopped between its journal entry and the insert leaves,
    // in one transaction: the row, unmarked, and its open entry.
    std::string sql;
    for (const RepairCase& c : cases) {
        const std::string id = std::to_string(c.tabletId);
        sql +=
            "insert into mesa (id, mesa, imp, COZINHA, vend, Codigo, Nomep, Texto, Valor, Quant) values (" +
            id + ", '" + c.table + "', '1', '9', '1', 'Z" + id + "', 'Item', '', 5, 1);\n";
        sql += "insert into GUSTEL_JOURNAL (TABLET_ID, MAIN_ID, STATE, MOMENT) values (" + id + ", " +
               std::to_string(c.mainId) + ", 'S', dateadd(" + std::to_string(-c.minutesOld) +
               " minute to current_timestamp));\n";
    }
    test::runIsql(install.tabletText, sql);
    ASSERT_TRUE(install.completeCycles(2, 40)) << install.log();

    for (const RepairCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = std::to_string(c.tabletId);
        const long inserted = test::count(
            install.main, "select count(*) as n from mesa where id = " + std::to_string(c.mainId));
        const long copies = install.inMain("Z" + id);
        const long left = install.inTablet("Z" + id);
        const long setAside =
            test::count(install.tablet, "select count(*) as n from GUSTEL_JOURNAL where TABLET_ID = " + id +
                                            " and STATE = 'Y'");  // set aside, printed already
        std::printf("%s: item %d inserted %ld, copies of the row %ld, row in tablet %ld, set aside %ld\n",
                    c.name, c.mainId, inserted, copies, left, setAside);
        if (c.completed) {
            EXPECT_EQ(inserted, 1);
            EXPECT_EQ(copies, 1);
            EXPECT_EQ(left, 0);
        } else {
            EXPECT_EQ(copies, 0);
            EXPECT_EQ(left, 1);
            EXPECT_EQ(setAside, 1);
        }
    }
    EXPECT_TRUE(program.running());
}
