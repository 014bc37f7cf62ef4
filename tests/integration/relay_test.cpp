// One relay cycle at a time against fresh main and tablet databases on the
// local server: which rows are relayed, what reaches the main database, the
// order and destinations of the kitchen tickets, and what an unguarded error
// leaves behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "LiteralCycle.h"
#include "Query.h"
#include "RelayFixture.h"
#include "TestDatabases.h"
#include "WholeCycle.h"
#include "data/Firebird.h"
#include "platform/Files.h"
#include "relay/Journal.h"
#include "relay/OrderTransfer.h"
#include "relay/RelayCycle.h"

using namespace gustel;

namespace {

using test::Relay;
using test::TabletRow;

}  // namespace

TEST(RelayCycle, RelaysTheBatchesOfOpenTablesWaitersAndSlots) {
    Relay r;
    r.openTable("12");
    r.openTable("A1");
    r.waiter(3, "Ana");
    r.waiter(5, "Bruno");
    const std::string longName = "Suco de Laranja com gengibre e hortela";               // 38
    const std::string longText = "sem gelo, sem acucar, com canudo e guardanapo extra";  // 51
    r.order({41, "000012", "1", "3", "153", longName, longText, 12.5, 2});
    r.order({42, "000012", "1", "3", "7", "P\xE3o d'\xE1gua", "** Sem complemento **", 0, 1.5});
    r.order({43, "000012", "2", "5", "88", "Pastel", "", 6, 1});
    r.order({44, "A1", "0", "3", "5", "Agua", "", 3, 2});                // slot 0: copied, not output
    r.order({45, "A1", "5", "5", "9", "Picanha", "ao ponto", 42.5, 1});  // slot 5: sent twice
    r.order({46, "000012", "1", "9", "1", "no waiter", "", 1, 1});
    r.order({47, "000099", "1", "3", "2", "no table", "", 1, 1});
    r.order({48, "000012", "6", "3", "3", "no slot", "", 1, 1});
    r.order({49, "EXCLUIR", "1", "3", "4", "left over", "", 1, 1});

    r.cycle();

    // Tickets in CabMesa order, then waiter order, then slot.
    EXPECT_EQ(r.jobs(), (std::vector<std::string>{
                            "K1 COMANDA/MESA.:000012 Garcom :Ana", "K2 COMANDA/MESA.:000012 Garcom :Bruno",
                            "K1 COMANDA/MESA.:A1 Garcom :Bruno", "K2 COMANDA/MESA.:A1 Garcom :Bruno"}));
    ASSERT_EQ(r.printers.jobs.size(), 4u);
    EXPECT_EQ(r.printers.jobs[0].fontSize, 7);
    EXPECT_EQ(r.printers.jobs[2].lines, r.printers.jobs[3].lines);

    // Copied under consecutive generator values, in batch order (the order
    // the ticket shows, as the tablet database returns the batch), with
    // id = idmesa.
    const auto& first = r.printers.jobs[0].lines;
    const bool suco = first.at(10) == "2     153";
    EXPECT_EQ(first.at(suco ? 15 : 13), suco ? "1,5   7" : "2     153");
    const std::string i153 = suco ? "1|1|153|000012|3" : "2|2|153|000012|3";
    const std::string i7 = suco ? "2|2|7|000012|3" : "1|1|7|000012|3";
    EXPECT_EQ(r.mainItems(), (std::vector<std::string>{suco ? i153 : i7, suco ? i7 : i153, "3|3|88|000012|5",
                                                       "4|4|5|A1|3", "5|5|9|A1|5"}));
    db::Query item(r.mainDb);
    item.setSql({"select * from mesa where codigo = '153'"});
    item.open();
    EXPECT_EQ(item.field("texto").asString(), longText.substr(0, 36));
    EXPECT_EQ(item.field("nomep").asString(), longName.substr(0, 24));
    EXPECT_DOUBLE_EQ(item.field("valor").asFloat(), 12.5);
    EXPECT_DOUBLE_EQ(item.field("quant").asFloat(), 2);
    item.setSql({"select * from mesa where codigo = '7'"});
    item.open();
    EXPECT_EQ(item.field("nomep").asString(), "P\xE3o d'\xE1gua");
    EXPECT_EQ(item.field("texto").asString(), "** Sem complemento **");
    EXPECT_DOUBLE_EQ(item.field("valor").asFloat(), 0);

    // What matched nothing stays as it was; nothing marked remains.
    EXPECT_EQ(r.tabletRows(),
              (std::vector<std::string>{"46|000012|1|9|1", "47|000099|1|3|2", "48|000012|6|3|3"}));
}

