// backlog-bench: the relay as the program runs it, on a thread of its own (a
// RelayHost whose cycles are worked in steps, as the program makes them),
// seen from the window's thread: a 10 ms timer there, standing for the main
// window, finds the longest gap between its ticks, and the relay's view is
// read at each of its changes as the window reads it. Creates its own
// databases on the local server, with forced writes as in an install folder;
// every kitchen slot prints on a recording printer unless said otherwise.
// Each of three scenarios (the first one after each of its two drains) ends
// with
//   "window thread longest stall: Z ms (<scenario>)"
// and, during that stall, how long the thread ran and waited for a processor
// and what it was seen doing (see WindowWatch): whether the machine or the
// program held it.
//
// 1. A backlog, the rows left pending after a long main-database outage:
//    10000 tablet rows over 50 open tables, 10 waiters and the printer slots
//    0 to 5, relayed cycle after cycle (the next one asked for as the last
//    ends) until no row is pending: "backlog 10000: X s, Y items/s". Then the
//    same backlog drained by the walk over every table, waiter and slot as
//    the program of before did it, on a tablet database whose rows are keyed
//    by id but not indexed by table number, its writes as the program's now
//    ("walk 10000: X s, Y items/s; ratio R", R the steps' items/s
//    over the walk's), the statements each side ran, and "rss: before A MB,
//    peak B MB, ratio R" (VmRSS before the first drain and its highest value
//    during it). Then the backlog again, with an order of 1 to 3 items written
//    every second by a second connection while it drains, and for these
//    orders the time from their commit to their kitchen ticket: "orders
//    during backlog: N, ticket within 1 s: M, longest W ms". Then "lost L,
//    doubled D" (every row written, counted by its item code in the main
//    database's mesa table), the item lines printed against those expected,
//    "pending left P", and for each drain its steps, cycles and longest step
//    on the relay's thread, the longest commit on each connection and the
//    statement that took longest. A cycle still running 300 s after its
//    drain began is abandoned as if the program stopped (the orders stop
//    too), and the next cycles finish the rows. When the steps ran on the
//    window's own thread, this bench's "longest stall" was the longest time a
//    step held that thread; a step now holds only the relay's thread (its
//    length is the longest step), and the stall is the window thread's.
// 2. The main database behind a link that goes silent (nothing refused,
//    nothing answered) for 60 s, an order every 2 s: the orders written
//    meanwhile, how many reached the kitchen before the link answered again,
//    the longest time to a ticket, how long after the link answered their
//    items were all in the main database, lost and doubled.
// 3. A kitchen destination whose network printer never answers (a port of
//    this computer whose queue of connections is full, so that a
//    connection's first packet goes unanswered) for 20 s, an order every 2 s:
//    the tickets of the other slots that came and the longest time to one,
//    and the printer's error as the view showed it.
//
//   backlog-bench                  10000 rows; 60 s silent; 20 s unreachable
//   backlog-bench ROWS             another size, for a quick look
//   --silent-seconds N, --printer-seconds N    shorter scenarios 2 and 3
//                                  (a silence shorter than the main
//                                  connection's 15 s call limit shows only
//                                  as a long step of the relay)
//
// Fails (exit 2, a line on stderr for each goal missed, after every figure is
// printed) when the window thread stalls over 50 ms in any scenario, when an
// item is lost or doubled, missing from the kitchen or left pending, when an
// order's ticket comes later than 1 s after its commit during the backlog,
// when a cycle is abandoned, when the steps relay fewer than 2.5 times the
// walk's items per second, when the memory peak is over 1.2 times the
// memory before, or when the relay never felt the silent database (no long
// step, no items waiting, no connection closed) or never showed the
// printer's error. Exit 1 on an error.
#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Counts.h"
#include "Doubles.h"
#include "LiteralCycle.h"
#include "SilentLink.h"
#include "StatementCounter.h"
#include "TestDatabases.h"
#include "data/Firebird.h"
#include "data/Statements.h"
#include "output/Devices.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "relay/Keywords.h"
#include "relay/Relay.h"
#include "relay/RelayCycle.h"
#include "host/QtRelayHost.h"

namespace gustel {
namespace {

using Steady = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The rows of a backlog: 10000, or as many as the argument says (a quick
// look); how long the main database is silent and the printer unreachable.
int backlogRows = 10000;
int silentSeconds = 60;
int printerSeconds = 20;
constexpr int kTables = 50;
constexpr int kWaiters = 10;
constexpr auto kTimerPeriod = milliseconds(10);
constexpr auto kOrderEvery = milliseconds(1000);       // during a backlog
constexpr auto kQuietOrderEvery = milliseconds(2000);  // with a fault
// The goals.
constexpr auto kStallLimit = milliseconds(50);
constexpr auto kTicketLimit = milliseconds(1000);
constexpr double kSpeedupGoal = 2.5;
constexpr double kRssLimit = 1.2;
// A cycle still running this long after the drain began is abandoned, as
// if the program stopped there (the orders stop too); the next cycles finish
// the rows through the journal, and the figures come out all the same.
constexpr auto kCycleLimit = std::chrono::seconds(300);
// A drain that makes no progress for this long is given up: its rows are
// reported as pending. Rows written during a fault get as long to reach the
// main database once it is over.
constexpr auto kNoProgressLimit = std::chrono::seconds(120);

const std::string kKitchenPrinter = "Cozinha";
// The first letter of the item codes of orders written while something else
// goes on: during the backlog, the silent database, the unreachable printer.
constexpr char kBacklogOrder = 'O', kSilentOrder = 'S', kPrinterOrder = 'P';

std::string fixed(double value, int decimals) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

long msOf(Steady::duration d) {
    return static_cast<long>(std::chrono::duration_cast<milliseconds>(d).count());
}
double secondsOf(Steady::duration d) { return std::chrono::duration<double>(d).count(); }

// VmRSS of this process, in kB (0 when it cannot be read).
long rssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) != 0) continue;
        const size_t at = line.find_first_of("0123456789");
        if (at == std::string::npos) return 0;
        long kb = 0;
        std::from_chars(line.data() + at, line.data() + line.size(), kb);
        return kb;
    }
    return 0;
}
std::string mb(long kb) { return fixed(static_cast<double>(kb) / 1024.0, 1); }

