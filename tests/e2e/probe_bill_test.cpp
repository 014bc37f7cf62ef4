// A bill check holds every item of its table. A bill request waits while
// its table still has order rows pending in the tablet database; the bill
// check is composed in the first cycle after they are all in the main
// database, and it is sent once. The cases keep an item from being relayed
// for a while, as happens in a restaurant: a waiter the main system does
// not know yet, a table the main system has not opened yet.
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

struct BillCase {
    const char* name;
    std::vector<std::string> openTables;
    const char* waiterOfB1;
    const char* table;
    const char* letThrough;  // SQL on the main database
};

// The bill checks of a stream, each from its title on.
std::vector<std::string> splitBills(const std::string& text) {
    static const std::string title = "    SIMPLES CONFERENCIA DA CONTA";
    std::vector<std::string> bills;
    size_t at = text.find(title);
    while (at != std::string::npos) {
        const size_t next = text.find(title, at + title.size());
        bills.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return bills;
}

void PrintTo(const BillCase& c, std::ostream* os) { *os << c.name; }

class Bill : public testing::TestWithParam<BillCase> {};

TEST_P(Bill, HoldsTheItemsPendingWhenItWasAskedFor) {
    const BillCase& c = GetParam();
    test::RelayInstall install(c.openTables);
    test::TicketPipe bills(install.file("bill.pipe")), k1(install.file("k1.pipe"));
    install.sendTo(0, install.file("bill.pipe"));
    install.sendTo(1, install.file("k1.pipe"));
    const std::string table = c.table;
    install.write({{install.nextTabletId(), table, "1", "1", "A1", "Prato", "10"},
                   {install.nextTabletId(), table, c.waiterOfB1, "1", "B1", "Suco", "7"}});
    test::exec(install.tablet, "insert into mesa (id, mesa, COZINHA, Quant) values (" +
                                   std::to_string(install.nextTabletId()) + ", '" + table + "', '7', '1')");

    test::Program program(install.file("program.log"), install.env());
    // Two cycles with B1 held back, then it may go.
    ASSERT_TRUE(install.completeCycles(2, 40)) << install.log();
    EXPECT_EQ(install.inMain("B1"), 0);
    test::runIsql(install.mainText, c.letThrough);
    ASSERT_TRUE(test::waitFor([&] { return install.inMain("A1") == 1 && install.inMain("B1") == 1; }, 30))
        << install.log();
    ASSERT_TRUE(install.completeCycles(2, 30)) << install.log();

    std::vector<std::string> ofTable;
    for (const std::string& b : splitBills(bills.text()))
        if (b.find("Com/Mesa: " + table + "\r\n") != std::string::npos) ofTable.push_back(b);
    const std::string total = "Total" + std::string(26, ' ') + "17,00\r\n";
    int holdingB1 = 0, withTotal = 0;
    for (const std::string& b : ofTable) {
        if (b.find("1x7,00=7,00\r\n") != std::string::npos) ++holdingB1;
        if (b.find(total) != std::string::npos) ++withTotal;
    }
    std::printf("%s: bill checks of table %s: %zu, holding B1: %d, with the total 17,00: %d\n", c.name,
                table.c_str(), ofTable.size(), holdingB1, withTotal);
    ASSERT_EQ(ofTable.size(), 1u) << bills.text();
    EXPECT_NE(ofTable[0].find("1x10,00=10,00\r\n"), std::string::npos) << ofTable[0];
    EXPECT_EQ(holdingB1, 1) << ofTable[0];
    EXPECT_EQ(withTotal, 1) << ofTable[0];
    EXPECT_EQ(test::count(install.tablet, "select count(*) as n from mesa where mesa = '" + table + "'"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    HeldBackItem, Bill,
    testing::Values(BillCase{"WaiterNotKnownYet",
                             {"000012"},
                             "2",
                             "000012",
                             "INSERT INTO vendedor (codigo, Nome) VALUES (2, 'Bruno');"},
                    BillCase{"TableNotOpenYet",
                             {"000012"},
                             "1",
                             "000020",
                             "INSERT INTO CabMesa (mesa, vendedor, STATUS) VALUES ('000020', 1, 0);"}),
    [](const testing::TestParamInfo<BillCase>& info) { return std::string(info.param.name); });

}  // namespace
