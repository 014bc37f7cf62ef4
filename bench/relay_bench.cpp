// relay-bench: the cost of one relay cycle with many open tables and
// waiters and a few pending orders, against the walk over every table,
// waiter and printer slot, and the cost of the relay journal. Creates its own
// databases on the local server, with forced writes as in an install folder.
//
//   relay-bench            sizes 50x10 and 200x40 (open tables x waiters)
//
// Every side runs warm: a few cycles first, then the median of several runs,
// each on the same pending orders inserted afresh, the sides taking turns.
// Prints for each size the time and the number of statements (both
// connections) of one cycle, for the walk and for runRelayCycle (both
// through the journal) and for the same cycle without the journal (kept
// here, as the baseline of what the journal costs); then
// "journal WxH: cycle X ms without, Y ms with, ratio R", and ends with
// "speedup 200x40: R", R the walk's time over the cycle's; and the cycle as
// the active one of two relays (the lease renewed at its start, each write
// fenced) against the same cycle without the lease: "lease WxH: cycle X ms
// without, Y ms with, ratio R". Fails when the journal costs more than 1.5
// times the cycle without it, or the lease more than 1.05 times.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Counts.h"
#include "Doubles.h"
#include "LiteralCycle.h"
#include "StatementCounter.h"
#include "TestDatabases.h"
#include "WholeCycle.h"
#include "data/Firebird.h"
#include "data/Statements.h"
#include "output/Devices.h"
#include "platform/Clock.h"
#include "relay/KitchenTicket.h"
#include "relay/Lease.h"
#include "relay/OrderTransfer.h"
#include "relay/PendingOrders.h"
#include "relay/RelayCycle.h"
#include "relay/Sendings.h"

namespace {

using namespace gustel;

constexpr int kItems = 20;
constexpr int kBatches = 5;
// Runs of each side: before measuring, then measured (odd: a median).
constexpr int kWarmUps = 2;
constexpr int kCycleRuns = 9;
constexpr int kWalkRuns = 3;
// The most the journal may cost: the cycle with it over the cycle without.
constexpr double kJournalLimit = 1.5;
// The most the lease may cost: the cycle renewing it and fenced by it over
// the cycle without it.
constexpr double kLeaseLimit = 1.05;

// Every destination is "Nao Imprimir": the benchmark measures the databases.
test::FakeScreen silentScreen() {
    test::FakeScreen screen = test::FakeScreen::allTo("Nao Imprimir", "Nao Imprimir");
    screen.keepReports = false;
    return screen;
}

// The cycle as it would run without the journal: the same batches found the
// same way, each ticket composed and sent, then per row a generated id, the
// insert and the mark, each statement on its own; no repair, no ticket
// records. What the journal costs is measured against it.
void runCycleWithoutJournal(const RelayParts& parts, RelayState& relay) {
    const Outputs& out = parts.outputs;
    std::map<std::string, std::map<std::string, std::set<std::string>>> pending;
    sql::readPendingOrders(parts.tabletDb, [&pending](const sql::PendingOrder& row) {
        pending[pendingOrderKey(row.mesa)][pendingOrderKey(row.vend)].insert(pendingOrderKey(row.imp));
    });
    std::vector<sql::Waiter> waiters;
    bool waitersRead = false;
    int32_t lastItemId = 0;
    for (const std::string& mesa : sql::readOpenTables(parts.mainDb)) {
        const std::string table = normalisedTableNumber(mesa, out.regional);
        const auto found = pending.find(pendingOrderKey(table));
        if (found == pending.end() || table == sql::kRelayedMark) continue;
        if (!waitersRead) waiters = sql::readWaiters(parts.mainDb), waitersRead = true;
        for (const sql::Waiter& waiter : waiters) {
            const auto slots = found->second.find(pendingOrderKey(waiter.codigo));
            if (slots == found->second.end()) continue;
            for (int slot = 0; slot <= 5; ++slot) {
                if (!slots->second.count(std::string(1, static_cast<char>('0' + slot)))) continue;
                const OrderBatch batch = sql::readOrderBatch(parts.tabletDb, table, slot, waiter.codigo);
                if (batch.empty()) continue;
                const TicketBuffer ticket =
                    composeKitchenTicket({table, waiter.nome, parts.establishmentName, out.clock.now()},
                                         batch, parts.destinations.feedLines(), relay.memo2, out.regional);
                sendKitchenTicket(out, ticket, kitchenSending(parts.destinations, slot, 1),
                                  KitchenBatch{table, batch, lastItemId});
                for (const OrderRow& row : batch) {
                    lastItemId = sql::drawNewItemId(parts.mainDb);
                    db::exec(parts.mainDb,
                             db::joinLines(sql::itemInsert(lastItemId, itemInsertOf(row), out.regional)));
                    db::exec(parts.tabletDb, sql::markRelayed(row.id, out.regional));
                }
            }
        }
    }
    cleanUpRelayedRows(parts.tabletDb);
    handleBillRequests(parts, relay);
}

using test::count;
using test::exec;

struct Measure {
    double ms = 0;
    long statements = 0;
};

class Bench {
public:
    Bench(const test::TestFolder& folder, int tables, int waiters)
        : tables_(tables),
          waiters_(waiters),
          mainDb_(test::createDatabase("main", folder.file("main-" + std::to_string(tables) + ".fdb"),
                                       test::Writes::Forced),
                  test::kUser, test::kPassword),
          tabletDb_(test::createDatabase("tablet", folder.file("tablet-" + std::to_string(tables) + ".fdb"),
                                         test::Writes::Forced),
                    test::kUser, test::kPassword),
          parts_{mainDb_, tabletDb_, screen_,
                 Outputs{printers_, preview_, mainDb_, screen_, clock_, RegionalSettings::fixed()}, "Bench"} {
        test::connectWithForcedWrites({&mainDb_, &tabletDb_});
        for (int t = 1; t <= tables; ++t)
            exec(mainDb_,
                 "insert into CabMesa (mesa, vendedor, STATUS) values ('" + std::to_string(t) + "', 1, 0)");
        for (int w = 1; w <= waiters; ++w)
            exec(mainDb_, "insert into vendedor (codigo, Nome) values (" + std::to_string(w) + ", 'Garcom " +
                              std::to_string(w) + "')");
    }