TEST(RelayCycle, TableNumbersAreNormalisedAndRelayedOnce) {
    Relay r;
    std::vector<std::string> settings(19);
    settings[13] = "9";
    files::writeAllSafely(r.folder.file("ImpPalm.INI"), files::joinCrLf(settings));
    r.screen.feed = "0";
    for (const char* m : {"7,6", "A1", "1O", "12", "000012"}) r.openTable(m);
    r.waiter(3, "Ana");
    r.order({1, "000012", "1", "3", "1", "doze", "", 1, 1});
    r.order({2, "000008", "1", "3", "2", "oito", "", 1, 1});
    r.order({3, "A1", "1", "3", "3", "a um", "", 1, 1});
    r.order({4, "000010", "1", "3", "4", "dez", "", 1, 1});
    r.order({5, "1O", "1", "3", "5", "not normalised", "", 1, 1});

    r.cycle();

    EXPECT_EQ(r.jobs(), (std::vector<std::string>{
                            "K1 COMANDA/MESA.:000008 Garcom :Ana", "K1 COMANDA/MESA.:A1 Garcom :Ana",
                            "K1 COMANDA/MESA.:000010 Garcom :Ana", "K1 COMANDA/MESA.:000012 Garcom :Ana"}));
    // Font size from the install folder's settings file, feed lines from the screen.
    ASSERT_FALSE(r.printers.jobs.empty());
    EXPECT_EQ(r.printers.jobs[0].fontSize, 9);
    EXPECT_EQ(r.printers.jobs[0].lines.size(), 10u + 3u + 1u + 1u);
    EXPECT_EQ(r.relay.memo2, settings);
    EXPECT_EQ(r.mainItems(),
              (std::vector<std::string>{"1|1|2|000008|3", "2|2|3|A1|3", "3|3|4|000010|3", "4|4|1|000012|3"}));
    EXPECT_EQ(r.tabletRows(), (std::vector<std::string>{"5|1O|1|3|5"}));
}

// The cycle asks the tablet database only for batches that its first look
// found rows for; that look must never miss a row the batch query would
// accept. The same mixed data, relayed by the cycle and by the walk over
// every combination, must give the same tickets, items and leftovers.
TEST(RelayCycle, RelaysWhatTheWalkOverEveryCombinationRelays) {
    auto fill = [](Relay& r) {
        for (const char* m : {"A1", "12", "a1", "B 2", "Mesa\xC9"}) r.openTable(m);
        r.waiter(3, "Ana");
        r.waiter(5, "Bruno");
        r.waiter(30, "Caio");
        const TabletRow rows[] = {
            {1, "a1", "1", "3", "1", "lower a1", "", 1, 1},
            {2, "A1 ", "1", "3", "2", "trailing blank", "", 1, 1},
            {3, "A1", "1 ", "3", "3", "slot with blank", "", 1, 1},
            {4, "A1", "1", "3 ", "4", "waiter with blank", "", 1, 1},
            {5, "A1", "1", " 3", "5", "waiter leading blank", "", 1, 1},
            {6, " A1", "2", "5", "6", "table leading blank", "", 1, 1},
            {7, "000012", "5", "30", "7", "slot 5", "", 1, 1},
            {8, "000012", "5", "3", "8", "slot 5 other waiter", "", 1, 1},
            {9, "12", "1", "3", "9", "not six digits", "", 1, 1},
            {10, "b 2", "3", "5", "10", "lower b 2", "", 1, 1},
            {11, "B 2", "3", "5", "11", "B 2", "", 1, 1},
            {12, "mesa\xE9", "4", "30", "12", "lower accent", "", 1, 1},
            {13, "MesaE", "4", "30", "13", "accent stripped", "", 1, 1},
            {14, "A1", "0", "5", "14", "slot 0", "", 1, 1},
            {15, "A1", "x", "5", "15", "slot x", "", 1, 1},
        };
        for (const auto& row : rows) r.order(row);
    };
    Relay cycle, walk;
    fill(cycle);
    fill(walk);

    cycle.cycle();
    test::runLiteralRelayCycle(walk.parts, walk.relay);

    EXPECT_EQ(cycle.jobs(), walk.jobs());
    for (size_t i = 0; i < cycle.printers.jobs.size() && i < walk.printers.jobs.size(); ++i)
        EXPECT_EQ(cycle.printers.jobs[i].lines, walk.printers.jobs[i].lines);
    EXPECT_EQ(cycle.mainItems(), walk.mainItems());
    EXPECT_EQ(cycle.tabletRows(), walk.tabletRows());
    // Some rows were relayed and some were not: the comparison means something.
    EXPECT_GE(cycle.mainItems().size(), 5u);
    EXPECT_GE(cycle.tabletRows().size(), 5u);
}

