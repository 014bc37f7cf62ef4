// The main window's relay cycle woken by the tablet database's order event,
// on the real server: a notification starts a cycle soon, a burst gives one
// cycle, a notification during a cycle gives exactly one after it, a failed
// cycle's pause holds for woken cycles too, a lost event connection falls
// back to the poll and comes back, and a trigger that cannot be created
// leaves the poll alone, said on the status line and in the log.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <iostream>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "CycleHooks.h"
#include "Doubles.h"
#include "HostControls.h"
#include "PalmsControls.h"
#include "Query.h"
#include "TestDatabases.h"
#include "data/Firebird.h"
#include "platform/QtCodec.h"
#include "host/QtCycleWake.h"
#include "windows/UnitPalms.h"
#include "windows/UnitTickets.h"

using namespace gustel;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

namespace {

long long msBetween(Steady::time_point a, Steady::time_point b) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

class WokenCycle : public ::testing::Test {
protected:
    test::TestFolder folder;
    test::RecordingPrinters printers;
    test::RecordingPreview preview;
    test::FixedClock clock;
    db::Connection mainDb{"127.0.0.1:" + folder.file("no-main.fdb"), test::kUser, test::kPassword};
    std::string tabletText;
    std::unique_ptr<db::Connection> tablet;
    std::unique_ptr<TFormPalms> form;
    struct Cycle {
        Steady::time_point start, end;
    };
    std::vector<Cycle> cycles;
    std::function<void()> during = [] {};  // runs inside each cycle
    // A cycle worked in steps when not 0: its steps, and what each does.
    int stepsPerCycle = 0;
    std::function<void(int)> duringStep = [](int) {};
    std::vector<std::string> errors;
    std::function<bool(const std::string&)> confirm;  // the question before the window closes
    int nextId = 0;

    void SetUp() override { setenv("VELMORA_BARES", folder.path().c_str(), 1); }
    void TearDown() override { form.reset(); }

    void createTablet(const std::string& sql = {}) {
        tabletText = test::createDatabase("tablet", folder.file("VELMPALMS.FDB"));
        if (!sql.empty()) test::runIsql(tabletText, sql);
        tablet = std::make_unique<db::Connection>(tabletText, test::kUser, test::kPassword);
    }

    void make(bool tabletThere = true) {
        PalmsHooks hooks;
        hooks.networkCheck = [] {};
        hooks.establishmentName = [] { return std::string("Bar"); };
        hooks.relayCycleSteps = test::wholeCycle([this](const RelayParts&, RelayState&) {
            cycles.push_back({Steady::now(), {}});
            during();
            cycles.back().end = Steady::now();
        });
        if (stepsPerCycle)
            hooks.relayCycleSteps = [this](const RelayParts&, RelayState&) -> std::function<bool()> {
                cycles.push_back({Steady::now(), {}});
                auto step = std::make_shared<int>(0);
                return [this, step] {
                    duringStep(++*step);
                    if (*step < stepsPerCycle) return false;
                    cycles.back().end = Steady::now();
                    return true;
                };
            };
        hooks.showError = [this](const std::string& e) { errors.push_back(e); };
        if (confirm) hooks.confirm = confirm;
        form =
            std::make_unique<TFormPalms>(mainDb, printers, preview, clock, RegionalSettings::fixed(), hooks);
        ASSERT_EQ(form->startupCompleted(), tabletThere) << (errors.empty() ? "" : errors[0]);
        ASSERT_NE(form->cycleWake(), nullptr);
    }

    // Creates the window and ends its start delay once it listens.
    void makeListening() {
        ASSERT_NO_FATAL_FAILURE(make());
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->cycleWake()->listening(); }, 5000));
        form->Timer3Timer();
    }

    // A tablet's kitchen order row, committed; returns when.
    Steady::time_point order() {
        db::Query q(*tablet);
        q.setSql({"insert into mesa (id, mesa, imp, COZINHA, vend, Codigo) values (" +
                  std::to_string(++nextId) + ", '000012', '1', '9', '1', 'C')"});
        q.execSql();
        return Steady::now();
    }

    // Lets the event loop run for the time given.
    static void run(std::chrono::milliseconds d) { QTest::qWait(static_cast<int>(d.count())); }
    std::string statusLine() const { return fromQString(test::ui(form.get()).StatusLine->text()); }
};

