// ticket-latency: how long an order waits for its kitchen ticket. The built
// program runs against the local server with an install folder of its own
// (databases with forced writes, kitchen slots 1 and 2 printing to named
// pipes that the benchmark reads); a tablet simulator writes orders at random
// moments, the items of an order one by one, each committed on its own. For
// every order the time from the commit of its last item to the arrival of
// the ticket carrying that item is taken.
//
// Two runs in one: with the order event (the trigger the program creates),
// then by the 5 s poll alone (the tablet database refuses the trigger). For
// each: min, median, p95 and max, and how many orders came out on more than
// one ticket. Ends with "orders split events: N of M" (and the same for the
// poll) and "latency p95 events: X ms, poll: Y ms"; fails when an item is
// lost, an order with events came out on more than one ticket, or the p95
// with events is above 350 ms.
//
//   ticket-latency [orders]      default 200 orders per run
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Programs.h"
#include "Query.h"
#include "TestDatabases.h"
#include "TicketPipe.h"
#include "data/Firebird.h"

namespace {

using namespace gustel;
using Steady = std::chrono::steady_clock;
using test::TicketPipe;

// The most the order event may leave an order waiting, at the 95th percentile.
constexpr double kEventsP95LimitMs = 350;
// The simulator: gaps between orders exponential with this mean (ms), capped;
// 1 to 4 items an order, gaps between its items uniform in this range.
constexpr double kMeanOrderGapMs = 400;
constexpr double kMaxOrderGapMs = 2500;
constexpr int kItemGapMinMs = 10, kItemGapMaxMs = 60;

const char* const kTicketStart = "*******  Controle Cozinha  ********";

// One kitchen ticket as it arrived: its item codes, and when its last byte
// came.
struct Ticket {
    Steady::time_point at;
    std::vector<std::string> codes;
};

std::vector<Ticket> tickets(const std::vector<TicketPipe::Chunk>& chunks) {
    std::string all;
    std::vector<std::pair<size_t, Steady::time_point>> ends;  // end offset of each chunk
    for (const auto& c : chunks) {
        all += c.text;
        ends.emplace_back(all.size(), c.at);
    }
    auto arrival = [&](size_t offset) {
        for (const auto& [end, at] : ends)
            if (offset < end) return at;
        return ends.back().second;
    };
    std::vector<Ticket> out;
    static const std::regex itemLine("\\r\\n1     (O\\d+I\\d+)\\r\\n");
    size_t start = all.find(kTicketStart);
    while (start != std::string::npos) {
        size_t next = all.find(kTicketStart, start + 1);
        const std::string text =
            all.substr(start, next == std::string::npos ? std::string::npos : next - start);
        Ticket t;
        t.at = arrival(start + text.size() - 1);
        for (std::sregex_iterator it(text.begin(), text.end(), itemLine), end; it != end; ++it)
            t.codes.push_back((*it)[1].str());
        out.push_back(std::move(t));
        start = next;
    }
    return out;
}

long count(db::Connection& c, const std::string& sql) {
    db::Query q(c);
    q.setSql({sql});
    q.open();
    return q.field("N").asInteger();
}

struct Order {
    int table = 0, waiter = 0, slot = 0;
    std::vector<std::string> codes;
    Steady::time_point lastCommit;
};

struct Figures {
    std::vector<double> latencies;  // ms, one per order
    int split = 0;                  // orders on more than one ticket
    int missing = 0;                // items on no ticket
    int items = 0;
    size_t tickets = 0;
};

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size())));
    return v[std::min(v.size() - 1, rank == 0 ? 0 : rank - 1)];
}

