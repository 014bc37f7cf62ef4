// Two relays on one pair of databases, each with its own attachments, their
// steps interleaved by hand where a race would put them. Without the lease
// the journal alone keeps every item single: a row claimed or relayed by one
// relay is neither printed nor inserted by the other. With the lease only
// one of them relays, a relay that lost it writes nothing, and giving it up
// or losing the attachment hands it over at once.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Counts.h"
#include "RelayFixture.h"
#include "WholeCycle.h"
#include "data/Statements.h"
#include "relay/Journal.h"
#include "relay/Lease.h"
#include "relay/RelayCycle.h"

using namespace gustel;
using test::claimBeingSent;
using test::Relay;

namespace {

// A second relay on the first one's databases, through attachments of its
// own, printing to printers of its own.
struct OtherRelay {
    explicit OtherRelay(Relay& first)
        : mainDb(first.mainText, test::kUser, test::kPassword),
          tabletDb(first.tabletText, test::kUser, test::kPassword) {
        mainDb.connect();
        tabletDb.connect();
        printers.installed = {"K1", "K2", "K3", "K4"};
        for (int n = 2; n <= 5; ++n) screen.selectors[n] = "K" + std::to_string(n - 1);
    }
    db::Connection mainDb, tabletDb;
    test::FakeScreen screen;
    test::RecordingPrinters printers;
    test::RecordingPreview preview;
    test::FixedClock clock;
    RelayState relay;
    RelayParts parts{mainDb, tabletDb, screen,
                     Outputs{printers, preview, mainDb, screen, clock, RegionalSettings::fixed()}, "Bar"};
    void cycle() { runRelayCycle(parts, relay); }
};

void orderFour(Relay& r) {
    r.openTable("12");
    r.waiter(1, "Ana");
    for (int id = 1; id <= 4; ++id)
        r.order({id, "000012", "1", "1", "C" + std::to_string(id), "Item " + std::to_string(id), "", 1, 1});
}

std::map<std::string, int> mainCodes(Relay& r) { return test::codesIn(r.mainDb); }

const std::map<std::string, int> kEachOnce = {{"C1", 1}, {"C2", 1}, {"C3", 1}, {"C4", 1}};

OrderBatch batchOf(db::Connection& tablet) { return sql::readOrderBatch(tablet, "000012", 1, "1"); }

TransferParts transferParts(OtherRelay& o) {
    return TransferParts{o.mainDb, o.tabletDb, o.clock, RegionalSettings::fixed()};
}

}  // namespace

