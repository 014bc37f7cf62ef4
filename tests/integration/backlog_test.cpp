// A backlog of pending rows relayed by a cycle worked in steps: every row
// copied once, each of its tickets printed once, the progress shown, and an
// order written while the backlog drains sent to the kitchen before the
// backlog's transfers end.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "RelayFixture.h"
#include "data/Firebird.h"
#include "data/Statements.h"
#include "relay/RelayCycle.h"

using namespace gustel;

namespace {

using test::Relay;
using Steady = std::chrono::steady_clock;

// A backlog over tables 1..5, waiters 1..2 and slots 1..4, ids 1..rows,
// item codes B<id>; written in one transaction.
void writeBacklog(Relay& r, int rows) {
    for (int t = 1; t <= 5; ++t) r.openTable(std::to_string(t));
    r.waiter(1, "Ana");
    r.waiter(2, "Rui");
    db::Transaction tx(r.tabletDb);
    for (int id = 1; id <= rows; ++id)
        tx.exec(
            "insert into mesa (id, mesa, imp, COZINHA, vend, Codigo, Nomep, Texto, Valor, Quant) values (" +
            std::to_string(id) + ", '00000" + std::to_string(id % 5 + 1) + "', '" +
            std::to_string(id % 4 + 1) + "', '9', '" + std::to_string(id % 2 + 1) + "', 'B" +
            std::to_string(id) + "', 'Prato', '', 2, 1)");
    tx.commit();
}

// How many times each item code was printed, over every ticket.
std::map<std::string, int> printedCodes(const Relay& r) {
    std::map<std::string, int> codes;
    for (const auto& job : r.printers.jobs)
        for (const std::string& line : job.lines)
            if (line.rfind("1     ", 0) == 0) ++codes[line.substr(6)];
    return codes;
}

int mainCount(Relay& r) { return static_cast<int>(Relay::rows(r.mainDb, "select id from mesa").size()); }

}  // namespace

TEST(Backlog, DrainsInStepsEveryRowOnceAndANewOrderGoesToTheKitchenFirst) {
    Relay r;
    constexpr int kRows = 400;
    writeBacklog(r, kRows);
    std::optional<Steady::time_point> notice;
    r.relay.settle.lastNotice = [&] { return notice; };

    RelayCycleRun run(r.parts, r.relay);
    int steps = 0;
    bool done = false;
    std::string progress;
    size_t ticketsBefore = 0;
    int copiedBefore = -1;
    std::optional<size_t> newOrderTicket;
    while (!done) {
        // A step of no time does one piece of the cycle's work.
        done = run.step(std::chrono::milliseconds(0));
        ++steps;
        const RelayStatus::Backlog backlog = r.relay.status.backlog;
        if (copiedBefore < 0 && backlog.done > kRows / 4) {
            progress = backlogText(backlog, RegionalSettings::fixed());
            EXPECT_EQ(backlog.total, static_cast<size_t>(kRows));
            // An order comes in while the backlog drains; the order event
            // tells the relay.
            r.order({1001, "000003", "2", "1", "N1", "Novo", "", 1, 1});
            r.order({1002, "000003", "2", "1", "N2", "Novo", "", 1, 1});
            r.relay.settle.looks.clear();
            notice = Steady::now();
            ticketsBefore = r.printers.jobs.size();
            copiedBefore = mainCount(r);
        } else if (copiedBefore >= 0 && !newOrderTicket && printedCodes(r).count("N2")) {
            newOrderTicket = r.printers.jobs.size();
            // Its ticket went out at the next step, before the backlog's copy ended.
            EXPECT_EQ(newOrderTicket, ticketsBefore + 1);
            EXPECT_LT(mainCount(r), kRows);
        }
        ASSERT_LT(steps, 100000);
    }
    // Worked in pieces: the tickets in groups, the copy in parts.
    EXPECT_GT(steps, 5);
    EXPECT_NE(progress.find("Repassando itens pendentes: "), std::string::npos) << progress;
    EXPECT_NE(progress.find(" de 400"), std::string::npos) << progress;
    ASSERT_TRUE(newOrderTicket);
    EXPECT_EQ(r.relay.status.backlog.total, 0u);

    // Every row once: in the main database and on the tickets.
    const std::vector<std::string> codes = Relay::rows(r.mainDb, "select codigo from mesa");
    std::map<std::string, int> copied;
    for (const std::string& code : codes) ++copied[code];
    EXPECT_EQ(copied.size(), static_cast<size_t>(kRows + 2));
    for (const auto& [code, n] : copied) EXPECT_EQ(n, 1) << code;
    const std::map<std::string, int> printed = printedCodes(r);
    EXPECT_EQ(printed.size(), static_cast<size_t>(kRows + 2));
    for (const auto& [code, n] : printed) EXPECT_EQ(n, 1) << code;
    EXPECT_TRUE(r.tabletRows().empty());
    // The relay indexed the tablet's rows by id and by table number.
    EXPECT_TRUE(sql::tabletColumnIndexed(r.tabletDb, "ID"));
    EXPECT_TRUE(sql::tabletColumnIndexed(r.tabletDb, "MESA"));
}

