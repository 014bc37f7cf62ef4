// The relay cycle's pieces that need no database: the index of the pending
// rows, the settling of an order still coming in, the pace of the copy
// pieces, and the texts of the status line and the log.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "relay/CycleTexts.h"
#include "relay/OrderSettling.h"
#include "relay/PendingOrders.h"
#include "relay/TransferPace.h"

namespace gustel {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

RegionalSettings pointRegional() {
    RegionalSettings r = RegionalSettings::fixed();
    r.decimalSeparator = '.';
    return r;
}

OrderRow rowWithId(int32_t id) {
    OrderRow row;
    row.id = id;
    return row;
}

// The index finds a batch by any spelling the batch query accepts, and only
// the slots that have rows.
TEST(PendingOrdersIndex, FindsTheBatchesOfThePendingRows) {
    PendingOrders pending;
    EXPECT_FALSE(pending.any());
    pending.add({"000012", "1", "7", 40});
    pending.add({"000012 ", "3", " 7", 12});
    pending.add({"terraco", "0", "Ana", 41});
    pending.add({"000015", "5", "8", 7});
    EXPECT_TRUE(pending.any());
    EXPECT_EQ(pending.rows(), 4u);
    EXPECT_EQ(pending.maxId(), 41);

    struct Case {
        const char* table;
        const char* waiter;
        std::vector<std::string> slots;  // empty: no batch for that table and waiter
    };
    const Case cases[] = {
        {"000012", "7", {"1", "3"}}, {"000012  ", "7 ", {"1", "3"}},
        {"TERRACO", "ana", {"0"}},   {"000015", "8", {"5"}},
        {"000012", "8", {}},         {"000013", "7", {}},
    };
    for (const Case& c : cases) {
        const PendingOrders::Waiters* waiters = pending.forTable(c.table);
        const PendingOrders::Slots* slots = waiters ? PendingOrders::forWaiter(*waiters, c.waiter) : nullptr;
        const std::vector<std::string> found =
            slots ? std::vector<std::string>(slots->begin(), slots->end()) : std::vector<std::string>{};
        EXPECT_EQ(found, c.slots) << c.table << " / " << c.waiter;
    }
    EXPECT_EQ(pending.forTable("000013"), nullptr);
    for (int slot = 0; slot <= 5; ++slot) EXPECT_EQ(slotText(slot), std::to_string(slot));
}

// A look is kept with the newest one at least kSettle old before it; older
// ones go.
TEST(OrderSettling, LooksAreKeptWhileOfUse) {
    const Steady::time_point t0 = Steady::now();
    RelayState::Settling settle;
    keepLook(settle, 10, t0);
    keepLook(settle, 20, t0 + 100ms);
    keepLook(settle, 30, t0 + 200ms);
    // At 200 ms the look at 0 ms is the newest settled one: all three stay.
    ASSERT_EQ(settle.looks.size(), 3u);
    keepLook(settle, 40, t0 + 300ms);
    // At 300 ms the look at 100 ms settled: the one at 0 ms is of no use.
    ASSERT_EQ(settle.looks.size(), 3u);
    EXPECT_EQ(settle.looks.front().second, 20);
    EXPECT_EQ(settle.looks.back().second, 40);
    keepLook(settle, 50, t0 + 1000ms);
    // Everything before the newest look is settled: only it stays useful.
    ASSERT_EQ(settle.looks.size(), 2u);
    EXPECT_EQ(settle.looks.front().second, 40);
}

// A batch waits while notifications are recent and it holds a row newer
// than the last settled look.
TEST(OrderSettling, BatchesWithRowsNewerThanTheSettledLookWait) {
    const Steady::time_point t0 = Steady::now();
    RelayState::Settling settle;
    settle.looks = {{t0, 10}, {t0 + 200ms, 20}};
    const Steady::time_point now = t0 + 250ms;  // the look at t0 settled, the other not
    struct Case {
        const char* what;
        std::optional<Steady::time_point> notice;
        std::vector<int32_t> ids;
        bool waits;
    };
    const Case cases[] = {
        {"no notifications", std::nullopt, {11}, false},
        {"a notification long ago", now - RelayState::kSettle, {11}, false},
        {"a row newer than the settled look", now - 10ms, {5, 11}, true},
        {"rows the settled look saw", now - 10ms, {5, 10}, false},
    };
    for (const Case& c : cases) {
        OrderBatch batch;
        for (int32_t id : c.ids) batch.push_back(rowWithId(id));
        EXPECT_EQ(unsettled(c.notice, settle, batch, now), c.waits) << c.what;
    }
    // Without a settled look there is nothing to compare with.
    RelayState::Settling fresh;
    fresh.looks = {{now - 10ms, 10}};
    EXPECT_FALSE(unsettled(now - 10ms, fresh, {rowWithId(11)}, now));
}

// The next copy piece takes as many rows as would take kTransferPiece at the
// last one's pace, between half and one and a half times as many, within
// the least and the most.
TEST(TransferPace, NextPieceFollowsTheLastOnesPace) {
    struct Case {
        size_t rows, taken;
        std::chrono::milliseconds took;
        size_t next;
    };
    const Case cases[] = {
        {20, 20, 100ms, 20},    // on pace
        {20, 20, 50ms, 30},     // twice as fast: one and a half times as many
        {20, 20, 400ms, 10},    // four times as slow: half as many
        {20, 20, 0ms, 30},      // no time at all counts as 1 ms
        {200, 200, 10ms, 200},  // never more than the most
        {6, 6, 1000ms, 5},      // never fewer than the least
        {20, 4, 10ms, 20},      // the queue's last rows, quickly: unchanged
        {20, 4, 40ms, 10},      // the queue's last rows, slower than the pace
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextTransferRows(c.rows, c.taken, c.took), c.next)
            << c.rows << " rows, " << c.taken << " taken in " << c.took.count() << " ms";
}

TEST(TransferPace, QueueGivesEarlierRowsFirst) {
    TransferQueue queue;
    queue.earlier = {3, 4};
    queueTransfer(queue.now, {rowWithId(9), rowWithId(7)});
    EXPECT_EQ(queue.take(3), (std::vector<int32_t>{3, 4, 9}));
    EXPECT_FALSE(queue.empty());
    EXPECT_EQ(queue.take(3), (std::vector<int32_t>{7}));
    EXPECT_TRUE(queue.empty());
    queue.earlier = {1};
    queue.clear();
    EXPECT_TRUE(queue.take(1).empty());
}

TEST(CycleTexts, CountsAreGroupedByTheRegionalSeparator) {
    struct Case {
        size_t n;
        const char* comma;
        const char* point;
    };
    const Case cases[] = {
        {0, "0", "0"},
        {999, "999", "999"},
        {1000, "1.000", "1,000"},
        {10000, "10.000", "10,000"},
        {1234567, "1.234.567", "1,234,567"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(countText(c.n, RegionalSettings::fixed()), c.comma);
        EXPECT_EQ(countText(c.n, pointRegional()), c.point);
    }
}

TEST(CycleTexts, BacklogAndCycleLines) {
    EXPECT_EQ(backlogText({}, RegionalSettings::fixed()), "");
    EXPECT_EQ(backlogText({10000, 3875}, RegionalSettings::fixed()),
              "Repassando itens pendentes: 3.875 de 10.000");
    EXPECT_EQ(backlogText({150, 160}, RegionalSettings::fixed()), "Repassando itens pendentes: 150 de 150");

    RelayStatus::Cycle done;
    done.items = 10200;
    done.ms = 12500;
    EXPECT_EQ(backlogDoneText(done, 10000, RegionalSettings::fixed()),
              "Itens pendentes repassados: 10.200 de 10.200 em 12,5 s (816 itens/s)");
    done.items = 9000;
    done.ms = 0;
    EXPECT_EQ(backlogDoneText(done, 10000, pointRegional()),
              "Itens pendentes repassados: 9,000 de 10,000 em 0.0 s (0 itens/s)");

    struct Case {
        int items, tickets, bills;
        long ms;
        const char* text;
    };
    const Case cases[] = {
        {1, 1, 1, 5, "Ciclo: 1 item repassado, 1 ticket de cozinha enviado, 1 conta em 5 ms"},
        {3, 2, 0, 40, "Ciclo: 3 itens repassados, 2 tickets de cozinha enviados, 0 contas em 40 ms"},
    };
    for (const Case& c : cases) {
        RelayStatus::Cycle cycle;
        cycle.items = c.items;
        cycle.tickets = c.tickets;
        cycle.bills = c.bills;
        cycle.ms = c.ms;
        EXPECT_EQ(cycleText(cycle), c.text);
    }
}

TEST(CycleTexts, TicketAndRowLines) {
    EXPECT_EQ(
        ticketSentText("000012", "Ana", 5, "Cozinha", 1, false, ""),
        "Ticket de cozinha da mesa 000012, gar\xE7om Ana, impressora 5 enviado para \"Cozinha\": 1 item");
    EXPECT_EQ(ticketSentText("000012", "Ana", 2, "Bar", 3, true, "impressora reserva"),
              "Ticket de cozinha da mesa 000012, gar\xE7om Ana, impressora 2 enviado para \"Bar\": 3 itens "
              "(poss\xEDvel repeti\xE7\xE3o) (impressora reserva)");
    EXPECT_EQ(recordsWaitingText(2, "disk full"),
              "Banco do tablet sem espa\xE7o: tickets em espera (2 itens): disk full");

    OrderRow row;
    row.id = 7;
    row.mesa = "000012";
    row.codigo = "P1";
    row.nomep = "Suco";
    EXPECT_EQ(keylessReason(row), "id repetido");
    EXPECT_EQ(keylessRowText(row), "Linha 7 do tablet separada: id repetido (mesa 000012, P1 Suco)");
    row.id = 0;
    row.idMissing = true;
    EXPECT_EQ(keylessReason(row), "id ausente");
    EXPECT_EQ(keylessRowText(row), "Linha sem id do tablet separada: id ausente (mesa 000012, P1 Suco)");
}

}  // namespace
}  // namespace gustel