// The walk's destinations: every kitchen slot prints on the recording
// printer; bill checks print nowhere.
test::FakeScreen kitchenScreen() {
    test::FakeScreen screen = test::FakeScreen::allTo(kKitchenPrinter, keywords::kNoOutput);
    screen.keepReports = false;
    screen.onFailure = [](const std::string& destination, const std::string& error) {
        std::fprintf(stderr, "backlog-bench: sending to %s failed: %s\n", destination.c_str(), error.c_str());
    };
    return screen;
}

// The same as the settings screen's values, for the relay's host: slots 1 to
// 4 (ComboBox2..ComboBox5) and both sendings of slot 5 on the recording
// printer, bill checks nowhere.
DestinationValues kitchenEverywhere() {
    DestinationValues v;
    v.selectors = {keywords::kNoOutput, kKitchenPrinter, kKitchenPrinter, kKitchenPrinter, kKitchenPrinter};
    v.feedLines = "7";
    return v;
}

// The product code of a kitchen ticket's item line ("    2 O17I2": the
// quantity, blanks, the code), or nothing for another line.
std::optional<std::string> itemCode(const std::string& line) {
    size_t i = line.find_first_not_of(' ');
    if (i == std::string::npos || line[i] < '0' || line[i] > '9') return std::nullopt;
    i = line.find_first_not_of("0123456789,", i);
    if (i == std::string::npos || line[i] != ' ') return std::nullopt;
    i = line.find_first_not_of(' ', i);
    if (i == std::string::npos || line[i] < 'A' || line[i] > 'Z') return std::nullopt;
    return line.substr(i);
}

bool isOrderCode(const std::string& code) {
    return code[0] == kBacklogOrder || code[0] == kSilentOrder || code[0] == kPrinterOrder;
}

// The kitchen printer: counts the item lines it prints and keeps, for the
// codes of the orders written meanwhile, when and in which job each was
// printed. Nothing more is kept, so that the printer adds nothing to the
// memory measured. Printed on by the relay's thread, read once it has
// stopped.
class KitchenPrinter : public Printers {
public:
    struct Printed {
        Steady::time_point at;
        long job = 0;
    };
    std::vector<std::string> names() override { return {kKitchenPrinter}; }
    void print(int position, const std::vector<std::string>& lines, const std::string&, int) override {
        if (position != 0) throw std::runtime_error("not the kitchen printer");
        const auto now = Steady::now();
        ++jobs_;
        for (const std::string& line : lines) {
            const auto code = itemCode(line);
            if (!code) continue;
            ++itemLines_;
            if (isOrderCode(*code)) orders_[*code].push_back({now, jobs_});
        }
    }
    long itemLines() const { return itemLines_; }
    const std::vector<Printed>* printed(const std::string& code) const {
        auto it = orders_.find(code);
        return it == orders_.end() ? nullptr : &it->second;
    }

private:
    long jobs_ = 0, itemLines_ = 0;
    std::map<std::string, std::vector<Printed>> orders_;
};

// How long this thread has run on a processor and waited for one, in ns
// (/proc/thread-self/schedstat; 0 when it cannot be read).
struct ProcessorTimes {
    long long ran = 0, waited = 0;
};
ProcessorTimes processorTimes() {
    std::ifstream schedstat("/proc/thread-self/schedstat");
    ProcessorTimes t;
    schedstat >> t.ran >> t.waited;
    return t;
}

// What a thread is doing, as /proc/self/task/<tid>/syscall says: in the
// event loop's wait, waiting for a lock, running, another call.
std::string threadDoing(pid_t tid) {
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
    std::string call;
    file >> call;
    if (call == "running") return "running";
    if (call == "7" || call == "271") return "waiting in its event loop (poll)";
    if (call == "202") return "waiting for a lock (futex)";
    return call.empty() ? "unknown" : "in system call " + call;
}

// The window's thread: a 10 ms timer whose longest gap (from the start,
// between two timeouts, from the last one to the end) is the longest stall,
// with how long the thread ran and waited for a processor during it (the rest
// it slept: in its event loop's wait, or blocked) and what a look from
// another thread found it doing once the tick was 20 ms late. A stall the
// thread spent waiting for a processor, asleep in its event loop past the
// timer's time, or seen running without running (the virtual machine's
// processors paused) is the machine's; one it spent running, or blocked on a
// lock or another call, is the program's. Samples the memory too.
class WindowWatch {
public:
    WindowWatch() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(static_cast<int>(kTimerPeriod.count()));
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    ~WindowWatch() { stop(); }
    void start() {
        rssBefore_ = rssPeak_ = rssKb();
        last_ = Steady::now();
        lastTimes_ = processorTimes();
        longest_ = {};
        longestTimes_ = {};
        longestDoing_.clear();
        tid_ = static_cast<pid_t>(::syscall(SYS_gettid));
        lastTick_ = last_.time_since_epoch().count();
        looking_ = true;
        looker_ = std::thread([this] { look(); });
        timer_.start();
    }
    void stop() {
        if (!timer_.isActive()) return;
        tick();
        timer_.stop();
        looking_ = false;
        looker_.join();
    }
    Steady::duration longestStall() const { return longest_; }
    // During the longest stall: the thread's time running and waiting for a
    // processor, and what it was seen doing ("" when the stall was too short
    // to be looked at).
    Steady::duration ran() const { return std::chrono::nanoseconds(longestTimes_.ran); }
    Steady::duration waited() const { return std::chrono::nanoseconds(longestTimes_.waited); }
    std::string doing() const { return longestDoing_; }
    long rssBefore() const { return rssBefore_; }
    long rssPeak() const { return rssPeak_; }

private:
    void tick() {
        const auto now = Steady::now();
        const ProcessorTimes times = processorTimes();
        if (now - last_ > longest_) {
            longest_ = now - last_;
            longestTimes_ = {times.ran - lastTimes_.ran, times.waited - lastTimes_.waited};
            std::lock_guard lock(seenMutex_);
            longestDoing_ = seenFor_ == lastTick_ ? seen_ : std::string();
        }
        last_ = now;
        lastTimes_ = times;
        lastTick_ = now.time_since_epoch().count();
        rssPeak_ = std::max(rssPeak_, rssKb());
    }
    // On a thread of its own: the window's thread looked at once per late
    // tick.
    void look() {
        long long lookedFor = 0;
        while (looking_) {
            std::this_thread::sleep_for(milliseconds(2));
            const long long tick = lastTick_;
            if (tick == lookedFor || Steady::now().time_since_epoch().count() - tick <
                                         std::chrono::nanoseconds(kTimerPeriod + milliseconds(20)).count())
                continue;
            lookedFor = tick;
            const std::string doing = threadDoing(tid_);
            std::lock_guard lock(seenMutex_);
            seenFor_ = tick;
            seen_ = doing;
        }
    }
    QTimer timer_;
    Steady::time_point last_;
    Steady::duration longest_{};
    ProcessorTimes lastTimes_, longestTimes_;
    std::string longestDoing_;
    long rssBefore_ = 0, rssPeak_ = 0;
    pid_t tid_ = 0;
    std::atomic<long long> lastTick_{0};
    std::atomic<bool> looking_{false};
    std::thread looker_;
    std::mutex seenMutex_;
    long long seenFor_ = 0;
    std::string seen_;
};

