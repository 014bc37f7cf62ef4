// backlog-bench: the relay draining a backlog, the rows left pending after a
// long main-database outage: 10000 tablet rows over 50 open tables, 10
// waiters and the printer slots 0 to 5. Creates its own databases on the
// local server, with forced writes as in an install folder; every kitchen
// slot prints on a recording printer.
//
//   backlog-bench          10000 rows
//   backlog-bench ROWS     another size, for a quick look
//
// The relay works the backlog in steps (RelayCycleRun) inside the event loop,
// cycle after cycle until no row is pending; a 10 ms timer between the steps
// finds the longest time the events were held, and samples the memory.
// Prints
//   "backlog 10000: X s, Y items/s, longest stall Z ms"
// then the same backlog drained by the walk over every table, waiter and
// slot as the program of before did it, on a tablet database whose rows are
// keyed by id but not indexed by table number, each write prepared, run and freed in turn ("walk 10000: X s,
// Y items/s; ratio R", R the steps' items/s over the walk's), the statements each side ran, and "rss: before
// A MB, peak B MB, ratio R" (VmRSS before the stepped drain and its highest value during it). Then the
// backlog again, with an order of 1 to 3 items written every second by a second connection while it drains,
// and for these orders the time from their commit to their kitchen ticket: "orders during backlog: N, ticket
// within 1 s: M, longest W ms". Ends with "lost L, doubled D" (every row written, counted by its item code in
// the main database's mesa table), the item lines printed against those expected, and "pending left P"; and
// for each stepped drain its steps, cycles and longest step, how long a step held the thread at most, the
// longest time the server took to commit a transaction on each connection and the statement that held the
// thread longest (as in the program, a call to the server that takes long runs on the connection's server
// thread while the events turn, so a long commit makes a long step, not a long stall). A cycle still running
// 300 s after its drain began is abandoned as if the program stopped (the orders stop too), and the next
// cycles finish the rows.
//
// Fails (exit 2, a line on stderr for each goal missed, after every figure is
// printed) when an item is lost or doubled, missing from the kitchen or left
// pending, when a stall lasts over 100 ms, when an order's ticket comes later
// than 1 s after its commit, when a cycle is abandoned, when the steps relay
// fewer than 2.5 times the walk's items per second, or when the memory peak
// is over 1.2 times the memory before. Exit 1 on an error.
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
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
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Counts.h"
#include "LiteralCycle.h"
#include "TestDatabases.h"
#include "data/Firebird.h"
#include "data/Statements.h"
#include "output/Devices.h"
#include "platform/Clock.h"
#include "relay/Relay.h"
#include "relay/RelayCycle.h"

// The relay's own step budget (gustel::kCycleStepBudget, found first from
// inside the namespace) when RelayCycle.h gives one; this one otherwise.
namespace backlog_fallback {
inline constexpr std::chrono::milliseconds kCycleStepBudget{40};
}
using namespace backlog_fallback;

