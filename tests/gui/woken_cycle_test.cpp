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
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "Doubles.h"
#include "PalmsControls.h"
#include "TestDatabases.h"
#include "data/Firebird.h"
#include "platform/QtCodec.h"
#include "settings/QtCycleWake.h"
#include "settings/UnitPalms.h"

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
        hooks.relayCycle = [this](const RelayParts&, RelayState&) {
            cycles.push_back({Steady::now(), {}});
            during();
            cycles.back().end = Steady::now();
        };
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
        EXPECT_TRUE(test::ui(form.get()).Timer2->isActive()) << "the poll stays armed";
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

// A cycle worked in steps: the window shows the progress and handles its
// events between two steps; a cycle asked for meanwhile ("Tentar agora")
// runs no second cycle inside the first, but right after it.
TEST_F(WokenCycle, ACycleInStepsLetsTheWindowsEventsInAndACycleAskedMeanwhileComesAfterIt) {
    createTablet();
    stepsPerCycle = 8;
    std::vector<std::string> shown;
    bool askedRan = false, askedRanBeforeTheEnd = false;
    size_t cyclesWhenAsked = 0;
    duringStep = [&](int step) {
        RelayState& relay = form->relay();
        if (step > 1) shown.push_back(statusLine());
        relay.status.backlog = {800, static_cast<size_t>(step) * 100};
        if (step == 2 && cycles.size() == 1)
            QTimer::singleShot(0, form.get(), [&] {
                askedRan = true;
                cyclesWhenAsked = cycles.size();
                form->Timer2Timer();
            });
        if (step == stepsPerCycle) askedRanBeforeTheEnd = askedRan;
        std::this_thread::sleep_for(5ms);
    };
    ASSERT_NO_FATAL_FAILURE(makeListening());
    form->Timer2Timer();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return cycles.size() >= 2 && cycles[1].end != Steady::time_point{}; }, 5000));
    // Each step after the first saw the status line of the step before.
    ASSERT_EQ(shown.size(), static_cast<size_t>(2 * (stepsPerCycle - 1)));
    for (int step = 2; step <= stepsPerCycle; ++step)
        EXPECT_NE(shown[static_cast<size_t>(step - 2)].find(
                      "Repassando itens pendentes: " + std::to_string((step - 1) * 100) + " de 800"),
                  std::string::npos)
            << shown[static_cast<size_t>(step - 2)];
    EXPECT_TRUE(askedRanBeforeTheEnd);
    EXPECT_EQ(cyclesWhenAsked, 1u);
    // The second cycle started after the first had ended.
    EXPECT_GE(cycles[1].start, cycles[0].end);
    // Once done, the progress leaves the status line.
    EXPECT_EQ(statusLine().find("Repassando"), std::string::npos) << statusLine();
}

// A commit of the window's tablet connection that the server takes long over
// lets the window's events turn meanwhile; a cycle's next step, or a cycle
// due then (the order event, the poll), comes after the commit has returned:
// inside the wait it would find that connection's transaction still open;
// so does the question before the window closes.
TEST_F(WokenCycle, WorkDueWhileACommitWaitsOnTheServerComesAfterIt) {
    createTablet();
    db::exec(*tablet, "create table trava (n integer)");
    db::exec(*tablet, "insert into trava values (0)");
    db::exec(*tablet,
             "create trigger commit_lento on transaction commit as begin "
             "if (rdb$get_context('USER_TRANSACTION', 'LENTO') = '1') then update trava set n = n + 1; end");
    stepsPerCycle = 60;
    std::optional<Steady::time_point> asked;
    confirm = [&](const std::string&) {
        asked = Steady::now();
        return false;  // the window stays
    };
    std::vector<Steady::time_point> steps;
    duringStep = [&](int) {
        steps.push_back(Steady::now());
        std::this_thread::sleep_for(2ms);
    };
    ASSERT_NO_FATAL_FAILURE(makeListening());

    // A transaction of the window's connection whose commit the server holds
    // for 400 ms (its trigger waits for a row another connection holds);
    // `meanwhile` runs 50 ms into the wait.
    struct Wait {
        Steady::time_point begun, ended;
        int ticks = 0;
    };
    auto slowCommit = [&](const std::function<void()>& meanwhile) {
        db::Connection holder(tabletText, test::kUser, test::kPassword);
        auto held = std::make_unique<db::Transaction>(holder);
        held->exec("update trava set n = n");
        Wait w;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&w] { ++w.ticks; });
        tick.start(10);
        QTimer::singleShot(50, form.get(), meanwhile);
        db::Transaction tx(form->tabletConnection());
        tx.query("select rdb$set_context('USER_TRANSACTION', 'LENTO', '1') as x from rdb$database");
        std::thread letGo([&held] {
            std::this_thread::sleep_for(400ms);
            held.reset();
        });
        w.begun = Steady::now();
        tx.commit();
        w.ended = Steady::now();
        letGo.join();
        return w;
    };

    // A cycle in steps under way: no step runs inside the wait.
    form->Timer2Timer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps.size() >= 3; }, 2000));
    ASSERT_EQ(cycles.size(), 1u);
    const Wait first = slowCommit([] {});
    EXPECT_GE(msBetween(first.begun, first.ended), 350);
    EXPECT_GE(first.ticks, 20) << "the events turned while the commit waited";
    EXPECT_EQ(std::count_if(steps.begin(), steps.end(),
                            [&](Steady::time_point at) { return at >= first.begun && at <= first.ended; }),
              0)
        << "steps run inside the wait";
    ASSERT_TRUE(QTest::qWaitFor([&] { return cycles[0].end != Steady::time_point{}; }, 5000));
    EXPECT_GT(cycles[0].end, first.ended);

    // No cycle under way: an order noticed inside the wait gets its cycle
    // after it.
    const size_t before = cycles.size();
    const Wait second = slowCommit([this] { order(); });
    EXPECT_GE(second.ticks, 20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cycles.size() > before; }, 2000));
    EXPECT_GT(cycles[before].start, second.ended);
    EXPECT_LE(msBetween(second.ended, cycles[before].start), 700);

    // The window asked to close inside the wait asks its question after it.
    const Wait third = slowCommit([this] { form->close(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.has_value(); }, 2000));
    EXPECT_GT(*asked, third.ended);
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
    EXPECT_TRUE(test::ui(form.get()).Timer2->isActive());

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
    form->Timer2Timer();  // cannot open it yet
    EXPECT_FALSE(form->tabletConnection().connected());
    run(500ms);
    EXPECT_FALSE(form->cycleWake()->listening());

    createTablet();
    form->Timer2Timer();  // opens it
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