TEST(RelayCycle, WithoutWaitersNothingIsRelayedButTheCleanUpRuns) {
    Relay r;
    r.openTable("12");
    r.order({1, "000012", "1", "3", "1", "pending", "", 1, 1});
    r.order({2, "EXCLUIR", "1", "3", "2", "left over", "", 1, 1});
    r.cycle();
    EXPECT_TRUE(r.printers.jobs.empty());
    EXPECT_TRUE(r.mainItems().empty());
    EXPECT_EQ(r.tabletRows(), (std::vector<std::string>{"1|000012|1|3|1"}));
}

// A row whose values the main table cannot hold is set aside before its
// ticket: it stays in the tablet database as it was, and the rows around it
// flow on.
TEST(RelayCycle, RowRefusedByTheMainDatabaseIsSetAsideAndTheCycleGoesOn) {
    Relay r;
    r.openTable("12");
    r.openTable("1e10");  // 10000000000: longer than the main database's table number
    r.waiter(3, "Ana");
    r.order({1, "000012", "1", "3", "1", "first", "", 1, 1});
    r.order({2, "10000000000", "2", "3", "2", "too long", "", 1, 1});

    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(r.cycle());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Linha 2 do tablet separada: o campo mesa tem 11 caracteres e o banco principal aceita "
                       "at\xE9 10"),
              std::string::npos)
        << err;
    EXPECT_EQ(r.jobs(), (std::vector<std::string>{"K1 COMANDA/MESA.:000012 Garcom :Ana"}));
    EXPECT_EQ(r.mainItems(), (std::vector<std::string>{"1|1|1|000012|3"}));
    EXPECT_EQ(r.tabletRows(), (std::vector<std::string>{"2|10000000000|2|3|2"}));
    EXPECT_EQ(r.relay.status.rowsSetAside, 1u);

    // Later cycles leave it alone: not printed, not copied, not deleted.
    r.order({3, "000012", "1", "3", "3", "second", "", 1, 1});
    r.cycle();
    r.cycle();
    EXPECT_EQ(r.printers.jobs.size(), 2u);
    EXPECT_EQ(r.mainItems().size(), 2u);
    EXPECT_EQ(r.tabletRows(), (std::vector<std::string>{"2|10000000000|2|3|2"}));
    const auto journal = readJournal(r.tabletDb);
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].tabletId, 2);
    EXPECT_EQ(journal[0].state, 'X');
    EXPECT_NE(journal[0].error.find("campo mesa"), std::string::npos) << journal[0].error;

    // Discarded by the operator: gone from both.
    discardSetAsideRow(r.tabletDb, 2);
    r.cycle();
    EXPECT_TRUE(r.tabletRows().empty());
    EXPECT_TRUE(readJournal(r.tabletDb).empty());
    EXPECT_EQ(r.relay.status.rowsSetAside, 0u);
}

// The kitchen first: the ticket goes out before ids are drawn, so a main
// database that cannot give them delays the copy, never the ticket; the
// next cycle copies the row once without printing it again.
TEST(RelayCycle, MissingGeneratorTableDelaysTheCopyNotTheTicket) {
    Relay r;
    r.openTable("12");
    r.waiter(3, "Ana");
    r.order({1, "000012", "1", "3", "1", "first", "", 1, 1});
    test::runIsql(r.mainText, "DROP TABLE GeraID;");

    r.cycle();
    EXPECT_EQ(r.printers.jobs.size(), 1u);
    EXPECT_TRUE(r.mainItems().empty());
    EXPECT_EQ(r.tabletRows(), (std::vector<std::string>{"1|000012|1|3|1"}));
    EXPECT_NE(r.relay.status.mainWaiting.find("itens aguardando (1)"), std::string::npos)
        << r.relay.status.mainWaiting;
    r.cycle();
    EXPECT_EQ(r.printers.jobs.size(), 1u);

    test::runIsql(r.mainText, "CREATE TABLE GeraID (id INTEGER); INSERT INTO GeraID (id) VALUES (1);");
    r.cycle();
    EXPECT_TRUE(r.relay.status.mainWaiting.empty());
    EXPECT_EQ(r.printers.jobs.size(), 1u);
    EXPECT_EQ(r.mainItems().size(), 1u);
    EXPECT_TRUE(r.tabletRows().empty());
    EXPECT_TRUE(readJournal(r.tabletDb).empty());
}

