// The kitchen screen's reads and writes on a fresh tablet database: nothing
// to list before the relay makes its tickets table, the screen's own table
// made once, which records the screen lists, texts read only when asked, and
// "Pronto" and "Voltar".
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TestDatabases.h"
#include "data/Firebird.h"
#include "data/KitchenScreenStore.h"
#include "data/Tables.h"
#include "data/Statements.h"

using namespace gustel;

namespace {

// Reduces a screen list to its ticket ids in list order, so each expectation checks the order as
// well as which tickets are there.
std::vector<int32_t> idsOf(const std::vector<sql::ScreenTicket>& tickets) {
    std::vector<int32_t> out;
    for (const auto& t : tickets) out.push_back(t.ticket.id);
    return out;
}

// Text choosers for readScreenLists, called with each listed ticket id: true has that ticket's
// texts read, false leaves them empty.
const auto kAllTexts = [](int32_t) { return true; };
const auto kNoTexts = [](int32_t) { return false; };

// Each test gets a fresh tablet database in its own folder, with the tickets table made in SetUp;
// each test makes the screen table itself.
class KitchenScreenStore : public ::testing::Test {
protected:
    void SetUp() override {
        tablet.connect();
        sql::ensureTicketsTable(tablet);
    }

    // Writes and commits one ticket in its own transaction and returns its new id; the table and
    // waiter are always "000012" and "Ana", and the nth ticket recorded gets the text "ticket
    // n\r\n" and the monitor text "rows n". A nonzero original makes the ticket a reprint of that
    // id.
    int32_t record(char kind, char state, int slot, int sending = 1, int32_t original = 0) {
        sql::TicketInsert t;
        t.kind = kind;
        t.state = state;
        t.slot = slot;
        t.sending = sending;
        t.original = original;
        t.table = "000012";
        t.waiter = "Ana";
        t.text = "ticket " + std::to_string(++recorded) + "\r\n";
        t.itemLines = "1";
        t.monitor = "rows " + std::to_string(recorded);
        db::Transaction tx(tablet);
        const int32_t id = sql::insertTicket(tx, t);
        tx.commit();
        return id;
    }

    test::TestFolder folder;
    db::Connection tablet{test::createDatabase("tablet", folder.file("tablet.fdb")), test::kUser,
                          test::kPassword};
    int recorded = 0;
};

}  // namespace

// Without the fixture, so the database starts with no tickets table at all.
TEST(KitchenScreenStoreAlone, NothingIsListedBeforeTheRelayKeepsTicketsAndTheScreensTableIsMadeOnce) {
    test::TestFolder folder;
    db::Connection tablet(test::createDatabase("tablet", folder.file("tablet.fdb")), test::kUser,
                          test::kPassword);
    tablet.connect();
    EXPECT_FALSE(sql::screenTicketsKept(tablet));
    sql::ensureTicketsTable(tablet);
    EXPECT_TRUE(sql::screenTicketsKept(tablet));
    // The tickets table being there does not make the screen's table.
    EXPECT_FALSE(sql::tableExists(tablet, sql::kScreenTable));
    sql::ensureScreenTable(tablet);
    EXPECT_TRUE(sql::tableExists(tablet, sql::kScreenTable));
    sql::ensureScreenTable(tablet);  // already there: nothing to do, no error
    // Empty limits and both lists empty on a database with no tickets.
    const sql::ScreenLists lists = sql::readScreenLists(tablet, {}, kAllTexts);
    EXPECT_TRUE(lists.open.empty());
    EXPECT_TRUE(lists.bumped.empty());
}

TEST_F(KitchenScreenStore, TheScreenListsFirstSendingsOfKitchenTicketsThatAreNotDiscarded) {
    sql::ensureScreenTable(tablet);
    struct Case {
        const char* what;
        char kind, state;
        int sending;
        bool reprint;
        bool listed;
    } cases[] = {
        {"sent", 'K', 'S', 1, false, true},        {"waiting", 'K', 'W', 1, false, true},
        {"failed", 'K', 'F', 1, false, true},      {"discarded", 'K', 'D', 1, false, false},
        {"bill check", 'B', 'S', 1, false, false}, {"second sending", 'K', 'S', 2, false, false},
        {"reprint", 'K', 'S', 1, true, false},
    };
    // Kept in recording order, because the open list comes oldest first.
    std::vector<int32_t> expected;
    int32_t first = 0;
    for (const Case& c : cases) {
        // The reprint case points original at the first ticket recorded, the "sent" one.
        const int32_t id = record(c.kind, c.state, 1, c.sending, c.reprint ? first : 0);
        // Keeps only the first id, which relies on inserted ids never being zero.
        if (!first) first = id;
        if (c.listed) expected.push_back(id);
    }
    const sql::ScreenLists lists = sql::readScreenLists(tablet, {}, kNoTexts);
    EXPECT_EQ(idsOf(lists.open), expected);
    EXPECT_TRUE(lists.bumped.empty());
    for (const auto& t : lists.open) {
        EXPECT_FALSE(t.bumped);
        EXPECT_EQ(t.ticket.table, "000012");
        EXPECT_EQ(t.ticket.waiter, "Ana");
    }
    // At most the limit, oldest first.
    EXPECT_EQ(idsOf(sql::readScreenLists(tablet, {12, 2, 100}, kNoTexts).open),
              std::vector<int32_t>(expected.begin(), expected.begin() + 2));
}