Figures runOnce(bool events, int orders, std::mt19937& rng) {
    test::TestFolder f;
    const std::string mainText =
        test::createDatabase("main", f.file("VELMGUSTEL16.FDB"), test::Writes::Forced);
    const std::string tabletText =
        test::createDatabase("tablet", f.file("VELMPALMS.FDB"), test::Writes::Forced);
    constexpr int kTables = 12, kWaiters = 3;
    std::string sql;
    for (int t = 1; t <= kTables; ++t) {
        char mesa[16];
        std::snprintf(mesa, sizeof mesa, "%06d", t);
        sql += std::string("INSERT INTO CabMesa (mesa, vendedor, STATUS) VALUES ('") + mesa + "', 1, 0);\n";
    }
    for (int w = 1; w <= kWaiters; ++w)
        sql += "INSERT INTO vendedor (codigo, Nome) VALUES (" + std::to_string(w) + ", 'Garcom " +
               std::to_string(w) + "');\n";
    test::runIsql(mainText, sql);
    if (!events)
        test::runIsql(tabletText,
                      "CREATE EXCEPTION NO_TRIGGERS 'no new triggers here';\n"
                      "SET TERM ^;\nCREATE TRIGGER REFUSE_TRIGGERS BEFORE CREATE TRIGGER AS\n"
                      "BEGIN\n  EXCEPTION NO_TRIGGERS;\nEND^\nSET TERM ;^");

    TicketPipe k1(f.file("k1.pipe")), k2(f.file("k2.pipe"));
    test::writeLines(f.file("VelmClientServ.ini"), {"nil", "Bar"});
    // ComboBox1, ComboBox2 (slot 1), two feed-line texts, ComboBox3 (slot 2)
    // to ComboBox5, ..., Edit29 to Edit33 on lines 14 to 18.
    test::writeLines(f.file("ImpPalm.INI"), {"Nao Imprimir", "Informar Porta", "2", "2", "Informar Porta",
                                             "Nao Imprimir", "Nao Imprimir", "N", "", "", "", "", "", "9", "",
                                             f.file("k1.pipe"), f.file("k2.pipe"), "", ""});

    const std::vector<std::string> env = {"VELMORA_BARES=" + f.path(), "QT_QPA_PLATFORM=offscreen",
                                          "XDG_RUNTIME_DIR=" + f.path()};
    db::Connection main(mainText, test::kUser, test::kPassword);
    db::Connection tablet(tabletText, test::kUser, test::kPassword);
    test::Program program(f.file("program.log"), env);
    // Ready once its first cycle has run (the journal is there) and, with
    // events, it listens.
    const bool ready = test::waitFor(
        [&] {
            return count(
                       tablet,
                       "select count(*) as n from RDB$RELATIONS where RDB$RELATION_NAME = 'GUSTEL_JOURNAL'") >
                       0 &&
                   (!events || program.output().find("Ciclo acordado pelos pedidos") != std::string::npos);
        },
        30);
    if (!ready) throw std::runtime_error("the program did not start:\n" + program.output());
    const bool warned = program.output().find("Sem eventos do banco do tablet") != std::string::npos;
    if (warned == events) throw std::runtime_error("unexpected event state:\n" + program.output());

    // The tablet simulator.
    std::exponential_distribution<double> orderGap(1.0 / kMeanOrderGapMs);
    std::uniform_int_distribution<int> itemGap(kItemGapMinMs, kItemGapMaxMs);
    std::vector<Order> written;
    int id = 0;
    for (int o = 1; o <= orders; ++o) {
        std::this_thread::sleep_for(
            std::chrono::microseconds(static_cast<long>(1000 * std::min(kMaxOrderGapMs, orderGap(rng)))));
        Order order;
        order.table = 1 + static_cast<int>(rng() % kTables);
        order.waiter = 1 + static_cast<int>(rng() % kWaiters);
        order.slot = 1 + static_cast<int>(rng() % 2);
        const int roll = static_cast<int>(rng() % 10);
        const int items = roll < 4 ? 1 : roll < 7 ? 2 : roll < 9 ? 3 : 4;
        char mesa[16];
        std::snprintf(mesa, sizeof mesa, "%06d", order.table);
        for (int k = 1; k <= items; ++k) {
            if (k > 1) std::this_thread::sleep_for(std::chrono::milliseconds(itemGap(rng)));
            const std::string code = "O" + std::to_string(o) + "I" + std::to_string(k);
            exec(tablet,
                 "insert into mesa (id, mesa, imp, COZINHA, vend, Codigo, Nomep, Texto, Valor, Quant) values "
                 "(" +
                     std::to_string(++id) + ", '" + mesa + "', '" + std::to_string(order.slot) + "', '9', '" +
                     std::to_string(order.waiter) + "', '" + code + "', 'Prato', '', 10, 1)");
            order.lastCommit = Steady::now();
            order.codes.push_back(code);
        }
        written.push_back(order);
    }
    const bool drained = test::waitFor(
        [&] {
            return count(tablet, "select count(*) as n from mesa") == 0 &&
                   count(main, "select count(*) as n from mesa") >= id;
        },
        60);
    if (!drained) throw std::runtime_error("orders left behind:\n" + program.output());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the last tickets through the pipes

    std::vector<Ticket> all = tickets(k1.chunks());
    for (Ticket& t : tickets(k2.chunks())) all.push_back(std::move(t));
    std::map<std::string, std::vector<size_t>> ticketsOf;  // code -> tickets carrying it
    for (size_t i = 0; i < all.size(); ++i)
        for (const std::string& c : all[i].codes) ticketsOf[c].push_back(i);

    Figures fig;
    fig.tickets = all.size();
    for (const Order& order : written) {
        std::set<size_t> carrying;
        for (const std::string& c : order.codes) {
            ++fig.items;
            const auto it = ticketsOf.find(c);
            if (it == ticketsOf.end()) {
                ++fig.missing;
                continue;
            }
            carrying.insert(it->second.front());
        }
        if (carrying.size() > 1) ++fig.split;
        const auto last = ticketsOf.find(order.codes.back());
        if (last == ticketsOf.end()) continue;
        const Ticket& t = all[last->second.front()];
        fig.latencies.push_back(std::chrono::duration<double, std::milli>(t.at - order.lastCommit).count());
    }
    return fig;
}