    // kItems pending order rows in kBatches batches, spread over the tables,
    // the waiters and the slots 1 to 5.
    void addPendingOrders() {
        for (int i = 0; i < kItems; ++i) {
            const int b = i % kBatches;
            const int table = 1 + b * tables_ / kBatches + tables_ / (2 * kBatches);
            const int waiter = 1 + b * waiters_ / kBatches;
            const int slot = 1 + b;
            char mesa[16];
            std::snprintf(mesa, sizeof mesa, "%06d", table);
            ++nextId_;
            exec(tabletDb_,
                 "insert into mesa (id, mesa, imp, COZINHA, vend, Codigo, Nomep, Texto, Valor, Quant) values "
                 "(" +
                     std::to_string(nextId_) + ", '" + mesa + "', '" + std::to_string(slot) + "', '9', '" +
                     std::to_string(waiter) + "', '" + std::to_string(100 + i) +
                     "', 'Produto', 'sem gelo', '12.5', '2')");
        }
    }

    // One cycle on freshly inserted pending orders.
    template <class Cycle>
    Measure run(Cycle cycle) {
        addPendingOrders();
        ++runs_;
        const long before = mainCount_.count() + tabletCount_.count();
        const auto start = std::chrono::steady_clock::now();
        cycle(parts_, relay_);
        const auto end = std::chrono::steady_clock::now();
        Measure m;
        m.ms = std::chrono::duration<double, std::milli>(end - start).count();
        m.statements = mainCount_.count() + tabletCount_.count() - before;
        if (count(tabletDb_, "select count(*) as n from mesa") != 0)
            throw std::runtime_error("the cycle left pending rows behind");
        return m;
    }

    // One cycle as the active relay of two runs it: the lease renewed at
    // its start and every write fenced by it.
    Measure runLeased() {
        // Renewed between cycles, as the main window's timer does, long
        // enough before that the cycle looks at it again and renews it in its
        // first claim: the dearest case.
        takeLease();
        lease_.forgetLastLook();
        relay_.fence = [this](db::Transaction* within) { lease_.fence(tabletDb_, within); };
        const Measure m = run(runRelayCycle);
        relay_.fence = nullptr;
        return m;
    }
    void takeLease() {
        // After a long walk the lease has run out: taken again.
        if (lease_.check(tabletDb_) != RelayRole::Active && lease_.check(tabletDb_) != RelayRole::Active)
            throw std::runtime_error("the lease was not taken");
    }