// Turns the window thread's events until done() says so or the deadline
// passes; false at the deadline.
bool turnUntil(const std::function<bool()>& done, Steady::time_point deadline) {
    QTimer look;  // wakes the loop to look at the deadline
    look.start(20);
    while (!done()) {
        if (Steady::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
void turnFor(Steady::duration d) {
    const auto until = Steady::now() + d;
    turnUntil([&] { return Steady::now() >= until; }, until + std::chrono::hours(1));
}

// The cycles the relay's thread runs, as the stepper the program gives its
// host (RelayCycleRun, kCycleStepBudget a step) sees them: each step timed
// and, while a backlog drains, the rows still pending counted at each
// cycle's end on the relay's own tablet connection. Written on the relay's
// thread, read on the window's under a lock.
class CycleProbe {
public:
    struct Figures {
        long steps = 0;
        int cycles = 0;
        // The longest step, and where it was in its cycle: "first", "last",
        // "only" or "middle".
        Steady::duration longestStep{};
        std::string longestStepAt;
        bool givenUp = false;  // a cycle ran past kCycleLimit and was abandoned
        long left = -1;        // rows pending at the last cycle's end
        std::optional<Steady::time_point> gone;  // the first cycle's end without the backlog
    };

    // A backlog coded prefix... drains from now: its cycles are counted, one
    // still running at abandonAt is abandoned; backlogGone, when given, is
    // told on the relay's thread when none of its rows is left (or a cycle
    // was abandoned).
    void drain(std::string prefix, Steady::time_point abandonAt, std::function<void()> backlogGone) {
        std::lock_guard lock(mutex_);
        prefix_ = std::move(prefix);
        abandonAt_ = abandonAt;
        backlogGone_ = std::move(backlogGone);
        f_ = {};
    }
    Figures figures() const {
        std::lock_guard lock(mutex_);
        return f_;
    }

    // HostHooks::relayCycleSteps.
    std::function<bool()> stepper(const RelayParts& parts, RelayState& relay) {
        auto run = std::make_shared<RelayCycleRun>(parts, relay);
        auto n = std::make_shared<long>(0);
        db::Connection* tablet = &parts.tabletDb;
        return [this, run, n, tablet] { return step(*run, (*n)++, *tablet); };
    }

private:
    bool step(RelayCycleRun& run, long n, db::Connection& tablet) {
        bool abandon = false;
        {
            std::lock_guard lock(mutex_);
            if (!f_.givenUp && abandonAt_ && Steady::now() > *abandonAt_) abandon = f_.givenUp = true;
        }
        bool done = true;
        if (!abandon) {
            const auto started = Steady::now();
            done = run.step(kCycleStepBudget);
            const auto took = Steady::now() - started;
            std::lock_guard lock(mutex_);
            ++f_.steps;
            if (took > f_.longestStep) {
                f_.longestStep = took;
                f_.longestStepAt = n == 0 ? (done ? "only" : "first") : done ? "last" : "middle";
            }
        }
        if (!done) return false;
        std::string prefix;
        {
            std::lock_guard lock(mutex_);
            ++f_.cycles;
            prefix = prefix_;
        }
        if (prefix.empty()) return true;
        const long left = test::count(tablet, "select count(*) as n from mesa");
        const long ofBacklog = test::count(
            tablet, "select count(*) as n from mesa where Codigo starting with '" + prefix + "'");
        std::function<void()> tell;
        {
            std::lock_guard lock(mutex_);
            f_.left = left;
            const bool goneNow = ofBacklog == 0 && !f_.gone;
            if (goneNow) f_.gone = Steady::now();
            if (goneNow || abandon) tell = std::exchange(backlogGone_, nullptr);
        }
        if (tell) tell();
        return true;
    }

    mutable std::mutex mutex_;
    std::string prefix_;
    std::optional<Steady::time_point> abandonAt_;
    std::function<void()> backlogGone_;
    Figures f_;
};

// What the window shows of the relay: its view and the connections' states.
struct Shown {
    RelayView view;
    bool mainConnected = false, tabletConnected = false;
};

// The relay as the program runs it: a RelayHost started on its own thread,
// the destinations set as the screen sets them, the start delay over, its
// cycles in steps through the probe. The window's thread is told of every
// change of the relay's view and reads it as the main window does (one read
// for a burst of changes, the connections' states with it); seen, when
// given, looks at each read.
class HostedRelay {
public:
    HostedRelay(db::Connection& mainDb, Printers& printers, CycleProbe& probe, DestinationValues destinations,
                std::function<void(const Shown&)> seen = nullptr)
        : seen_(std::move(seen)), host_(mainDb, printers, preview_, clock_, RegionalSettings::fixed(), hooks(probe)) {
        const std::string error = host_.start();
        if (!error.empty()) throw std::runtime_error(error);
        host_.setDestinations(std::move(destinations));
        host_.endStartDelay();
        host_.call([this] { tabletCount_.emplace(host_.tablet()); });
    }
    ~HostedRelay() { host_.stop(); }
    HostedRelay(const HostedRelay&) = delete;
    HostedRelay& operator=(const HostedRelay&) = delete;

    RelayHost& host() { return host_; }
    QObject* window() { return &window_; }

    // A cycle now; returns once it has ended (false after limit).
    bool cycle(Steady::duration limit) {
        auto done = std::make_shared<bool>(false);
        host_.requestCycle(&window_, [done] { *done = true; });
        return turnUntil([&] { return *done; }, Steady::now() + limit);
    }
    // The N of sql, counted on the relay's thread with its tablet
    // connection; returns once known (nothing after limit or on an error).
    std::optional<long> count(const std::string& sql, Steady::duration limit) {
        struct Answer {
            bool given = false;
            std::optional<long> n;
        };
        auto answer = std::make_shared<Answer>();
        host_.ask<long>(
            &window_, [sql](const RelayParts& parts, RelayState&) { return test::count(parts.tabletDb, sql); },
            [answer](long value) { *answer = {true, value}; }, [answer](const std::string&) { answer->given = true; });
        turnUntil([&] { return answer->given; }, Steady::now() + limit);
        return answer->n;
    }
    // The figures of the host's tablet connection.
    test::StatementCounter& tabletCount() { return *tabletCount_; }

private:
    HostHooks hooks(CycleProbe& probe) {
        HostHooks h;
        h.relayCycleSteps = [&probe](const RelayParts& parts, RelayState& relay) {
            return probe.stepper(parts, relay);
        };
        h.changed = [this] {
            if (viewPending_.exchange(true)) return;
            QMetaObject::invokeMethod(&window_, [this] { readView(); }, Qt::QueuedConnection);
        };
        return h;
    }
    void readView() {
        viewPending_ = false;
        const Shown shown{host_.view(), host_.mainConnection().connected(), host_.tabletConnection().connected()};
        if (seen_) seen_(shown);
    }

    test::NoPreview preview_;
    SystemClock clock_;
    QObject window_;  // the window's thread's end of the queued calls
    std::atomic<bool> viewPending_{false};
    std::function<void(const Shown&)> seen_;
    RelayHost host_;
    std::optional<test::StatementCounter> tabletCount_;  // after host_: goes first
};

// How many times a kitchen ticket of the slot prints: never for slot 0,
// twice for slot 5.
int slotPrints(int slot) { return slot == 0 ? 0 : slot == 5 ? 2 : 1; }

// One order written meanwhile: its item codes and when it was committed.
struct Order {
    int slot = 1;
    std::vector<std::string> codes;
    Steady::time_point committed;
};

// Writes an order of 1 to 3 items every period through a connection of its
// own, in a thread of its own, as the tablets do, until stopped; its item
// codes start with letter.
class OrderWriter {
public:
    OrderWriter(std::string databaseText, std::atomic<int32_t>& nextId, char letter, Steady::duration every)
        : databaseText_(std::move(databaseText)), nextId_(nextId), letter_(1, letter), every_(every) {}
    ~OrderWriter() { stop(); }
    void start() {
        thread_ = std::thread([this] { run(); });
    }
    // No order after this one; returns at once (any thread).
    void requestStop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
    }
    void stop() {
        requestStop();
        if (thread_.joinable()) thread_.join();
    }
    std::vector<Order> orders() const {
        std::lock_guard lock(mutex_);
        return orders_;
    }
    const std::string& error() const { return error_; }

private:
    void run() {
        try {
            db::Connection tablet(databaseText_, test::kUser, test::kPassword);
            tablet.connect();
            auto next = Steady::now() + every_;
            for (int n = 1;; ++n, next += every_) {
                {
                    std::unique_lock lock(mutex_);
                    if (wake_.wait_until(lock, next, [this] { return stopping_; })) return;
                }
                Order order;
                db::Transaction tx(tablet);
                char mesa[16];
                std::snprintf(mesa, sizeof mesa, "%06d", 1 + n * 7 % kTables);
                const std::string waiter = std::to_string(1 + n * 3 % kWaiters);
                order.slot = 1 + n % 5;
                const std::string slot = std::to_string(order.slot);
                for (int item = 1; item <= 1 + n % 3; ++item) {
                    order.codes.push_back(letter_ + std::to_string(n) + "I" + std::to_string(item));
                    tx.exec(
                        "insert into mesa (id, mesa, imp, COZINHA, vend, Codigo, Nomep, Texto, Valor, Quant) "
                        "values (" +
                        std::to_string(++nextId_) + ", '" + mesa + "', '" + slot + "', '9', '" + waiter +
                        "', '" + order.codes.back() + "', 'Pedido', 'sem gelo', '12.5', '1')");
                }
                tx.commit();
                order.committed = Steady::now();
                std::lock_guard lock(mutex_);
                orders_.push_back(std::move(order));
            }
        } catch (const std::exception& e) {
            error_ = e.what();
        }
    }

    std::string databaseText_;
    std::atomic<int32_t>& nextId_;
    std::string letter_;
    Steady::duration every_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::vector<Order> orders_;
    std::string error_;
    std::thread thread_;
};

// A network printer's address where nothing answers: a port of this
// computer listening with a queue of one connection, taken by a connection
// that is never accepted, so that the first packet of any other goes
// unanswered, as with a printer switched off behind a switch.
class DeafPrinter {
public:
    DeafPrinter() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 0) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("no port for the printer that does not answer");
        port_ = ntohs(a.sin_port);
        filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (filler_ < 0 || ::connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("the printer's queue could not be filled");
        // Another connection must now wait unanswered.
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int r = ::connect(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
        pollfd p{probe, POLLOUT, 0};
        const bool answered = r == 0 || (errno == EINPROGRESS && ::poll(&p, 1, 300) != 0);
        ::close(probe);
        if (answered) throw std::runtime_error("the printer that should not answer answered");
    }
    ~DeafPrinter() {
        if (filler_ >= 0) ::close(filler_);
        if (listener_ >= 0) ::close(listener_);
    }
    DeafPrinter(const DeafPrinter&) = delete;
    DeafPrinter& operator=(const DeafPrinter&) = delete;
    std::string address() const { return "tcp://127.0.0.1:" + std::to_string(port_); }

private:
    int listener_ = -1, filler_ = -1;
    uint16_t port_ = 0;
};

struct Drain {
    Steady::duration time{};   // until the backlog's rows were relayed
    Steady::duration stall{};  // the window thread's longest stall
    Steady::duration stallRan{}, stallWaited{};  // of it, running and waiting for a processor
    std::string stallDoing;                      // what the thread was seen doing
    long rssBefore = 0, rssPeak = 0;
    int cycles = 0;
    long statements = 0;  // on both connections
    CycleProbe::Figures steps;
    // The longest the server took to commit a transaction on each connection:
    // a step waits for it whole.
    Steady::duration tabletCommit{}, mainCommit{};
    // The longest a statement held the step, and which.
    std::pair<std::chrono::milliseconds, std::string> tabletStatement, mainStatement;
};

// The item codes of the orders.
std::vector<std::string> codesOf(const std::vector<Order>& orders) {
    std::vector<std::string> codes;
    for (const Order& order : orders) codes.insert(codes.end(), order.codes.begin(), order.codes.end());
    return codes;
}

class Bench {
public:
    explicit Bench(const test::TestFolder& folder)
        : mainPath_(folder.file("VELMGUSTEL16.FDB")),
          mainDb_(test::createDatabase("main", mainPath_, test::Writes::Forced), test::kUser, test::kPassword),
          // Where the relay's host opens it: the install folder's.
          tabletDb_(test::createDatabase("tablet", folder.file("VELMPALMS.FDB"), test::Writes::Forced),
                    test::kUser, test::kPassword),
          parts_{mainDb_, tabletDb_, screen_,
                 Outputs{printers_, preview_, mainDb_, screen_, clock_, RegionalSettings::fixed()}, "Bench"} {
        test::connectWithForcedWrites({&mainDb_, &tabletDb_});
        db::Transaction tx(mainDb_);
        for (int t = 1; t <= kTables; ++t)
            tx.exec("insert into CabMesa (mesa, vendedor, STATUS) values ('" + std::to_string(t) +
                    "', 1, 0)");
        for (int w = 1; w <= kWaiters; ++w)
            tx.exec("insert into vendedor (codigo, Nome) values (" + std::to_string(w) + ", 'Garcom " +
                    std::to_string(w) + "')");
        tx.commit();
    }

    // backlogRows pending rows, coded prefix + 1..backlogRows, spread
    // evenly over every slot 0 to 5, open table and waiter (3 or 4 rows per
    // combination at 10000 rows); inserted in one transaction.
    void addBacklog(const std::string& prefix) {
        db::Transaction tx(tabletDb_);
        for (int i = 0; i < backlogRows; ++i) {
            char mesa[16];
            const int slot = i % 6;
            std::snprintf(mesa, sizeof mesa, "%06d", 1 + i / 6 % kTables);
            const int waiter = 1 + i / (6 * kTables) % kWaiters;
            printedLines_ += slotPrints(slot);
            tx.exec(
                "insert into mesa (id, mesa, imp, COZINHA, vend, Codigo, Nomep, Texto, Valor, Quant) values "
                "(" +
                std::to_string(++nextId_) + ", '" + mesa + "', '" + std::to_string(slot) + "', '9', '" +
                std::to_string(waiter) + "', '" + prefix + std::to_string(i + 1) +
                "', 'Produto', 'sem gelo', '12.5', '2')");
        }
        tx.commit();
        backlogs_.push_back(prefix);
    }

    long statements() const { return mainCount_.count() + tabletCount_.count(); }
    long pending() { return test::count(tabletDb_, "select count(*) as n from mesa"); }

    // The backlog coded prefix... relayed by the relay's host, cycle after
    // cycle (each asked for as the last ends) until no row is pending, the
    // window's thread watched meanwhile. The drain's time ends at the first
    // end of a cycle that leaves none of the backlog's rows; backlogGone,
    // when given, is told then (on the relay's thread).
    Drain drainOnHost(const std::string& prefix, const std::function<void()>& started = nullptr,
                      std::function<void()> backlogGone = nullptr) {
        CycleProbe probe;
        HostedRelay relay(mainDb_, printers_, probe, kitchenEverywhere());
        WindowWatch window;
        Drain d;
        long left = pending();
        const long statementsBefore = relay.tabletCount().count() + mainCount_.count();
        for (test::StatementCounter* c : {&relay.tabletCount(), &mainCount_}) {
            c->takeLongestCommit();
            c->takeLongestStatement();
        }
        window.start();
        const auto start = Steady::now();
        probe.drain(prefix, start + kCycleLimit, std::move(backlogGone));
        if (started) started();
        bool running = false, givenUp = false;
        auto progressAt = start;
        while (true) {
            if (!running) {
                const CycleProbe::Figures f = probe.figures();
                if (f.cycles > 0) {
                    // A cycle's rows leave the pending ones at its end: a
                    // cycle that ended with fewer, or was abandoned, counts
                    // as progress.
                    if (f.left < left || f.givenUp != givenUp) progressAt = Steady::now();
                    if (f.left >= 0) left = f.left;
                    givenUp = f.givenUp;
                }
                if (left == 0 || Steady::now() - progressAt >= kNoProgressLimit) break;
                running = true;
                relay.host().requestCycle(relay.window(), [&running] { running = false; });
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        const auto end = Steady::now();
        window.stop();
        d.steps = probe.figures();
        d.time = (d.steps.gone ? *d.steps.gone : end) - start;
        d.cycles = d.steps.cycles;
        d.stall = window.longestStall();
        d.stallRan = window.ran();
        d.stallWaited = window.waited();
        d.stallDoing = window.doing();
        d.rssBefore = window.rssBefore();
        d.rssPeak = window.rssPeak();
        d.statements = relay.tabletCount().count() + mainCount_.count() - statementsBefore;
        d.tabletCommit = relay.tabletCount().takeLongestCommit();
        d.mainCommit = mainCount_.takeLongestCommit();
        d.tabletStatement = relay.tabletCount().takeLongestStatement();
        d.mainStatement = mainCount_.takeLongestStatement();
        return d;
    }

    // The walk, cycle after cycle until no row is pending, as the program of
    // before ran it: on a tablet database whose rows are keyed by id but not
    // indexed by table number (the next relay's start creates that index
    // again). Its writes go as the program's do now (each prepared and run
    // in one exchange).
    Drain drainByWalk(RelayState& relay) {
        for (const sql::TabletIndex& index : sql::kTabletIndexes)
            if (std::string(index.column) != "ID" && sql::tabletColumnIndexed(tabletDb_, index.column))
                db::exec(tabletDb_, std::string("drop index ") + index.name);
        // The program's side tables are there already; as it is ready, the
        // walk does not create the indexes again.
        relay.status.journalReady = true;
        Drain d;
        const long statementsBefore = statements();
        const auto start = Steady::now();
        long left = pending();
        auto progressAt = start;
        while (left > 0 && Steady::now() - progressAt < kNoProgressLimit) {
            test::runLiteralRelayCycle(parts_, relay);
            const long now = pending();
            if (now < left) progressAt = Steady::now();
            left = now;
            ++d.cycles;
        }
        d.time = Steady::now() - start;
        d.statements = statements() - statementsBefore;
        return d;
    }

    // Of the codes given, those the main mesa table holds not at all, and
    // more than once.
    std::pair<long, long> lostAndDoubled(const std::vector<std::string>& codes) {
        std::map<std::string, long> copies;
        const db::Rows rows = db::query(mainDb_, "select codigo, count(*) as n from mesa group by codigo");
        for (size_t i = 0; i < rows.size(); ++i)
            copies[rows.at(i, "CODIGO").asString()] = rows.at(i, "N").asInteger();
        long lost = 0, doubled = 0;
        for (const std::string& code : codes) {
            auto it = copies.find(code);
            if (it == copies.end() || it->second == 0)
                ++lost;
            else if (it->second > 1)
                ++doubled;
        }
        return {lost, doubled};
    }
    // Every backlog's codes.
    std::vector<std::string> backlogCodes() const {
        std::vector<std::string> codes;
        for (const std::string& prefix : backlogs_)
            for (int i = 1; i <= backlogRows; ++i) codes.push_back(prefix + std::to_string(i));
        return codes;
    }

    KitchenPrinter& printer() { return printers_; }
    // The item lines the kitchen printer prints when every ticket goes out
    // once.
    long expectedItemLines(const std::vector<Order>& orders) const {
        long lines = printedLines_;
        for (const Order& order : orders)
            lines += slotPrints(order.slot) * static_cast<long>(order.codes.size());
        return lines;
    }
    const std::string& tabletText() const { return tabletDb_.databaseText(); }
    const std::string& mainPath() const { return mainPath_; }
    db::Connection& mainDb() { return mainDb_; }
    std::atomic<int32_t>& nextId() { return nextId_; }

private:
    std::string mainPath_;
    db::Connection mainDb_, tabletDb_;
    test::StatementCounter mainCount_{mainDb_}, tabletCount_{tabletDb_};
    test::FakeScreen screen_ = kitchenScreen();
    KitchenPrinter printers_;
    test::NoPreview preview_;
    SystemClock clock_;
    RelayParts parts_;
    std::atomic<int32_t> nextId_{0};
    std::vector<std::string> backlogs_;
    long printedLines_ = 0;  // expected of the backlogs' rows
};

double itemsPerSecond(Steady::duration d) { return backlogRows / std::max(secondsOf(d), 1e-9); }

// The window thread's lines of a scenario; a stall over the goal adds a
// failure.
void printStall(Steady::duration stall, Steady::duration ran, Steady::duration waited, const std::string& doing,
                const std::string& scenario, std::vector<std::string>& failures) {
    std::printf("window thread longest stall: %ld ms (%s)\n", msOf(stall), scenario.c_str());
    std::printf("  meanwhile the thread ran %ld ms, waited for a processor %ld ms, %s\n", msOf(ran), msOf(waited),
                doing.empty() ? "too short to be looked at" : ("and was seen " + doing).c_str());
    std::fflush(stdout);
    if (stall > kStallLimit) failures.push_back("the window thread stalled over 50 ms (" + scenario + ")");
}
void printDrain(const std::string& what, const Drain& d) {
    std::printf("%s %d: %s s, %ld items/s\n", what.c_str(), backlogRows, fixed(secondsOf(d.time), 1).c_str(),
                std::lround(itemsPerSecond(d.time)));
}
void printSteps(const std::string& what, const Drain& d) {
    std::printf("%s: %ld steps in %d cycles, longest step %ld ms (%s step of its cycle)%s; longest commit: "
                "tablet %ld ms, main %ld ms\n",
                what.c_str(), d.steps.steps, d.cycles, msOf(d.steps.longestStep), d.steps.longestStepAt.c_str(),
                d.steps.givenUp ? "; a cycle given up after 300 s and abandoned" : "", msOf(d.tabletCommit),
                msOf(d.mainCommit));
    auto oneLine = [](std::string text) {
        for (char& c : text)
            if (c == '\n' || c == '\r') c = ' ';
        return text;
    };
    std::printf("%s: longest statement: tablet %ld ms (%s), main %ld ms (%s)\n", what.c_str(),
                static_cast<long>(d.tabletStatement.first.count()), oneLine(d.tabletStatement.second).c_str(),
                static_cast<long>(d.mainStatement.first.count()), oneLine(d.mainStatement.second).c_str());
}

struct OrderFigures {
    long orders = 0, inTime = 0, split = 0, missing = 0;
    Steady::duration longest{};
};

// For each order: its ticket's time after its commit (its last item's first
// print, no later than by), whether its items came on more than one ticket.
OrderFigures orderFigures(const std::vector<Order>& orders, const KitchenPrinter& printer,
                          std::optional<Steady::time_point> by = std::nullopt) {
    OrderFigures f;
    for (const Order& order : orders) {
        ++f.orders;
        std::optional<Steady::time_point> at;
        std::set<long> jobs;
        bool missing = false;
        for (const std::string& code : order.codes) {
            const auto* printed = printer.printed(code);
            if (!printed || printed->empty() || (by && printed->front().at > *by)) {
                missing = true;
                continue;
            }
            const auto& first = printed->front();
            jobs.insert(first.job);
            if (!at || first.at > *at) at = first.at;
        }
        if (missing) {
            ++f.missing;
            continue;
        }
        if (jobs.size() > 1) ++f.split;
        const auto latency = *at - order.committed;
        f.longest = std::max(f.longest, latency);
        if (latency <= kTicketLimit) ++f.inTime;
    }
    return f;
}

// The orders committed within [from, to).
std::vector<Order> committedWithin(const std::vector<Order>& orders, Steady::time_point from,
                                   Steady::time_point to) {
    std::vector<Order> out;
    for (const Order& o : orders)
        if (o.committed >= from && o.committed < to) out.push_back(o);
    return out;
}

// The relay's figures of a fault scenario: its cycles and the longest step,
// where the thread waited for the fault.
void printRelaySteps(const std::string& what, const CycleProbe::Figures& f) {
    std::printf("%s: the relay ran %d cycles in %ld steps, longest step %ld ms\n", what.c_str(), f.cycles,
                f.steps, msOf(f.longestStep));
}

// Scenario 2: the main database silent for silentSeconds while orders come;
// a line in failures for each goal missed.
void silentMainDatabase(Bench& bench, std::vector<std::string>& failures) {
    const std::string scenario = "main database silent for " + std::to_string(silentSeconds) + " s";
    test::SilentLink link;
    db::Connection mainViaLink(link.databaseText(bench.mainPath()), test::kUser, test::kPassword);
    mainViaLink.connect();
    CycleProbe probe;
    bool waitingShown = false, closedShown = false;
    HostedRelay relay(mainViaLink, bench.printer(), probe, kitchenEverywhere(), [&](const Shown& shown) {
        if (!shown.view.status.mainWaiting.empty()) waitingShown = true;
        if (!shown.mainConnected) closedShown = true;
    });
    // The first cycle reads the open tables and the waiters; the kitchen
    // goes on by them while the database is silent.
    if (!relay.cycle(std::chrono::seconds(60))) throw std::runtime_error("the first cycle did not end");
    if (link.accepted() == 0) throw std::runtime_error("the relay reached the main database without the link");

    OrderWriter writer(bench.tabletText(), bench.nextId(), kSilentOrder, kQuietOrderEvery);
    WindowWatch window;
    window.start();
    link.goSilent();
    const auto silentAt = Steady::now();
    writer.start();
    turnFor(std::chrono::seconds(silentSeconds));
    writer.requestStop();
    link.answerAgain();
    const auto answeredAt = Steady::now();
    // Until every order's items are in the main database.
    const std::string sql =
        std::string("select count(*) as n from mesa where Codigo starting with '") + kSilentOrder + "'";
    std::optional<long> left;
    const auto deadline = answeredAt + kNoProgressLimit;
    while (Steady::now() < deadline) {
        left = relay.count(sql, deadline - Steady::now());
        if (left && *left == 0) break;
        turnFor(milliseconds(250));
    }
    const auto copiedAt = Steady::now();
    window.stop();
    writer.stop();
    if (!writer.error().empty()) throw std::runtime_error("the order writer failed: " + writer.error());
    const CycleProbe::Figures steps = probe.figures();
    relay.host().stop();

    const std::vector<Order> all = writer.orders();
    const std::vector<Order> during = committedWithin(all, silentAt, answeredAt);
    const OrderFigures before = orderFigures(during, bench.printer(), answeredAt);
    const OrderFigures eventually = orderFigures(during, bench.printer());
    const auto [lost, doubled] = bench.lostAndDoubled(codesOf(all));
    std::printf(
        "silent main database: %zu orders during %d s, %ld in the kitchen before it answered, longest %ld ms "
        "to a ticket; the window showed items waiting: %s, the connection closed: %s; every item in the main "
        "database %s s after it answered; lost %ld, doubled %ld\n",
        during.size(), silentSeconds, before.orders - before.missing, msOf(eventually.longest),
        waitingShown ? "yes" : "no", closedShown ? "yes" : "no",
        left && *left == 0 ? fixed(secondsOf(copiedAt - answeredAt), 1).c_str() : "never", lost, doubled);
    printRelaySteps("silent main database", steps);
    printStall(window.longestStall(), window.ran(), window.waited(), window.doing(), scenario, failures);
    // The connection is cut after its call limit (15 s), the items wait
    // after that: a shorter silence shows only as a long step.
    if (!waitingShown && !closedShown && steps.longestStep < std::chrono::seconds(1))
        failures.push_back("the relay never felt the silent main database");
    if (!left || *left) failures.push_back("items written during the silence left pending");
    if (lost || doubled) failures.push_back("items written during the silence lost or doubled");
    if (eventually.missing) failures.push_back("orders written during the silence missing from the kitchen");
}

// Scenario 3: slot 2 and the second sending of slot 5 go to a network printer
// that never answers for printerSeconds while orders come; the other slots
// print on the recording printer.
void unreachablePrinter(Bench& bench, std::vector<std::string>& failures) {
    const std::string scenario = "printer unreachable for " + std::to_string(printerSeconds) + " s";
    DeafPrinter deaf;
    DestinationValues values = kitchenEverywhere();
    values.selectors[2] = keywords::kAddress;  // ComboBox3: slot 2, slot 5's second sending
    values.addresses[2] = deaf.address();      // Edit31
    CycleProbe probe;
    std::string shownError;
    HostedRelay relay(bench.mainDb(), bench.printer(), probe, values, [&](const Shown& shown) {
        for (const auto& [destination, error] : shown.view.sendingFailures)
            if (destination.find(deaf.address()) != std::string::npos) shownError = error;
    });
    if (!relay.cycle(std::chrono::seconds(60))) throw std::runtime_error("the first cycle did not end");

    OrderWriter writer(bench.tabletText(), bench.nextId(), kPrinterOrder, kQuietOrderEvery);
    WindowWatch window;
    window.start();
    writer.start();
    turnFor(std::chrono::seconds(printerSeconds));
    writer.requestStop();
    const auto end = Steady::now();
    window.stop();
    writer.stop();
    if (!writer.error().empty()) throw std::runtime_error("the order writer failed: " + writer.error());
    const CycleProbe::Figures steps = probe.figures();
    relay.host().stop();

    // The orders of the slots the recording printer serves alone.
    std::vector<Order> kitchen;
    for (const Order& o : writer.orders())
        if (o.slot != 2) kitchen.push_back(o);
    const OrderFigures f = orderFigures(kitchen, bench.printer(), end);
    std::printf(
        "unreachable printer: %zu orders during %d s, %zu for the recording printer, %ld of them in the "
        "kitchen, longest %ld ms to a ticket; the printer's error shown: %s\n",
        writer.orders().size(), printerSeconds, kitchen.size(), f.orders - f.missing, msOf(f.longest),
        shownError.empty() ? "none" : consoleText(shownError).c_str());
    printRelaySteps("unreachable printer", steps);
    printStall(window.longestStall(), window.ran(), window.waited(), window.doing(), scenario, failures);
    if (shownError.empty()) failures.push_back("the view never showed the unreachable printer's error");
}

int run() {
    test::TestFolder folder;
    ::setenv("VELMORA_BARES", folder.path().c_str(), 1);
    std::printf(
        "backlog of %d rows, %d open tables x %d waiters x slots 0-5, forced writes; steps of %ld ms on the "
        "relay's thread\n",
        backlogRows, kTables, kWaiters, static_cast<long>(kCycleStepBudget.count()));
    std::fflush(stdout);
    Bench bench(folder);
    std::vector<std::string> failures;

    // The steps first, so that the memory before is not the walk's.
    bench.addBacklog("A");
    const Drain steps = bench.drainOnHost("A");
    printDrain("backlog", steps);
    const std::string drainScenario = "backlog of " + std::to_string(backlogRows) + " rows";
    printStall(steps.stall, steps.stallRan, steps.stallWaited, steps.stallDoing, drainScenario, failures);

    bench.addBacklog("W");
    RelayState walked;
    const Drain walkDrain = bench.drainByWalk(walked);
    const auto walk = walkDrain.time;
    const double ratio = itemsPerSecond(steps.time) / itemsPerSecond(walk);
    std::printf("walk %d: %s s, %ld items/s; ratio %s\n", backlogRows, fixed(secondsOf(walk), 1).c_str(),
                std::lround(itemsPerSecond(walk)), fixed(ratio, 2).c_str());
    std::printf("statements (both databases): steps %ld in %d cycles, walk %ld in %d\n", steps.statements,
                steps.cycles, walkDrain.statements, walkDrain.cycles);
    const double rssRatio =
        static_cast<double>(steps.rssPeak) / static_cast<double>(std::max(steps.rssBefore, 1L));
    std::printf("rss: before %s MB, peak %s MB, ratio %s\n", mb(steps.rssBefore).c_str(),
                mb(steps.rssPeak).c_str(), fixed(rssRatio, 2).c_str());
    std::fflush(stdout);

    // The backlog again, orders coming in meanwhile.
    bench.addBacklog("B");
    OrderWriter writer(bench.tabletText(), bench.nextId(), kBacklogOrder, kOrderEvery);
    const Drain busy = bench.drainOnHost("B", [&writer] { writer.start(); }, [&writer] { writer.requestStop(); });
    writer.stop();
    if (!writer.error().empty()) throw std::runtime_error("the order writer failed: " + writer.error());
    const std::vector<Order> orders = writer.orders();
    printDrain("backlog with orders", busy);
    const std::string busyScenario = drainScenario + ", orders coming";
    printStall(busy.stall, busy.stallRan, busy.stallWaited, busy.stallDoing, busyScenario, failures);
    const OrderFigures of = orderFigures(orders, bench.printer());
    std::printf("orders during backlog: %ld, ticket within 1 s: %ld, longest %ld ms\n", of.orders, of.inTime,
                msOf(of.longest));
    std::printf("orders on more than one ticket: %ld, without a ticket: %ld\n", of.split, of.missing);
    printSteps("steps", steps);
    printSteps("steps with orders", busy);

    std::vector<std::string> codes = bench.backlogCodes();
    for (const std::string& code : codesOf(orders)) codes.push_back(code);
    const auto [lost, doubled] = bench.lostAndDoubled(codes);
    const long left = bench.pending();
    std::printf("lost %ld, doubled %ld\n", lost, doubled);
    const long expectedLines = bench.expectedItemLines(orders), printedLines = bench.printer().itemLines();
    std::printf("kitchen item lines: %ld printed, %ld expected\n", printedLines, expectedLines);
    std::printf("pending left %ld\n", left);
    std::fflush(stdout);
    if (lost || doubled) failures.push_back("items lost or doubled");
    if (printedLines < expectedLines) failures.push_back("items missing from the kitchen tickets");
    if (left) failures.push_back(std::to_string(left) + " rows left pending");
    if (of.inTime < of.orders) failures.push_back("an order's ticket came later than 1 s after its commit");
    if (ratio < kSpeedupGoal) failures.push_back("fewer items/s than 2.5 times the walk's");
    if (steps.steps.givenUp || busy.steps.givenUp) failures.push_back("a cycle ran over 300 s");
    if (rssRatio > kRssLimit) failures.push_back("the memory peak is over 1.2 times the memory before");

    silentMainDatabase(bench, failures);
    unreachablePrinter(bench, failures);

    for (const std::string& f : failures) std::fprintf(stderr, "backlog-bench: %s\n", f.c_str());
    return failures.empty() ? 0 : 2;
}

bool readCount(const std::string& text, int& out) {
    const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && out >= 1;
}

}  // namespace
}  // namespace gustel

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bool ok = true;
    for (int i = 1; i < argc && ok; ++i) {
        const std::string arg = argv[i];
        if (arg == "--silent-seconds" && i + 1 < argc)
            ok = gustel::readCount(argv[++i], gustel::silentSeconds);
        else if (arg == "--printer-seconds" && i + 1 < argc)
            ok = gustel::readCount(argv[++i], gustel::printerSeconds);
        else
            ok = gustel::readCount(arg, gustel::backlogRows);
    }
    if (!ok) {
        std::fprintf(stderr, "usage: backlog-bench [rows] [--silent-seconds N] [--printer-seconds N]\n");
        return 1;
    }
    try {
        return gustel::run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "backlog-bench: %s\n", e.what());
        return 1;
    }
}