TEST_F(WokenCycle, ANotificationStartsACycleSoonAfterTheStartDelay) {
    createTablet();
    ASSERT_NO_FATAL_FAILURE(make());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->cycleWake()->listening(); }, 5000));
    // During the start delay an order waits for the first cycle.
    order();
    run(600ms);
    EXPECT_TRUE(cycles.empty());

    form->Timer3Timer();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("order " + std::to_string(round + 1));
        const size_t before = cycles.size();
        const auto committed = order();
        ASSERT_TRUE(QTest::qWaitFor([&] { return cycles.size() > before; }, 2000));
        const long long latency = msBetween(committed, cycles.back().start);
        // The quiet time after the notification, and no more than the most a
        // lot of notifications waits.
        EXPECT_GE(latency, 100);
        EXPECT_LE(latency, 700);
        run(700ms);
        EXPECT_EQ(cycles.size(), before + 1);
        EXPECT_TRUE(test::relayTimer(*form, "Timer2").active) << "the poll stays armed";
    }
    EXPECT_TRUE(statusLine().empty()) << statusLine();
}

TEST_F(WokenCycle, ABurstOfFiftyInsertsGivesOneCycleNotFifty) {
    createTablet();
    ASSERT_NO_FATAL_FAILURE(makeListening());
    const auto start = Steady::now();
    for (int i = 0; i < 50; ++i) order();
    const long long burst = msBetween(start, Steady::now());
    run(2000ms);
    std::printf("50 inserts in %lld ms: %zu cycles\n", burst, cycles.size());
    EXPECT_GE(cycles.size(), 1u);
    EXPECT_LE(cycles.size(), 2u + static_cast<size_t>(burst / 500));
    for (size_t i = 1; i < cycles.size(); ++i)
        EXPECT_GE(msBetween(cycles[i - 1].start, cycles[i].start), 245);
}

TEST_F(WokenCycle, ANotificationDuringACycleGivesExactlyOneCycleAfterIt) {
    createTablet();
    ASSERT_NO_FATAL_FAILURE(makeListening());
    bool first = true;
    during = [&] {
        if (!first) return;
        first = false;
        order();  // committed while the cycle runs
        std::this_thread::sleep_for(300ms);
    };
    order();
    run(2500ms);
    ASSERT_EQ(cycles.size(), 2u);
    const long long gap = msBetween(cycles[0].end, cycles[1].start);
    EXPECT_GE(gap, 0);
    EXPECT_LE(gap, 200) << "right after the cycle it came during";
    EXPECT_GE(msBetween(cycles[0].start, cycles[1].start), 245);
}

TEST_F(WokenCycle, AFailedCyclesPauseHoldsForWokenCyclesToo) {
    createTablet();
    ASSERT_NO_FATAL_FAILURE(makeListening());
    during = [] { throw db::DatabaseError("Dynamic SQL Error"); };
    order();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cycles.size() == 1; }, 2000));
    for (int i = 0; i < 5; ++i) {
        order();
        run(300ms);
    }
    EXPECT_EQ(cycles.size(), 1u) << "no cycle before the pause is over";
    // One failure, one box (not modal: the cycles are not held by it).
    EXPECT_TRUE(errors.empty());
    ASSERT_NE(form->failureBox(), nullptr);
    EXPECT_TRUE(form->failureBox()->text().endsWith(QStringLiteral("\n\nDynamic SQL Error")))
        << form->failureBox()->text().toStdString();
    // The woken cycle and the poll come together at the end of the pause.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cycles.size() == 2; }, 5000));
    EXPECT_GE(msBetween(cycles[0].end, cycles[1].start), 4900);
    run(500ms);
    EXPECT_EQ(cycles.size(), 2u);
}