TEST_F(KitchenScreenStore, TextsAreReadOnlyForTheTicketsAskedFor) {
    sql::ensureScreenTable(tablet);
    const int32_t a = record('K', 'S', 1), b = record('K', 'S', 2), c = record('K', 'S', 3);
    // True here means the ticket was on the screen and is now marked bumped.
    ASSERT_TRUE(sql::setScreenTicketBumped(tablet, c, true));
    std::set<int32_t> asked;
    const std::set<int32_t> wanted = {b, c};
    const sql::ScreenLists lists = sql::readScreenLists(tablet, {}, [&](int32_t id) {
        asked.insert(id);
        return wanted.count(id) > 0;
    });
    // The chooser is asked about every listed ticket, bumped ones included, not only those it
    // picks.
    EXPECT_EQ(asked, (std::set<int32_t>{a, b, c}));
    ASSERT_EQ(idsOf(lists.open), (std::vector<int32_t>{a, b}));
    ASSERT_EQ(idsOf(lists.bumped), (std::vector<int32_t>{c}));
    // Ticket a was not picked, so its text and monitor come back empty.
    EXPECT_EQ(lists.open[0].ticket.text, "");
    EXPECT_EQ(lists.open[0].ticket.monitor, "");
    EXPECT_EQ(lists.open[1].ticket.text, "ticket 2\r\n");
    EXPECT_EQ(lists.open[1].ticket.itemLines, "1");
    EXPECT_EQ(lists.open[1].ticket.monitor, "rows 2");
    EXPECT_EQ(lists.bumped[0].ticket.text, "ticket 3\r\n");
}

TEST_F(KitchenScreenStore, ProntoMovesATicketToTheBumpedAndVoltarBringsItBack) {
    sql::ensureScreenTable(tablet);
    // The bill ticket ('B') is never listed and 999999 is no ticket, so bumping either returns
    // false and changes nothing.
    const int32_t a = record('K', 'S', 1), b = record('K', 'S', 1), c = record('K', 'S', 2);
    const int32_t bill = record('B', 'S', 1);
    struct Step {
        int32_t id;
        bool bump, done;
        std::vector<int32_t> open, bumped;  // newest bump first
    } steps[] = {
        {b, true, true, {a, c}, {b}},     {a, true, true, {c}, {a, b}},
        {b, true, true, {c}, {b, a}},  // again: its bump is the newest
        {bill, true, false, {c}, {b, a}}, {999999, true, false, {c}, {b, a}},
        {a, false, true, {a, c}, {b}},    {a, false, true, {a, c}, {b}},  // not bumped: nothing to undo
        {b, false, true, {a, b, c}, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.id) + (s.bump ? " pronto" : " voltar"));
        // Each bump at a moment of its own.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // False only for tickets off the screen: bumping b again returns true and makes its bump
        // the newest, and "voltar" on the unbumped a still returns true.
        EXPECT_EQ(sql::setScreenTicketBumped(tablet, s.id, s.bump), s.done);
        const sql::ScreenLists lists = sql::readScreenLists(tablet, {}, kNoTexts);
        EXPECT_EQ(idsOf(lists.open), s.open);
        EXPECT_EQ(idsOf(lists.bumped), s.bumped);
        for (const auto& t : lists.bumped) {
            EXPECT_TRUE(t.bumped);
            // tm_year counts from 1900, so a value over 100 means a bump time after 2000 was
            // filled in.
            EXPECT_GT(t.bumpedAt.tm_year, 100);
        }
    }
    // At most the limit of bumps, newest first.
    EXPECT_EQ(sql::setScreenTicketBumped(tablet, c, true), true);
    EXPECT_EQ(idsOf(sql::readScreenLists(tablet, {12, 300, 1}, kNoTexts).bumped), std::vector<int32_t>{c});
}