namespace gustel {
namespace {

using Steady = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The rows of a backlog: 10000, or as many as the argument says (a quick
// look).
int backlogRows = 10000;
constexpr int kTables = 50;
constexpr int kWaiters = 10;
constexpr auto kTimerPeriod = milliseconds(10);
constexpr auto kOrderEvery = milliseconds(1000);
// The goals.
constexpr auto kStallLimit = milliseconds(100);
constexpr auto kTicketLimit = milliseconds(1000);
constexpr double kSpeedupGoal = 2.5;
constexpr double kRssLimit = 1.2;
// A cycle still running this long after the drain began is abandoned, as
// if the program stopped there (the orders stop too); the next cycles finish
// the rows through the journal, and the figures come out all the same.
constexpr auto kCycleLimit = std::chrono::seconds(300);
// A drain that makes no progress for this long is given up: its rows are
// reported as pending.
constexpr auto kNoProgressLimit = std::chrono::seconds(120);

const std::string kKitchenPrinter = "Cozinha";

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

// Every kitchen slot prints on the recording printer; bill checks print
// nowhere.
struct KitchenScreen : Destinations, SendingReports {
    std::string kitchenDestination(int, int) const override { return kKitchenPrinter; }
    std::string billDestination() const override { return "Nao Imprimir"; }
    Address addressFor(int, int) const override { return {}; }
    Address billAddress() const override { return {}; }
    std::string feedLines() const override { return "7"; }
    void sendingFailed(const std::string& destination, const std::string& error) override {
        std::fprintf(stderr, "backlog-bench: sending to %s failed: %s\n", destination.c_str(), error.c_str());
    }
    void sendingSucceeded(const std::string&) override {}
};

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

// The kitchen printer: counts the item lines it prints and keeps, for the
// codes of the orders written during a backlog (starting with 'O'), when
// and in which job each was printed. Nothing more is kept, so that the
// printer adds nothing to the memory measured.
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
            if ((*code)[0] == 'O') orders_[*code].push_back({now, jobs_});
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

struct NoPreview : PreviewWindow {
    void show(const TicketBuffer&) override {}
};

// The event loop's view of a drain: a 10 ms timer whose longest gap (from
// the start, between two timeouts, from the last one to the end) is the
// longest stall; it samples the memory too.
class LoopWatch {
public:
    LoopWatch() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(static_cast<int>(kTimerPeriod.count()));
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        rssBefore_ = rssPeak_ = rssKb();
        last_ = Steady::now();
        longest_ = {};
        timer_.start();
    }
    void stop() {
        tick();
        timer_.stop();
    }
    Steady::duration longestStall() const { return longest_; }
    long rssBefore() const { return rssBefore_; }
    long rssPeak() const { return rssPeak_; }

private:
    void tick() {
        const auto now = Steady::now();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
        rssPeak_ = std::max(rssPeak_, rssKb());
    }
    QTimer timer_;
    Steady::time_point last_;
    Steady::duration longest_{};
    long rssBefore_ = 0, rssPeak_ = 0;
};

// How many times a kitchen ticket of the slot prints: never for slot 0,
// twice for slot 5.
int slotPrints(int slot) { return slot == 0 ? 0 : slot == 5 ? 2 : 1; }

// One order written during a backlog: its item codes and when it was
// committed.
struct Order {
    int slot = 1;
    std::vector<std::string> codes;
    Steady::time_point committed;
};

// Writes an order of 1 to 3 items every second through a connection of its
// own, in a thread of its own, as the tablets do, until stopped.
class OrderWriter {
public:
    OrderWriter(std::string databaseText, std::atomic<int32_t>& nextId)
        : databaseText_(std::move(databaseText)), nextId_(nextId) {}
    ~OrderWriter() { stop(); }
    void start() {
        thread_ = std::thread([this] { run(); });
    }
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    // When the last order was committed: what the order event's listener
    // would report a few milliseconds later.
    std::optional<Steady::time_point> lastCommit() const {
        std::lock_guard lock(mutex_);
        if (orders_.empty()) return std::nullopt;
        return orders_.back().committed;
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
            auto next = Steady::now() + kOrderEvery;
            for (int n = 1;; ++n, next += kOrderEvery) {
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
                    order.codes.push_back("O" + std::to_string(n) + "I" + std::to_string(item));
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
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::vector<Order> orders_;
    std::string error_;
    std::thread thread_;
};

struct Drain {
    Steady::duration time{};   // until the backlog's rows were relayed
    Steady::duration stall{};  // the longest stall of the event loop
    long rssBefore = 0, rssPeak = 0;
    int cycles = 0;
    long statements = 0;  // on both connections
    // The longest step, and where it was in its cycle: "first", "last",
    // "only" or "middle".
    Steady::duration longestStep{};
    std::string longestStepAt;
    // The longest a step held the thread: its time less the time its waits
    // on the server turned the events.
    Steady::duration longestHeld{};
    long steps = 0;
    bool givenUp = false;  // a cycle ran past kCycleLimit and was abandoned
    // The longest the server took to commit a transaction on each connection:
    // a step waits for it whole.
    Steady::duration tabletCommit{}, mainCommit{};
    // The longest a statement held the step (its commit's turned time not
    // counted), and which.
    std::pair<std::chrono::milliseconds, std::string> tabletStatement, mainStatement;
};

class Bench {
public:
    explicit Bench(const test::TestFolder& folder)
        : mainDb_(test::createDatabase("main", folder.file("main.fdb"), test::Writes::Forced), test::kUser,
                  test::kPassword),
          tabletDb_(test::createDatabase("tablet", folder.file("tablet.fdb"), test::Writes::Forced),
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

    long statements() const { return mainDb_.statementCount() + tabletDb_.statementCount(); }
    long pending() { return test::count(tabletDb_, "select count(*) as n from mesa"); }
    long pendingOf(const std::string& prefix) {
        return test::count(tabletDb_,
                           "select count(*) as n from mesa where Codigo starting with '" + prefix + "'");
    }

    // Cycles of steps inside the event loop until no row is pending. The
    // drain's time ends at the first end of a cycle that leaves none of the
    // backlog's rows (coded prefix...); backlogGone, when given, is told
    // then.
    Drain drainInSteps(RelayState& relay, const std::string& prefix,
                       const std::function<void()>& backlogGone = nullptr) {
        LoopWatch watch;
        Drain d;
        // As in the program: a commit the server takes long over lets the
        // events go on (the walk waits for its commits whole, as before).
        // The connections' server threads start with their first call, in
        // the program long before a backlog.
        for (db::Connection* c : {&tabletDb_, &mainDb_}) db::query(*c, "select 1 as n from rdb$database");
        const long statementsBefore = statements();
        tabletDb_.takeLongestCommit();
        mainDb_.takeLongestCommit();
        tabletDb_.takeLongestStatement();
        mainDb_.takeLongestStatement();
        watch.start();
        const auto start = Steady::now();
        std::optional<Steady::time_point> gone;
        long left = pending();
        auto progressAt = start;
        int abandonedAt = -1;
        while (left > 0 && Steady::now() - progressAt < kNoProgressLimit) {
            RelayCycleRun run(parts_, relay);
            for (long step = 0;; ++step) {
                if (!d.givenUp && Steady::now() - start > kCycleLimit) {
                    // Abandoned as if the program stopped: the next cycles
                    // complete it through the journal.
                    d.givenUp = true;
                    abandonedAt = d.cycles;
                    if (backlogGone) backlogGone();
                    break;
                }
                const auto stepStart = Steady::now();
                const bool done = run.step(kCycleStepBudget);
                const auto took = Steady::now() - stepStart;
                d.longestHeld = std::max(d.longestHeld, took);
                ++d.steps;
                if (took > d.longestStep) {
                    d.longestStep = took;
                    d.longestStepAt = step == 0 ? (done ? "only" : "first") : done ? "last" : "middle";
                }
                if (done) break;
                QCoreApplication::processEvents();
            }
            ++d.cycles;
            QCoreApplication::processEvents();
            if (!gone && pendingOf(prefix) == 0) {
                gone = Steady::now();
                if (backlogGone && !d.givenUp) backlogGone();
            }
            // A cycle's rows leave the pending ones at its end: a cycle
            // that ended with fewer, or was abandoned, counts as progress.
            const long now = pending();
            if (now < left || (d.givenUp && d.cycles == abandonedAt + 1)) progressAt = Steady::now();
            left = now;
            QCoreApplication::processEvents();
        }
        const auto end = Steady::now();
        watch.stop();
        d.time = (gone ? *gone : end) - start;
        d.stall = watch.longestStall();
        d.rssBefore = watch.rssBefore();
        d.rssPeak = watch.rssPeak();
        d.statements = statements() - statementsBefore;
        d.tabletCommit = tabletDb_.takeLongestCommit();
        d.mainCommit = mainDb_.takeLongestCommit();
        d.tabletStatement = tabletDb_.takeLongestStatement();
        d.mainStatement = mainDb_.takeLongestStatement();
        return d;
    }

    // The walk, cycle after cycle until no row is pending, as the program of
    // before ran it: on a tablet database whose rows are keyed by id but not
    // indexed by table number (the next relay's start creates that index
    // again), each write prepared, run and freed in turn.
    Drain drainByWalk(RelayState& relay) {
        for (const sql::TabletIndex& index : sql::kTabletIndexes)
            if (std::string(index.column) != "ID" && sql::tabletColumnIndexed(tabletDb_, index.column))
                db::exec(tabletDb_, std::string("drop index ") + index.name);
        // The program's side tables are there already; as it is ready, the
        // walk does not create the indexes again.
        relay.status.journalReady = true;
        db::setOneExchangeWrites(false);
        struct Restore {
            ~Restore() { db::setOneExchangeWrites(true); }
        } restore;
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

    // Rows written (every backlog's and the orders') that the main mesa
    // table holds not at all, and more than once.
    std::pair<long, long> lostAndDoubled(const std::vector<Order>& orders) {
        std::map<std::string, long> copies;
        const db::Rows rows = db::query(mainDb_, "select codigo, count(*) as n from mesa group by codigo");
        for (size_t i = 0; i < rows.size(); ++i)
            copies[rows.at(i, "CODIGO").asString()] = rows.at(i, "N").asInteger();
        long lost = 0, doubled = 0;
        auto check = [&](const std::string& code) {
            auto it = copies.find(code);
            if (it == copies.end() || it->second == 0)
                ++lost;
            else if (it->second > 1)
                ++doubled;
        };
        for (const std::string& prefix : backlogs_)
            for (int i = 1; i <= backlogRows; ++i) check(prefix + std::to_string(i));
        for (const Order& order : orders)
            for (const std::string& code : order.codes) check(code);
        return {lost, doubled};
    }

    const KitchenPrinter& printer() const { return printers_; }
    // The item lines the kitchen printer prints when every ticket goes out
    // once.
    long expectedItemLines(const std::vector<Order>& orders) const {
        long lines = printedLines_;
        for (const Order& order : orders)
            lines += slotPrints(order.slot) * static_cast<long>(order.codes.size());
        return lines;
    }
    const std::string& tabletText() const { return tabletDb_.databaseText(); }
    std::atomic<int32_t>& nextId() { return nextId_; }

private:
    db::Connection mainDb_, tabletDb_;
    KitchenScreen screen_;
    KitchenPrinter printers_;
    NoPreview preview_;
    SystemClock clock_;
    RelayParts parts_;
    std::atomic<int32_t> nextId_{0};
    std::vector<std::string> backlogs_;
    long printedLines_ = 0;  // expected of the backlogs' rows
};

double itemsPerSecond(Steady::duration d) { return backlogRows / std::max(secondsOf(d), 1e-9); }

void printDrain(const std::string& what, const Drain& d) {
    std::printf("%s %d: %s s, %ld items/s, longest stall %ld ms\n", what.c_str(), backlogRows,
                fixed(secondsOf(d.time), 1).c_str(), std::lround(itemsPerSecond(d.time)), msOf(d.stall));
}
void printSteps(const std::string& what, const Drain& d) {
    std::printf(
        "%s: %ld steps in %d cycles, longest step %ld ms (%s step of its cycle), holding the thread %ld "
        "ms%s; "
        "longest commit: tablet %ld ms, main %ld ms\n",
        what.c_str(), d.steps, d.cycles, msOf(d.longestStep), d.longestStepAt.c_str(), msOf(d.longestHeld),
        d.givenUp ? "; a cycle given up after 300 s and abandoned" : "", msOf(d.tabletCommit),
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
// print), whether its items came on more than one ticket.
OrderFigures orderFigures(const std::vector<Order>& orders, const KitchenPrinter& printer) {
    OrderFigures f;
    for (const Order& order : orders) {
        ++f.orders;
        std::optional<Steady::time_point> at;
        std::set<long> jobs;
        bool missing = false;
        for (const std::string& code : order.codes) {
            const auto* printed = printer.printed(code);
            if (!printed || printed->empty()) {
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

int run() {
    test::TestFolder folder;
    ::setenv("VELMORA_BARES", folder.path().c_str(), 1);
    std::printf(
        "backlog of %d rows, %d open tables x %d waiters x slots 0-5, forced writes; steps of %ld ms\n",
        backlogRows, kTables, kWaiters, static_cast<long>(kCycleStepBudget.count()));
    std::fflush(stdout);
    Bench bench(folder);
    std::vector<std::string> failures;

    // The steps first, so that the memory before is not the walk's.
    bench.addBacklog("A");
    RelayState stepped;
    const Drain steps = bench.drainInSteps(stepped, "A");
    printDrain("backlog", steps);
    std::fflush(stdout);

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
    OrderWriter writer(bench.tabletText(), bench.nextId());
    RelayState withOrders;
    withOrders.settle.lastNotice = [&writer] { return writer.lastCommit(); };
    writer.start();
    const Drain busy = bench.drainInSteps(withOrders, "B", [&writer] { writer.stop(); });
    writer.stop();
    if (!writer.error().empty()) throw std::runtime_error("the order writer failed: " + writer.error());
    const std::vector<Order> orders = writer.orders();
    printDrain("backlog with orders", busy);
    const OrderFigures of = orderFigures(orders, bench.printer());
    std::printf("orders during backlog: %ld, ticket within 1 s: %ld, longest %ld ms\n", of.orders, of.inTime,
                msOf(of.longest));
    std::printf("orders on more than one ticket: %ld, without a ticket: %ld\n", of.split, of.missing);
    printSteps("steps", steps);
    printSteps("steps with orders", busy);

    const auto [lost, doubled] = bench.lostAndDoubled(orders);
    const long left = bench.pending();
    std::printf("lost %ld, doubled %ld\n", lost, doubled);
    const long expectedLines = bench.expectedItemLines(orders), printedLines = bench.printer().itemLines();
    std::printf("kitchen item lines: %ld printed, %ld expected\n", printedLines, expectedLines);
    std::printf("pending left %ld\n", left);
    std::fflush(stdout);

    if (lost || doubled) failures.push_back("items lost or doubled");
    if (printedLines < expectedLines) failures.push_back("items missing from the kitchen tickets");
    if (left) failures.push_back(std::to_string(left) + " rows left pending");
    if (steps.stall > kStallLimit) failures.push_back("the longest stall is over 100 ms");
    if (busy.stall > kStallLimit) failures.push_back("the longest stall with orders is over 100 ms");
    if (of.inTime < of.orders) failures.push_back("an order's ticket came later than 1 s after its commit");
    if (ratio < kSpeedupGoal) failures.push_back("fewer items/s than 2.5 times the walk's");
    if (steps.givenUp || busy.givenUp) failures.push_back("a cycle ran over 300 s");
    if (rssRatio > kRssLimit) failures.push_back("the memory peak is over 1.2 times the memory before");
    for (const std::string& f : failures) std::fprintf(stderr, "backlog-bench: %s\n", f.c_str());
    return failures.empty() ? 0 : 2;
}

}  // namespace
}  // namespace gustel

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 1) {
        const std::string rows = argv[1];
        const auto r = std::from_chars(rows.data(), rows.data() + rows.size(), gustel::backlogRows);
        if (r.ec != std::errc() || r.ptr != rows.data() + rows.size() || gustel::backlogRows < 1) {
            std::fprintf(stderr, "usage: backlog-bench [rows]\n");
            return 1;
        }
    }
    try {
        return gustel::run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "backlog-bench: %s\n", e.what());
        return 1;
    }
}
