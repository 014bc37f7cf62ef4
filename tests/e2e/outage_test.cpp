// The built program while the main database's GeraID table is gone for 20 s
// and orders keep coming: the relay resumes by itself once it is back,
// without a restart, and every order reaches the main database once.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Counts.h"
#include "InstallFolder.h"
#include "Programs.h"
#include "TestDatabases.h"
#include "data/Firebird.h"

using namespace gustel;

using test::count;

TEST(Outage, RelayResumesByItselfAfterTheMainDatabaseComesBack) {
    test::TestFolder f;
    std::string mainText;
    const std::vector<std::string> env = test::prepareInstallFolder(f, f.file("k1.txt"), mainText);
    const std::string tabletText = test::createDatabase("tablet", f.file("VELMPALMS.FDB"));
    db::Connection main(mainText, test::kUser, test::kPassword);
    db::Connection tablet(tabletText, test::kUser, test::kPassword);
    const std::string sim = test::binaryDir() + "/tablet-sim";
    int orders = 0;
    auto order = [&] {
        ++orders;
        ASSERT_EQ(0, test::runToEnd({sim, "order", "--table", "000012", "--waiter", "1", "--slot", "1",
                                     "--code", "O" + std::to_string(orders), "--name", "Item"},
                                    env));
    };

    test::Program program(f.file("program.log"), env);
    order();
    ASSERT_TRUE(test::waitFor([&] { return count(main, "select count(*) as n from mesa") == 1; }, 30))
        << program.output();

    // The outage: 20 s without GeraID, an order every second.
    test::runIsql(mainText, "DROP TABLE GeraID;");
    for (int s = 0; s < 20; ++s) {
        order();
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    EXPECT_EQ(count(main, "select count(*) as n from mesa"), 1);
    test::runIsql(mainText, "CREATE TABLE GeraID (id INTEGER); INSERT INTO GeraID (id) VALUES (1);");
    const auto repaired = std::chrono::steady_clock::now();

    ASSERT_TRUE(test::waitFor([&] { return count(tablet, "select count(*) as n from mesa") == 0; }, 60))
        << program.output();
    const auto resumedAfter =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - repaired).count();
    ASSERT_TRUE(program.running());

    std::map<std::string, int> codes;
    db::Query q(main);
    q.setSql({"select codigo from mesa"});
    q.open();
    for (; !q.eof(); q.next()) ++codes[q.field("codigo").asString()];
    EXPECT_EQ(codes.size(), static_cast<size_t>(orders));
    for (const auto& [code, n] : codes) EXPECT_EQ(n, 1) << code;
    // The same error repeated during the outage: the pause grew, and each
    // failed cycle wrote its line.
    const std::string log = program.output();
    EXPECT_NE(log.find("GERAID"), std::string::npos) << log;
    std::printf("orders: %d, relayed once each %zu, resumed %lld s after the repair\n", orders, codes.size(),
                static_cast<long long>(resumedAfter));
}