    long relayedItems() { return count(mainDb_, "select count(*) as n from mesa"); }
    int runs() const { return runs_; }

private:
    int tables_, waiters_;
    int nextId_ = 0;
    int runs_ = 0;
    db::Connection mainDb_, tabletDb_;
    test::StatementCounter mainCount_{mainDb_}, tabletCount_{tabletDb_};
    test::FakeScreen screen_ = silentScreen();
    test::NoPrinters printers_;
    test::NoPreview preview_;
    SystemClock clock_;
    RelayState relay_;
    RelayParts parts_;
    RelayLease lease_{"bench", 1};
};

// The run of median time.
Measure median(std::vector<Measure> runs) {
    std::sort(runs.begin(), runs.end(), [](const Measure& a, const Measure& b) { return a.ms < b.ms; });
    return runs[runs.size() / 2];
}

struct SizeResult {
    double speedup = 0;       // walk over cycle, both through the journal
    double journalRatio = 0;  // cycle with the journal over the cycle without
    double leaseRatio = 0;    // cycle with the lease over the cycle without
};

SizeResult measureSize(const test::TestFolder& folder, int tables, int waiters) {
    Bench bench(folder, tables, waiters);
    bench.takeLease();
    for (int i = 0; i < kWarmUps; ++i) {
        bench.run(runCycleWithoutJournal);
        bench.run(runRelayCycle);
        bench.runLeased();
    }
    // The sides take turns, so that whatever the machine does meanwhile
    // falls on all of them alike.
    std::vector<Measure> walks, plain, journalled, leased;
    for (int i = 0; i < kCycleRuns; ++i) {
        if (i < kWalkRuns) walks.push_back(bench.run(test::runLiteralRelayCycle));
        if (i % 2 == 0) {
            plain.push_back(bench.run(runCycleWithoutJournal));
            journalled.push_back(bench.run(runRelayCycle));
            leased.push_back(bench.runLeased());
        } else {
            leased.push_back(bench.runLeased());
            journalled.push_back(bench.run(runRelayCycle));
            plain.push_back(bench.run(runCycleWithoutJournal));
        }
    }
    if (bench.relayedItems() != static_cast<long>(bench.runs()) * kItems)
        throw std::runtime_error("not every pending item was relayed");
    const Measure walk = median(walks), without = median(plain), cycle = median(journalled),
                  withLease = median(leased);

    SizeResult r;
    r.speedup = walk.ms / cycle.ms;
    r.journalRatio = cycle.ms / without.ms;
    r.leaseRatio = withLease.ms / cycle.ms;
    std::printf("%dx%d  walk over every combination: %9.1f ms %7ld statements\n", tables, waiters, walk.ms,
                walk.statements);
    std::printf("%dx%d  relay cycle:                 %9.1f ms %7ld statements\n", tables, waiters, cycle.ms,
                cycle.statements);
    std::printf("%dx%d  relay cycle without journal: %9.1f ms %7ld statements\n", tables, waiters, without.ms,
                without.statements);
    std::printf("%dx%d  ratio: time %.1f, statements %.1f\n", tables, waiters, r.speedup,
                static_cast<double>(walk.statements) / static_cast<double>(cycle.statements));
    std::printf("journal %dx%d: cycle %.1f ms without, %.1f ms with, ratio %.2f\n", tables, waiters,
                without.ms, cycle.ms, r.journalRatio);
    std::printf("lease %dx%d: cycle %.1f ms without, %.1f ms with (%ld statements), ratio %.2f\n", tables,
                waiters, cycle.ms, withLease.ms, withLease.statements, r.leaseRatio);
    std::fflush(stdout);
    return r;
}

}  // namespace

int main() {
    try {
        test::TestFolder folder;
        ::setenv("VELMORA_BARES", folder.path().c_str(), 1);
        std::printf(
            "one relay cycle, %d pending items in %d batches, open tables x waiters, forced writes;"
            " medians of %d walks and %d cycles after %d warm-up cycles\n",
            kItems, kBatches, kWalkRuns, kCycleRuns, kWarmUps);
        measureSize(folder, 50, 10);
        const SizeResult large = measureSize(folder, 200, 40);
        std::printf("speedup 200x40: %.1f\n", large.speedup);
        if (large.journalRatio > kJournalLimit) {
            std::fprintf(stderr,
                         "relay-bench: the journal costs %.2f times the cycle without it (at most %.1f)\n",
                         large.journalRatio, kJournalLimit);
            return 2;
        }
        if (large.leaseRatio > kLeaseLimit) {
            std::fprintf(stderr,
                         "relay-bench: the lease costs %.2f times the cycle without it (at most %.2f)\n",
                         large.leaseRatio, kLeaseLimit);
            return 3;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "relay-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