void print(const char* name, const Figures& f) {
    std::printf(
        "%-6s %d orders, %d items, %zu tickets: min %.0f ms, median %.0f ms, p95 %.0f ms, max %.0f ms; "
        "orders on more than one ticket: %d; items on no ticket: %d\n",
        name, static_cast<int>(f.latencies.size()), f.items, f.tickets, percentile(f.latencies, 0),
        percentile(f.latencies, 0.5), percentile(f.latencies, 0.95), percentile(f.latencies, 1), f.split,
        f.missing);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int orders = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    try {
        std::printf(
            "ticket-latency: %d orders a run at random moments (gaps %.0f ms on average), 1 to 4 items each "
            "inserted one by one, forced writes; from the commit of an order's last item to its ticket\n",
            orders, kMeanOrderGapMs);
        std::fflush(stdout);
        std::mt19937 rng(20261212);
        const Figures events = runOnce(true, orders, rng);
        print("events", events);
        const Figures poll = runOnce(false, orders, rng);
        print("poll", poll);
        const double p95e = percentile(events.latencies, 0.95), p95p = percentile(poll.latencies, 0.95);
        std::printf("orders split events: %d of %d\n", events.split, static_cast<int>(events.latencies.size()));
        std::printf("orders split poll: %d of %d\n", poll.split, static_cast<int>(poll.latencies.size()));
        std::printf("latency p95 events: %.0f ms, poll: %.0f ms\n", p95e, p95p);
        if (events.missing || poll.missing) {
            std::fprintf(stderr, "ticket-latency: items on no ticket\n");
            return 2;
        }
        if (events.split) {
            std::fprintf(stderr, "ticket-latency: %d orders on more than one ticket with events\n", events.split);
            return 2;
        }
        if (p95e > kEventsP95LimitMs) {
            std::fprintf(stderr, "ticket-latency: p95 with events %.0f ms, above %.0f ms\n", p95e,
                         kEventsP95LimitMs);
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ticket-latency: %s\n", e.what());
        return 1;
    }
    return 0;
}