TEST(TwoRelays, RowsClaimedOrRelayedByOneAreNotClaimedByTheOther) {
    Relay r;
    orderFour(r);
    ensureJournal(r.tabletDb, r.relay.status);
    OtherRelay other(r);
    // Both read the batch; the first claims it; the other's claim finds it
    // taken.
    const OrderBatch mine = batchOf(r.tabletDb), theirs = batchOf(other.tabletDb);
    ASSERT_EQ(mine.size(), 4u);
    EXPECT_EQ(claimBeingSent(r.tabletDb, mine), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_TRUE(claimBeingSent(other.tabletDb, theirs).empty());
    // The first relays them to the end (its cycle completes its own entries);
    // a claim read before that finds them relayed, their entries gone.
    r.onTablet("delete from GUSTEL_JOURNAL");
    r.cycle();
    EXPECT_EQ(mainCodes(r), kEachOnce);
    EXPECT_TRUE(claimBeingSent(other.tabletDb, theirs).empty());
    // Relayed and cleaned up: nothing to claim either.
    other.cycle();
    EXPECT_EQ(mainCodes(r), kEachOnce);
    EXPECT_TRUE(other.printers.jobs.empty());
}

TEST(TwoRelays, ABatchTransferredByBothReachesTheMainDatabaseOnce) {
    // Both relays hold the same batch printed (one re-sent the other's rows
    // after reading its journal): each draws its own ids and transfers; the
    // second finds the rows relayed and inserts nothing.
    Relay r;
    orderFour(r);
    ensureJournal(r.tabletDb, r.relay.status);
    OtherRelay other(r);
    const OrderBatch batch = batchOf(r.tabletDb);
    ASSERT_EQ(claimBeingSent(r.tabletDb, batch).size(), 4u);
    recordPrinted(r.tabletDb, batch, {});
    int32_t lastA = 0, lastB = 0;
    transferBatch(TransferParts{r.mainDb, r.tabletDb, r.clock, RegionalSettings::fixed()}, batch, lastA);
    testing::internal::CaptureStderr();
    transferBatch(transferParts(other), batch, lastB);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(mainCodes(r), kEachOnce);
    EXPECT_NE(log.find("outro repasse"), std::string::npos) << log;
    EXPECT_EQ(lastB, 0);
    // The second relay's records of the rows are left to the next cycle,
    // which forgets them.
    r.cycle();
    EXPECT_TRUE(readJournal(r.tabletDb).empty());
    EXPECT_EQ(mainCodes(r), kEachOnce);
}

TEST(TwoRelays, AnEntryCompletedByTheOtherRelayIsNotInsertedAgain) {
    // Relay 1 wrote "row R becomes item N" and stopped (paused) before its
    // insert; relay 2 completes the entry; relay 1 resumes: its hold finds
    // the entry done.
    Relay r;
    orderFour(r);
    ensureJournal(r.tabletDb, r.relay.status);
    OtherRelay other(r);
    for (int id = 1; id <= 4; ++id) r.onTablet(sql::journalRecord(id, 100 + id));
    testing::internal::CaptureStderr();
    other.cycle();
    EXPECT_EQ(mainCodes(r), kEachOnce);
    // What relay 1 would do next: hold its entries, then insert. Nothing is
    // held.
    db::Transaction hold(r.tabletDb);
    std::vector<sql::RowItem> items;
    for (int id = 1; id <= 4; ++id) items.push_back({id, 100 + id});
    hold.exec(sql::journalHold(items));
    EXPECT_TRUE(sql::readIds(hold.query(sql::journalHeld(items))).empty());
    testing::internal::GetCapturedStderr();
}

TEST(TwoRelays, OnlyTheLeaseHolderRelaysAndHandsOverWhenItGoes) {
    Relay r;
    orderFour(r);
    OtherRelay other(r);
    RelayLease first("CAIXA", 101), second("ESCRITORIO", 202);
    testing::internal::CaptureStderr();
    EXPECT_EQ(first.check(r.tabletDb), RelayRole::Active);
    EXPECT_EQ(second.check(other.tabletDb), RelayRole::Standby);
    EXPECT_EQ(second.holder().computer, "CAIXA");
    EXPECT_EQ(second.holder().pid, 101);
    EXPECT_EQ(second.roleText().rfind("Em espera (ativo: CAIXA, desde ", 0), 0u) << second.roleText();
    EXPECT_EQ(first.roleText(), "Ativo");
    // The standby's cycle writes nothing: it ends at its first fence.
    other.relay.fence = [&](db::Transaction* within) { second.fence(other.tabletDb, within); };
    EXPECT_THROW(other.cycle(), LeaseLost);
    EXPECT_TRUE(other.printers.jobs.empty());
    EXPECT_TRUE(mainCodes(r).empty());
    r.relay.fence = [&](db::Transaction* within) { first.fence(r.tabletDb, within); };
    r.cycle();
    EXPECT_EQ(mainCodes(r), kEachOnce);

    // Given up: the standby takes it at its next look; the first relay's
    // next cycle ends at its start. The log says it went to the other
    // computer.
    first.release(r.tabletDb);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Repasse liberado para outro computador\n"),
              std::string::npos);
    testing::internal::CaptureStderr();
    EXPECT_EQ(second.check(other.tabletDb), RelayRole::Active);
    EXPECT_EQ(first.check(r.tabletDb), RelayRole::Standby);
    r.order({5, "000012", "1", "1", "C5", "Item 5", "", 1, 1});
    EXPECT_THROW(r.cycle(), LeaseLost);
    EXPECT_EQ(r.printers.jobs.size(), 1u);
    other.cycle();
    EXPECT_EQ(mainCodes(r).count("C5"), 1u);

    // Run out (a frozen computer): the other takes it; the frozen one's
    // next renewal fails and it stands by.
    r.onTablet("update GUSTEL_LEASE set UNTIL = dateadd(-1 second to current_timestamp)");
    EXPECT_EQ(first.check(r.tabletDb), RelayRole::Active);
    // Its next write after the pause (longer than the last look is trusted)
    // looks again and finds the lease gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(kLeaseTrustMs + 100));
    EXPECT_THROW(second.fence(other.tabletDb, nullptr), LeaseLost);
    EXPECT_EQ(second.role(), RelayRole::Standby);

    // The active relay's attachment gone (its program killed): taken over at
    // once, long before the lease runs out.
    r.tabletDb.disconnect();
    EXPECT_EQ(second.check(other.tabletDb), RelayRole::Active);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Repasse em espera: ativo em CAIXA (processo 101"), std::string::npos) << log;
    EXPECT_NE(log.find("no lugar de CAIXA"), std::string::npos) << log;
}

// Alone on the tablet database (a one-computer install), closing ends the
// relay: nothing goes to another computer. A standby whose program ended
// leaves no mark behind.
TEST(TwoRelays, ARelayAloneSaysItEndsNotThatItHandsOver) {
    Relay r;
    RelayLease only("CAIXA", 101);
    testing::internal::CaptureStderr();
    EXPECT_EQ(only.check(r.tabletDb), RelayRole::Active);
    only.release(r.tabletDb);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Repasse encerrado\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("outro computador"), std::string::npos) << log;

    {
        db::Connection gone(r.tabletText, test::kUser, test::kPassword);
        gone.connect();
        RelayLease standby("ESCRITORIO", 202);
        testing::internal::CaptureStderr();
        EXPECT_EQ(only.check(r.tabletDb), RelayRole::Active);
        EXPECT_EQ(standby.check(gone), RelayRole::Standby);
        gone.disconnect();
    }
    only.release(r.tabletDb);
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Repasse encerrado\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("outro computador"), std::string::npos) << log;
}