// A cycle worked in steps: the window shows the progress while it runs; a
// cycle asked for meanwhile ("Tentar agora") runs no second cycle inside the
// first, but right after it.
TEST_F(WokenCycle, ACycleInStepsShowsItsProgressAndACycleAskedMeanwhileComesAfterIt) {
    createTablet();
    stepsPerCycle = 8;
    std::atomic<bool> askedBeforeTheEnd{false};
    bool asked = false;
    duringStep = [&](int step) {
        RelayState& relay = form->host().relay();
        relay.status.backlog = {800, static_cast<size_t>(step) * 100};
        if (step == stepsPerCycle) askedBeforeTheEnd = asked;
        std::this_thread::sleep_for(60ms);
    };
    ASSERT_NO_FATAL_FAILURE(makeListening());
    form->Timer2Timer();
    // The status line follows the steps; a cycle asked for halfway comes
    // after this one.
    std::vector<std::string> shown;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::string line = statusLine();
            if (line.find("Repassando") != std::string::npos && (shown.empty() || shown.back() != line))
                shown.push_back(line);
            if (!asked && shown.size() >= 2) {
                asked = true;
                form->Timer2Timer();
            }
            return cycles.size() >= 2 && cycles[1].end != Steady::time_point{};
        },
        10000));
    EXPECT_GE(shown.size(), 3u);
    for (const std::string& line : shown) EXPECT_NE(line.find(" de 800"), std::string::npos) << line;
    EXPECT_TRUE(askedBeforeTheEnd.load());
    // The second cycle started after the first had ended.
    EXPECT_GE(cycles[1].start, cycles[0].end);
    // Once done, the progress leaves the status line.
    test::settle(*form);
    EXPECT_EQ(statusLine().find("Repassando"), std::string::npos) << statusLine();
}

// The relay works on its own thread: while one of its statements waits on
// the server (a row another program holds), the window's events go on, its
// handlers answer, and the "Tickets" window opens; the cycle ends once the
// row is let go.
TEST_F(WokenCycle, TheWindowAnswersWhileARelayStatementWaitsOnTheServer) {
    createTablet();
    db::exec(*tablet, "create table trava (n integer)");
    db::exec(*tablet, "insert into trava values (0)");
    stepsPerCycle = 2;
    std::atomic<bool> waiting{false};
    std::atomic<long long> statementEnded{0};
    duringStep = [&](int step) {
        if (step != 1) return;
        waiting = true;
        db::exec(form->host().tablet(), "update trava set n = n + 1");
        statementEnded = Steady::now().time_since_epoch().count();
    };
    ASSERT_NO_FATAL_FAILURE(makeListening());
    db::Connection holder(tabletText, test::kUser, test::kPassword);
    auto held = std::make_unique<db::Transaction>(holder);
    held->exec("update trava set n = n");
    std::thread letGo([&held] {
        std::this_thread::sleep_for(3s);
        held.reset();
    });

    bool done = false;
    form->host().requestCycle(form.get(), [&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return waiting.load(); }, 5000));
    // The window's thread while the statement waits: its longest gap between
    // two turns of its events, and a handler's answer.
    Steady::time_point last = Steady::now();
    long long longestGap = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = Steady::now();
        longestGap = std::max(longestGap, msBetween(last, now));
        last = now;
    });
    tick.start(10);
    QTest::qWait(500);
    const auto clicked = Steady::now();
    test::ui(form.get()).TicketsButton->click();
    const long long answeredMs = msBetween(clicked, Steady::now());
    ASSERT_NE(form->ticketsWindow(), nullptr);
    EXPECT_TRUE(form->ticketsWindow()->isVisible());
    EXPECT_EQ(statementEnded.load(), 0) << "the statement did not wait";
    QTest::qWait(500);
    tick.stop();
    std::cout << "window thread longest gap while a statement waited: " << longestGap << " ms; "
              << "\"Tickets\" answered in " << answeredMs << " ms\n";
    EXPECT_LT(longestGap, 1000);
    EXPECT_LT(answeredMs, 1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    letGo.join();
    EXPECT_NE(statementEnded.load(), 0);
    form->ticketsWindow()->close();
}