// The open tables and waiters last read are kept in the tablet database: a
// relay started while the main database is away still sends the tickets of
// those tables, and copies their items once it is back.
TEST(RelayCycle, ARelayStartedDuringAnOutageSendsTicketsByTheKeptLists) {
    Relay r;
    r.openTable("12");
    r.waiter(3, "Ana");
    r.order({1, "000012", "1", "3", "1", "first", "", 1, 1});
    r.cycle();
    ASSERT_EQ(r.printers.jobs.size(), 1u);
    ASSERT_EQ(r.mainItems().size(), 1u);

    // Started again, the main database unreachable.
    db::Connection away{"127.0.0.1:" + r.folder.file("AUSENTE.FDB"), test::kUser, test::kPassword};
    RelayParts parts{away, r.tabletDb, r.screen, r.outputs, r.parts.establishmentName};
    RelayState restarted;
    r.order({2, "000012", "1", "3", "2", "second", "", 1, 1});
    r.order({3, "000015", "1", "3", "3", "unknown table", "", 1, 1});
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(runRelayCycle(parts, restarted));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.jobs(), (std::vector<std::string>{"K1 COMANDA/MESA.:000012 Garcom :Ana",
                                                  "K1 COMANDA/MESA.:000012 Garcom :Ana"}));
    EXPECT_NE(restarted.status.mainWaiting.find("itens aguardando (1)"), std::string::npos)
        << restarted.status.mainWaiting;

    // Back: the item is copied once, nothing printed again; the table the
    // kept list did not know is relayed now that it can be read.
    r.openTable("15");
    testing::internal::CaptureStderr();
    runRelayCycle(r.parts, restarted);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(restarted.status.mainWaiting.empty());
    EXPECT_EQ(r.printers.jobs.size(), 3u);
    EXPECT_EQ(r.mainItems().size(), 3u);
    EXPECT_TRUE(r.tabletRows().empty());
}

// Each order on one ticket: while order notifications come, a batch with a
// row newer than every row of a look 150 ms old waits for the next cycle;
// once the notifications are quiet it goes, and without notifications
// nothing waits.
TEST(RelayCycle, ABatchStillGrowingWaitsForTheNextCycleWhileNotificationsCome) {
    using std::chrono::milliseconds;
    Relay r;
    r.openTable("12");
    r.openTable("15");
    r.waiter(3, "Ana");
    r.order({1, "000012", "1", "3", "1", "settled", "", 1, 1});
    r.order({2, "000015", "1", "3", "2", "Sopa", "", 1, 1});
    // Notifications keep coming (the latest one just now, however long the
    // cycle takes to reach the batch) until they are quiet.
    std::optional<std::chrono::steady_clock::time_point> quietSince;
    r.relay.settle.lastNotice = [&] { return std::optional(quietSince.value_or(std::chrono::steady_clock::now())); };
    r.relay.settle.looks = {{std::chrono::steady_clock::now() - milliseconds(200), 1}};

    r.cycle();
    EXPECT_EQ(r.jobs(), (std::vector<std::string>{"K1 COMANDA/MESA.:000012 Garcom :Ana"}));
    EXPECT_EQ(r.relay.status.batchesDeferred, 1);
    EXPECT_EQ(r.tabletRows(), (std::vector<std::string>{"2|000015|1|3|2"}));

    // The rest of the order; the notifications quiet now.
    r.order({3, "000015", "1", "3", "3", "Prato", "", 1, 1});
    quietSince = std::chrono::steady_clock::now() - milliseconds(200);
    r.cycle();
    EXPECT_EQ(r.relay.status.batchesDeferred, 0);
    ASSERT_EQ(r.printers.jobs.size(), 2u);
    EXPECT_EQ(r.mainItems().size(), 3u);
    std::string second;
    for (const std::string& line : r.printers.jobs[1].lines) second += line + "\n";
    // Both items of the order on it: codes 2 and 3.
    EXPECT_NE(second.find("\n1     2\n"), std::string::npos) << second;
    EXPECT_NE(second.find("\n1     3\n"), std::string::npos) << second;

    // Without notifications, every batch found goes.
    r.relay.settle.lastNotice = nullptr;
    r.relay.settle.looks = {{std::chrono::steady_clock::now() - milliseconds(200), 0}};
    r.order({4, "000012", "1", "3", "4", "poll", "", 1, 1});
    r.cycle();
    EXPECT_EQ(r.printers.jobs.size(), 3u);
    EXPECT_EQ(r.relay.status.batchesDeferred, 0);
}

// Rows already copied and marked by a cycle that ended before its clean-up
// carry the table number 'EXCLUIR'; an open table of that name must not
// print and copy them a second time.
TEST(RelayCycle, MarkedRowsAreNeverRelayedAgainEvenForATableNamedExcluir) {
    Relay r;
    r.openTable("EXCLUIR");
    r.openTable("12");
    r.waiter(3, "Ana");
    r.order({1, "EXCLUIR", "1", "3", "1", "copied before", "", 1, 1});
    r.order({2, "000012", "1", "3", "2", "new", "", 1, 1});

    r.cycle();

    EXPECT_EQ(r.jobs(), (std::vector<std::string>{"K1 COMANDA/MESA.:000012 Garcom :Ana"}));
    EXPECT_EQ(r.mainItems(), (std::vector<std::string>{"1|1|2|000012|3"}));
    EXPECT_TRUE(r.tabletRows().empty());
}