TEST(TwoRelays, WithoutTheLeaseEnabledTheRelayIsAlwaysActive) {
    Relay r;
    RelayLease off("CAIXA", 1, false);
    EXPECT_EQ(off.check(r.tabletDb), RelayRole::Active);
    EXPECT_NO_THROW(off.fence(r.tabletDb, nullptr));
    EXPECT_FALSE(sql::tableExists(r.tabletDb, sql::kLeaseTable));
}

TEST(TwoRelays, ATicketsRecordAndTheNextClaimLeaveTheOtherRelaysRowsToIt) {
    // The record of batch A's tickets and the claim of batch B go to the
    // server together (one statement, or one each when too many tickets for
    // one); the other relay claimed row 3 of B before, or claims it while
    // ours waits for its commit. Either way A's records stay and row 3 is the
    // other's; row 4 is claimed, or left for a later claim when the claim
    // ran into the other's.
    struct Case {
        size_t tickets;
        bool otherStillCommitting;
    };
    for (const Case c : {Case{1, false}, Case{1, true}, Case{2, true}, Case{9, false}, Case{9, true}}) {
        SCOPED_TRACE(std::to_string(c.tickets) + " tickets, " +
                     (c.otherStillCommitting ? "the other still committing" : "the other's claim committed"));
        Relay r;
        orderFour(r);
        ensureJournal(r.tabletDb, r.relay.status);
        OtherRelay other(r);
        const OrderBatch all = batchOf(r.tabletDb);
        ASSERT_EQ(all.size(), 4u);
        const OrderBatch a(all.begin(), all.begin() + 2), b(all.begin() + 2, all.end()),
            row3(b.begin(), b.begin() + 1);
        ASSERT_EQ(claimBeingSent(r.tabletDb, a), (std::vector<int32_t>{1, 2}));
        std::vector<sql::TicketInsert> tickets(c.tickets);
        for (size_t i = 0; i < tickets.size(); ++i) {
            tickets[i].table = "000012";
            tickets[i].waiter = "Ana";
            tickets[i].slot = 1;
            tickets[i].sending = static_cast<int>(i + 1);
            tickets[i].text = "1     C1\r\n1     O'Hara \xE7" + std::to_string(i) + "\r\n";
            tickets[i].monitor = std::string(3000, 'm');
            tickets[i].lastItemId = 2;
        }
        std::optional<db::Transaction> others;
        std::thread committer;
        if (c.otherStillCommitting) {
            others.emplace(other.tabletDb);
            ASSERT_EQ(claimBeingSent(*others, row3), (std::vector<int32_t>{3}));
            committer = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                others->commit();
            });
        } else {
            ASSERT_EQ(claimBeingSent(other.tabletDb, row3), (std::vector<int32_t>{3}));
        }
        db::Transaction tx(r.tabletDb);
        const RecordedAndClaimed done = recordAndClaim(tx, a, tickets, b);
        tx.commit();
        if (committer.joinable()) committer.join();
        const std::vector<int32_t> mine =
            c.otherStillCommitting ? std::vector<int32_t>{} : std::vector<int32_t>{4};
        EXPECT_EQ(done.claimed, mine);
        ASSERT_EQ(done.recorded.size(), c.tickets);
        for (size_t i = 0; i < tickets.size(); ++i) {
            const std::optional<sql::StoredTicket> stored = sql::readTicket(r.tabletDb, done.recorded[i]);
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->text, tickets[i].text);
            EXPECT_EQ(stored->monitor, tickets[i].monitor);
            EXPECT_EQ(stored->sending, tickets[i].sending);
            EXPECT_EQ(stored->lastItemId, 2);
        }
        const std::vector<std::string> entries = mine.empty()
                                                     ? std::vector<std::string>{"1|P", "2|P", "3|B"}
                                                     : std::vector<std::string>{"1|P", "2|P", "3|B", "4|B"};
        EXPECT_EQ(Relay::rows(r.tabletDb, "select TABLET_ID, STATE from GUSTEL_JOURNAL order by TABLET_ID"),
                  entries);
        EXPECT_EQ(Relay::rows(r.tabletDb, "select count(*) from GUSTEL_TICKETS"),
                  std::vector<std::string>{std::to_string(c.tickets)});
        // Row 3 is the other relay's claim, row 4 this one's.
        const std::string owned =
            "select count(*) from GUSTEL_JOURNAL where OWNER = current_connection and TABLET_ID = ";
        EXPECT_EQ(Relay::rows(r.tabletDb, owned + "4"), std::vector<std::string>{mine.empty() ? "0" : "1"});
        EXPECT_EQ(Relay::rows(other.tabletDb, owned + "3"), std::vector<std::string>{"1"});
    }
}