TEST_F(WokenCycle, ALostEventConnectionFallsBackToThePollAndRegistersAgain) {
    createTablet();
    ASSERT_NO_FATAL_FAILURE(makeListening());
    QtCycleWake* wake = form->cycleWake();
    const int64_t victim = wake->attachmentId();
    ASSERT_GT(victim, 0);
    testing::internal::CaptureStderr();
    db::Query kill(*tablet);
    kill.setSql({"delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = " + std::to_string(victim)});
    kill.execSql();

    // Noticed within the listener's liveness check; meanwhile the poll stays.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !statusLine().empty(); }, 5000));
    EXPECT_EQ(statusLine(), kNoEventsWarning);
    EXPECT_TRUE(test::relayTimer(*form, "Timer2").active);

    // Back after a short pause: on a new attachment, the warning gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wake->listening() && statusLine().empty(); }, 5000));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(wake->attachmentId(), victim);
    EXPECT_NE(log.find("Sem eventos do banco do tablet"), std::string::npos) << log;
    EXPECT_NE(log.find("Eventos do banco do tablet de volta"), std::string::npos) << log;

    // What came while nobody listened is looked for at once; then orders
    // wake the cycle again.
    run(600ms);
    const size_t before = cycles.size();
    EXPECT_GE(before, 1u);
    const auto committed = order();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cycles.size() > before; }, 2000));
    EXPECT_LE(msBetween(committed, cycles.back().start), 700);
}

TEST_F(WokenCycle, WithoutTheTriggerThePollAloneRunsAndSaysSo) {
    // The database refuses every new trigger.
    createTablet(
        "CREATE EXCEPTION NO_TRIGGERS 'no new triggers here';\n"
        "SET TERM ^;\nCREATE TRIGGER REFUSE_TRIGGERS BEFORE CREATE TRIGGER AS\n"
        "BEGIN\n  EXCEPTION NO_TRIGGERS;\nEND^\nSET TERM ;^");
    testing::internal::CaptureStderr();
    make();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(form->startupCompleted());
    EXPECT_TRUE(errors.empty()) << "the start goes on without a message box";
    EXPECT_NE(log.find("Sem eventos do banco do tablet"), std::string::npos) << log;
    EXPECT_NE(log.find("no new triggers here"), std::string::npos) << log;
    EXPECT_EQ(statusLine(), kNoEventsWarning);
    EXPECT_FALSE(form->cycleWake()->listening());

    form->Timer3Timer();
    const auto committed = order();
    run(1000ms);
    EXPECT_TRUE(cycles.empty());
    // The poll: 5 s after the start delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cycles.empty(); }, 6000));
    EXPECT_GE(msBetween(committed, cycles[0].start), 4500);
    EXPECT_EQ(statusLine(), kNoEventsWarning);
}

// The tablet database missing at start: nothing to listen to, no warning;
// the first cycle that opens it brings the trigger and the listener.
TEST_F(WokenCycle, WithoutTheTabletDatabaseAtStartTheFirstCycleThatOpensItBringsTheEvent) {
    ASSERT_NO_FATAL_FAILURE(make(false));
    EXPECT_FALSE(form->cycleWake()->listening());
    EXPECT_TRUE(statusLine().empty()) << statusLine();
    form->Timer3Timer();
    during = [this] { form->tabletConnection().connect(); };
    test::cycle(*form);  // cannot open it yet
    EXPECT_FALSE(form->tabletConnection().connected());
    run(500ms);
    EXPECT_FALSE(form->cycleWake()->listening());

    createTablet();
    test::cycle(*form);  // opens it
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->cycleWake()->listening(); }, 5000));
    EXPECT_TRUE(statusLine().empty()) << statusLine();
    run(300ms);
    const size_t before = cycles.size();
    const auto committed = order();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cycles.size() > before; }, 2000));
    EXPECT_LE(msBetween(committed, cycles.back().start), 700);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