// An order still coming in is left by the step that finds it, and taken by
// a later step of the same cycle once its notifications are quiet.
TEST(Backlog, AnOrderStillComingInIsTakenByALaterStepOfTheSameCycle) {
    using std::chrono::milliseconds;
    Relay r;
    writeBacklog(r, 200);
    std::optional<Steady::time_point> notice;
    r.relay.settle.lastNotice = [&] { return notice; };
    RelayCycleRun run(r.parts, r.relay);
    ASSERT_FALSE(run.step(milliseconds(0)));
    ASSERT_FALSE(run.step(milliseconds(0)));

    r.order({1001, "000002", "1", "2", "N1", "Novo", "", 1, 1});
    // A look older than the settling time that saw the backlog only, and a
    // notification just now: the new row may be the first of its order.
    r.relay.settle.looks = {{Steady::now() - milliseconds(200), 200}};
    notice = Steady::now();
    ASSERT_FALSE(run.step(milliseconds(0)));
    EXPECT_FALSE(printedCodes(r).count("N1"));

    // Quiet now: the next steps take it, before the cycle ends.
    notice = Steady::now() - milliseconds(300);
    bool printedBeforeTheEnd = false, done = false;
    while (!done) {
        done = run.step(milliseconds(0));
        if (!done && printedCodes(r).count("N1")) printedBeforeTheEnd = true;
    }
    EXPECT_TRUE(printedBeforeTheEnd);
    EXPECT_EQ(printedCodes(r)["N1"], 1);
    EXPECT_EQ(Relay::rows(r.mainDb, "select id from mesa where codigo = 'N1'").size(), 1u);
}

TEST(Backlog, ProgressText) {
    const RegionalSettings comma = RegionalSettings::fixed();
    RegionalSettings point = comma;
    point.decimalSeparator = '.';
    struct Case {
        RelayStatus::Backlog backlog;
        const RegionalSettings& regional;
        std::string text;
    };
    const Case cases[] = {
        {{0, 0}, comma, ""},
        {{10000, 3875}, comma, "Repassando itens pendentes: 3.875 de 10.000"},
        {{101, 0}, comma, "Repassando itens pendentes: 0 de 101"},
        {{1234567, 999}, point, "Repassando itens pendentes: 999 de 1,234,567"},
        // New orders copied meanwhile do not count past the backlog.
        {{150, 170}, comma, "Repassando itens pendentes: 150 de 150"},
    };
    for (const Case& c : cases) EXPECT_EQ(backlogText(c.backlog, c.regional), c.text);
}

TEST(Backlog, ATableReadOnceGivesEachBatchTheRowsOfItsOwnBatchQuery) {
    // The backlog's batches take their rows from one read of their table;
    // each must get exactly what its own batch query finds, in its order,
    // whatever the tablets stored: blanks after a value, blanks before, null,
    // a leading zero, another table, a bill request.
    Relay r;
    struct Stored {
        const char *mesa, *imp, *vend, *cozinha;
    };
    const Stored stored[] = {
        {"'000012'", "'1'", "'1'", "'9'"},   {"'000012'", "'1 '", "'1'", "'9'"},
        {"'000012'", "' 1'", "'1'", "'9'"},  {"'000012'", "null", "'1'", "'9'"},
        {"'000012'", "'1'", "'1  '", "'9'"}, {"'000012'", "'1'", "'01'", "'9'"},
        {"'000012'", "'1'", "null", "'9'"},  {"'000012'", "'1'", "''", "'9'"},
        {"'000012'", "'0'", "'2'", "'9'"},   {"'000012 '", "'5'", "'2'", "'9'"},
        {"'00012'", "'1'", "'1'", "'9'"},    {"'000012'", "'1'", "'1'", "'7'"},
        {"'000012'", "'2'", "'ana'", "'9'"}, {"'000012'", "'2'", "'ANA'", "'9'"},
        {"'000012'", "'1'", "'1'", "'9'"},   {"'000012'", "'12'", "'1'", "'9'"},
    };
    // Ids out of their order of writing.
    int id = 40;
    for (const Stored& s : stored) {
        r.onTablet(
            "insert into mesa (id, mesa, imp, COZINHA, vend, Codigo, Nomep, Texto, Valor, Quant) values (" +
            std::to_string(id) + ", " + s.mesa + ", " + s.imp + ", " + s.cozinha + ", " + s.vend +
            ", 'C', 'Prato', '', 2, 1)");
        id = id % 2 ? id + 7 : id - 3;
    }
    db::Transaction tx(r.tabletDb);
    const std::vector<sql::OrderRow> table = sql::readTableOrders(tx, "000012", 100);
    size_t matched = 0;
    for (int slot = 0; slot <= 5; ++slot)
        for (const std::string waiter : {"1", "1 ", "01", "", "2", "ana", "ANA", "x"}) {
            std::vector<int32_t> expected, got;
            for (const sql::OrderRow& row : sql::readOrderBatch(tx, "000012", slot, waiter))
                expected.push_back(row.id);
            for (const sql::OrderRow& row : table)
                if (sql::inOrderBatch(row, slot, waiter)) got.push_back(row.id);
            EXPECT_EQ(got, expected) << "slot " << slot << ", waiter '" << waiter << "'";
            matched += got.size();
        }
    EXPECT_GE(matched, 8u);
    // At most the rows asked for.
    EXPECT_EQ(sql::readTableOrders(tx, "000012", 3).size(), 3u);
}
