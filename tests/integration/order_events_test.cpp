// The tablet database's order event on the real server: the trigger that
// posts it, created, left alone or refused; the listener that hears it,
// keeps hearing it, and comes back after its attachment is killed; and the
// relay cycle that goes on without it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RelayFixture.h"
#include "WholeCycle.h"
#include "data/Events.h"
#include "data/Statements.h"
#include "relay/Journal.h"
#include "relay/OrderEvent.h"
#include "relay/RelayCycle.h"

using namespace gustel;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using Signal = db::EventListener::Signal;

namespace {

std::string triggerSource(db::Connection& c) {
    const auto rows = test::Relay::rows(
        c, std::string("select RDB$TRIGGER_SOURCE as s from RDB$TRIGGERS where RDB$TRIGGER_NAME = '") +
               sql::kOrderEventTrigger + "'");
    return rows.empty() ? "<none>" : rows[0];
}

void insertRow(db::Connection& c, int id, const char* cozinha) {
    test::Relay::exec(c, "insert into mesa (id, mesa, imp, COZINHA, vend, Codigo, Nomep) values (" +
                             std::to_string(id) + ", '000012', '1', '" + cozinha + "', '1', 'C" +
                             std::to_string(id) + "', 'Item')");
}

// The signals a listener gave, in order, with when they came.
class Heard {
public:
    db::EventListener::Callback callback() {
        return [this](Signal s, const std::string& detail) {
            std::lock_guard<std::mutex> lock(mutex_);
            signals_.push_back({s, detail, Steady::now()});
            changed_.notify_all();
        };
    }
    struct Entry {
        Signal signal;
        std::string detail;
        Steady::time_point at;
    };
    // Waits until `count` signals of this kind have come; returns the last.
    std::optional<Entry> waitFor(Signal s, size_t count = 1, std::chrono::milliseconds limit = 5000ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        std::optional<Entry> found;
        changed_.wait_for(lock, limit, [&] {
            size_t n = 0;
            for (const Entry& e : signals_)
                if (e.signal == s && ++n == count) found = e;
            return found.has_value();
        });
        return found;
    }
    size_t count(Signal s) {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (const Entry& e : signals_) n += e.signal == s;
        return n;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Entry> signals_;
};

// A database user of its own for a test, without any right on the tablet
// database's objects but those granted; dropped when the object goes.
struct PlainUser {
    std::string name = "GUSTEL_PLAIN_" + std::to_string(::getpid());
    std::string password = "plain7";
    std::string databaseText;
    explicit PlainUser(std::string text) : databaseText(std::move(text)) {
        test::runIsql(databaseText, "CREATE OR ALTER USER " + name + " PASSWORD '" + password + "';");
    }
    ~PlainUser() {
        try {
            test::runIsql(databaseText, "DROP USER " + name + ";");
        } catch (...) {
        }
    }
};

TEST(OrderEventTrigger, CreatedWhenMissingAndLeftAloneOtherwise) {
    test::Relay r;
    auto first = ensureOrderEventTrigger(r.tabletDb);
    EXPECT_EQ(first.state, OrderEventTrigger::State::Created) << first.error;
    const std::string source = triggerSource(r.tabletDb);
    EXPECT_NE(source.find("POST_EVENT 'GUSTEL_MESA'"), std::string::npos) << source;
    EXPECT_NE(source.find("\r\n"), std::string::npos) << "CR LF line breaks";
    auto again = ensureOrderEventTrigger(r.tabletDb);
    EXPECT_EQ(again.state, OrderEventTrigger::State::Present);
    EXPECT_EQ(triggerSource(r.tabletDb), source);
}

TEST(OrderEventTrigger, ATriggerOfThatNameWithAnotherBodyStays) {
    test::Relay r;
    test::runIsql(r.tabletText,
                  "SET TERM ^;\nCREATE TRIGGER GUSTEL_MESA_EVENT FOR mesa INACTIVE AFTER INSERT AS\n"
                  "BEGIN\n  POST_EVENT 'SOMETHING_ELSE';\nEND^\nSET TERM ;^");
    const std::string before = triggerSource(r.tabletDb);
    auto result = ensureOrderEventTrigger(r.tabletDb);
    EXPECT_EQ(result.state, OrderEventTrigger::State::Present);
    EXPECT_EQ(triggerSource(r.tabletDb), before);
}

TEST(OrderEventTrigger, RefusedCreationIsReportedNotThrown) {
    test::Relay r;
    // The database refuses every new trigger, whoever asks.
    test::runIsql(r.tabletText,
                  "CREATE EXCEPTION NO_TRIGGERS 'no new triggers here';\n"
                  "SET TERM ^;\nCREATE TRIGGER REFUSE_TRIGGERS BEFORE CREATE TRIGGER AS\n"
                  "BEGIN\n  EXCEPTION NO_TRIGGERS;\nEND^\nSET TERM ;^");
    // (An attachment knows the database's DDL triggers from its start.)
    db::Connection tablet(r.tabletText, test::kUser, test::kPassword);
    OrderEventTrigger result;
    ASSERT_NO_THROW(result = ensureOrderEventTrigger(tablet));
    EXPECT_EQ(result.state, OrderEventTrigger::State::Failed);
    EXPECT_NE(result.error.find("no new triggers here"), std::string::npos) << result.error;
    EXPECT_EQ(triggerSource(r.tabletDb), "<none>");

    // No database at all: the same, with the client's text.
    db::Connection nowhere("127.0.0.1:" + r.folder.file("none.fdb"), test::kUser, test::kPassword);
    result = ensureOrderEventTrigger(nowhere);
    EXPECT_EQ(result.state, OrderEventTrigger::State::Failed);
    EXPECT_FALSE(result.error.empty());
}

// A user who may read and write the tablet rows but not alter the table: no
// trigger, and the relay cycle, by its timer alone, relays the order.
TEST(OrderEventTrigger, WithoutTheRightTheCycleStillRelays) {
    test::Relay r;
    PlainUser user(r.tabletText);
    // The program's own tables made by the program's user; the plain user may
    // use them.
    ensureJournal(r.tabletDb, r.relay.status);
    for (const char* table : {"mesa", "GUSTEL_JOURNAL", "GUSTEL_TICKETS"})
        r.onTablet(std::string("GRANT SELECT, INSERT, UPDATE, DELETE ON ") + table + " TO " + user.name);
    r.onTablet("GRANT USAGE ON SEQUENCE GUSTEL_TICKET_SEQ TO " + user.name);

    db::Connection plain(r.tabletText, user.name, user.password);
    const auto result = ensureOrderEventTrigger(plain);
    EXPECT_EQ(result.state, OrderEventTrigger::State::Failed);
    EXPECT_NE(result.error.find("no permission"), std::string::npos) << result.error;
    EXPECT_EQ(triggerSource(r.tabletDb), "<none>");

    r.openTable("12");
    r.waiter(1, "Ana");
    r.order({1, "000012", "1", "1", "C1", "Item 1", "", 1, 1});
    const RelayParts parts{r.mainDb, plain, r.screen, r.outputs, "Bar"};
    runRelayCycle(parts, r.relay);
    EXPECT_EQ(r.mainItems().size(), 1u);
    EXPECT_TRUE(r.tabletRows().empty());
    EXPECT_EQ(r.printers.jobs.size(), 1u);
}

// The listener hears kitchen orders and bill requests, not other rows, one
// notification after another.
TEST(EventListener, HearsOrdersAndBillRequestsAsTheyAreCommitted) {
    test::Relay r;
    ASSERT_EQ(ensureOrderEventTrigger(r.tabletDb).state, OrderEventTrigger::State::Created);
    Heard heard;
    db::EventListener listener(r.tabletText, test::kUser, test::kPassword, sql::kOrderEvent,
                               heard.callback());
    listener.start();
    ASSERT_TRUE(heard.waitFor(Signal::Listening));
    EXPECT_TRUE(listener.listening());
    EXPECT_GT(listener.attachmentId(), 0);

    struct Row {
        const char* cozinha;
        bool heard;
    };
    const std::vector<Row> rows = {{"9", true}, {"1", false}, {"7", true}, {"9", true}, {"X", false}};
    int id = 0;
    size_t posted = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("COZINHA ") + row.cozinha);
        insertRow(r.tabletDb, ++id, row.cozinha);
        const auto committed = Steady::now();
        if (row.heard) {
            auto e = heard.waitFor(Signal::Posted, ++posted, 2000ms);
            ASSERT_TRUE(e);
            EXPECT_LT(e->at - committed, 500ms);
        } else {
            std::this_thread::sleep_for(300ms);
            EXPECT_EQ(heard.count(Signal::Posted), posted);
        }
    }
    // A rolled-back insert posts nothing.
    {
        db::Transaction t(r.tabletDb);
        t.exec("insert into mesa (id, mesa, COZINHA) values (99, '000012', '9')");
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(heard.count(Signal::Posted), posted);
    EXPECT_EQ(heard.count(Signal::Lost), 0u);
}

// Fifty inserts in a burst: notifications come together, none is left
// unanswered (the last insert is always heard), and the listener keeps
// listening afterwards.
TEST(EventListener, ABurstIsHeardAndTheListenerStaysRegistered) {
    test::Relay r;
    ensureOrderEventTrigger(r.tabletDb);
    Heard heard;
    db::EventListener listener(r.tabletText, test::kUser, test::kPassword, sql::kOrderEvent,
                               heard.callback());
    listener.start();
    ASSERT_TRUE(heard.waitFor(Signal::Listening));
    const auto start = Steady::now();
    for (int id = 1; id <= 50; ++id) insertRow(r.tabletDb, id, "9");
    const auto burst = Steady::now() - start;
    ASSERT_TRUE(heard.waitFor(Signal::Posted, 1, 2000ms));
    std::this_thread::sleep_for(300ms);
    const size_t afterBurst = heard.count(Signal::Posted);
    EXPECT_GE(afterBurst, 1u);
    EXPECT_LE(afterBurst, 50u);
    std::printf("50 inserts in %lld ms: %zu notifications\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(burst).count()),
                afterBurst);
    insertRow(r.tabletDb, 51, "7");
    EXPECT_TRUE(heard.waitFor(Signal::Posted, afterBurst + 1, 2000ms));
}

// The listener's attachment killed on the server: the loss is noticed, the
// listener attaches again and hears the next order.
TEST(EventListener, ComesBackAfterItsAttachmentIsKilled) {
    test::Relay r;
    ensureOrderEventTrigger(r.tabletDb);
    Heard heard;
    db::EventListenerTiming timing;
    timing.liveness = 300ms;
    timing.firstRetry = 200ms;
    db::EventListener listener(r.tabletText, test::kUser, test::kPassword, sql::kOrderEvent, heard.callback(),
                               timing);
    listener.start();
    ASSERT_TRUE(heard.waitFor(Signal::Listening));
    const int64_t first = listener.attachmentId();

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("kill " + std::to_string(round));
        const int64_t victim = listener.attachmentId();
        ASSERT_GT(victim, 0);
        r.onTablet("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = " + std::to_string(victim));
        auto lost = heard.waitFor(Signal::Lost, static_cast<size_t>(round), 3000ms);
        ASSERT_TRUE(lost);
        EXPECT_FALSE(lost->detail.empty());
        ASSERT_TRUE(heard.waitFor(Signal::Listening, static_cast<size_t>(round) + 1, 5000ms));
        EXPECT_NE(listener.attachmentId(), victim);
        // The registration made on attaching again may reach the server a
        // moment after the listener says it listens: an order written in
        // that moment is relayed by the poll; the next ones are heard.
        const size_t posted = heard.count(Signal::Posted);
        bool heardOne = false;
        for (int attempt = 0; attempt < 3 && !heardOne; ++attempt) {
            insertRow(r.tabletDb, round * 10 + attempt, "9");
            heardOne = heard.waitFor(Signal::Posted, posted + 1, 2000ms).has_value();
        }
        EXPECT_TRUE(heardOne);
    }
    EXPECT_NE(listener.attachmentId(), first);
}

// No database to attach to: the loss is signalled once, the listener keeps
// trying quietly, and it ends at once when asked.
TEST(EventListener, NoDatabaseIsOneLossAndAQuietRetry) {
    test::TestFolder folder;
    Heard heard;
    db::EventListenerTiming timing;
    timing.firstRetry = 50ms;
    timing.maxRetry = 200ms;
    auto listener =
        std::make_unique<db::EventListener>("127.0.0.1:" + folder.file("none.fdb"), test::kUser,
                                            test::kPassword, sql::kOrderEvent, heard.callback(), timing);
    listener->start();
    auto lost = heard.waitFor(Signal::Lost);
    ASSERT_TRUE(lost);
    EXPECT_NE(lost->detail.find("none.fdb"), std::string::npos) << lost->detail;
    std::this_thread::sleep_for(1000ms);
    EXPECT_EQ(heard.count(Signal::Lost), 1u);
    EXPECT_EQ(heard.count(Signal::Listening), 0u);
    EXPECT_FALSE(listener->listening());
    const auto before = Steady::now();
    listener.reset();
    EXPECT_LT(Steady::now() - before, 1000ms);
}

}  // namespace
