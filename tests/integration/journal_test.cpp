// The relay journal on the real server: each statement of a batch's relay
// made to fail in turn, poison rows among good ones, a bill check whose
// destination fails. The figure is always the same: every row in the main
// database exactly once, nothing left behind.
#include "relay/Journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Counts.h"
#include "RelayFixture.h"
#include "data/Statements.h"
#include "platform/Files.h"
#include "relay/RelayCycle.h"

using namespace gustel;
using test::Relay;
using test::TabletRow;

namespace {

// Eight rows in four batches: tables 000012 and 000015, waiters 1 and 2,
// slots 1 and 2 (printers K1 and K2).
void orderEight(Relay& r) {
    r.openTable("12");
    r.openTable("15");
    r.waiter(1, "Ana");
    r.waiter(2, "Bruno");
    const char* batches[][3] = {
        {"000012", "1", "1"}, {"000012", "2", "2"}, {"000015", "1", "2"}, {"000015", "2", "1"}};
    int id = 1;
    for (const auto& b : batches)
        for (int k = 0; k < 2; ++k, ++id)
            r.order({id, b[0], b[2], b[1], "C" + std::to_string(id), "Item " + std::to_string(id), "", 1, 1});
}

// How many times each code was printed, over every ticket.
std::map<std::string, int> printedCodes(const Relay& r) {
    std::map<std::string, int> codes;
    for (const auto& job : r.printers.jobs)
        for (const auto& line : job.lines)
            if (line.size() > 6 && line.rfind("1     C", 0) == 0) ++codes[line.substr(6)];
    return codes;
}

// Each code of the main database's items, with how often it is there.
std::map<std::string, int> mainCodes(Relay& r) { return test::codesIn(r.mainDb); }

std::map<std::string, int> eachOnce(int n) {
    std::map<std::string, int> codes;
    for (int i = 1; i <= n; ++i) codes["C" + std::to_string(i)] = 1;
    return codes;
}

// A fault that strikes the n-th time its statement runs, once: a generator
// counts the runs (generators are not undone with the failed statement).
struct Fault {
    const char* name;
    const char* database;  // "main" or "tablet"
    const char* trigger;   // the trigger's head
};

const Fault kFaults[] = {
    {"journal record", "tablet", "FOR GUSTEL_JOURNAL BEFORE INSERT"},
    {"journal update", "tablet", "FOR GUSTEL_JOURNAL BEFORE UPDATE"},
    {"item insert", "main", "FOR mesa BEFORE INSERT"},
    {"mark", "tablet", "FOR mesa BEFORE UPDATE"},
    {"journal forget", "tablet", "FOR GUSTEL_JOURNAL BEFORE DELETE"},
};

void injectFault(Relay& r, const Fault& fault, int nth) {
    const std::string& text = std::string(fault.database) == "main" ? r.mainText : r.tabletText;
    test::runIsql(text,
                  "CREATE EXCEPTION INJECTED 'injected fault'; CREATE SEQUENCE FAULT_SEEN; COMMIT;\n"
                  "SET TERM ^ ;\n"
                  "CREATE TRIGGER FAULT_AT " +
                      std::string(fault.trigger) + " AS BEGIN IF (GEN_ID(FAULT_SEEN, 1) = " +
                      std::to_string(nth) + ") THEN EXCEPTION INJECTED; END^\nSET TERM ; ^\n");
}

}  // namespace

TEST(Journal, EveryStatementOfTheRelayFailingInTurnLeavesEachRowOnceInTheMainDatabase) {
    int reprintedTickets = 0;
    for (const Fault& fault : kFaults) {
        for (int nth : {1, 2, 5, 8}) {
            SCOPED_TRACE(std::string(fault.name) + " #" + std::to_string(nth));
            Relay r;
            orderEight(r);
            ensureJournal(r.tabletDb, r.relay.status);
            injectFault(r, fault, nth);

            testing::internal::CaptureStderr();
            if (std::string(fault.database) == "main") {
                // A fault of the main database delays the copy, not the
                // kitchen: the cycle goes on and says what waits.
                EXPECT_NO_THROW(r.cycle());
                EXPECT_NE(r.relay.status.mainWaiting.find("injected fault"), std::string::npos)
                    << r.relay.status.mainWaiting;
            } else {
                // The cycle fails with it, or (a batch's writes failing
                // together) writes them again one by one and goes on.
                try {
                    r.cycle();
                } catch (const db::DatabaseError& e) {
                    EXPECT_NE(std::string(e.what()).find("injected fault"), std::string::npos) << e.what();
                    EXPECT_FALSE(e.isDataException());
                }
                EXPECT_GE(std::stoi(Relay::rows(r.tabletDb, "select gen_id(FAULT_SEEN, 0) from rdb$database")
                                        .at(0)),
                          nth)
                    << "the fault did not strike";
            }
            r.cycle();
            testing::internal::GetCapturedStderr();

            EXPECT_EQ(mainCodes(r), eachOnce(8));
            EXPECT_TRUE(r.tabletRows().empty());
            EXPECT_TRUE(readJournal(r.tabletDb).empty());
            const auto printed = printedCodes(r);
            EXPECT_EQ(printed.size(), 8u);
            for (const auto& [code, times] : printed) EXPECT_LE(times, 2) << code;
            reprintedTickets += static_cast<int>(r.printers.jobs.size()) - 4;
            EXPECT_EQ(r.relay.status.rowsSetAside, 0u);
        }
    }
    // A ticket goes out again only when its record did not: the journal
    // record failing before it was written.
    EXPECT_LE(reprintedTickets, 4);
    std::printf("tickets printed a second time over %zu faults: %d\n", std::size(kFaults) * 4,
                reprintedTickets);
}

// Rows whose ticket was being sent when the relay stopped (it may or may not
// have gone out) are sent again with the repeat marker as the first line,
// once; a ticket sent cleanly never carries it.
TEST(Journal, RowsBeingSentWhenTheRelayStoppedAreSentAgainMarkedOnce) {
    Relay r;
    r.openTable("12");
    r.openTable("15");
    r.waiter(3, "Ana");
    r.order({1, "000012", "1", "3", "C1", "first", "", 1, 1});
    r.order({2, "000012", "1", "3", "C2", "second", "", 1, 1});
    r.order({3, "000015", "1", "3", "C3", "third", "", 1, 1});
    ensureJournal(r.tabletDb, r.relay.status);
    r.onTablet(sql::journalBeingSent({1, 2}));

    testing::internal::CaptureStderr();
    r.cycle();
    r.cycle();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(r.printers.jobs.size(), 2u);
    const auto& again = r.printers.jobs[0].lines;
    EXPECT_EQ(again.at(0), "*** POSSIVEL REPETICAO ***");
    EXPECT_EQ(again.at(4), "COMANDA/MESA.:000012");
    auto itemLines = [](const std::vector<std::string>& lines, const std::string& name) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.rfind(name, 0) == 0; });
    };
    EXPECT_EQ(itemLines(again, "FIRST"), 1);
    EXPECT_EQ(itemLines(again, "SECOND"), 1);
    const auto& clean = r.printers.jobs[1].lines;
    EXPECT_EQ(clean.at(3), "COMANDA/MESA.:000015");
    EXPECT_EQ(std::count(clean.begin(), clean.end(), "*** POSSIVEL REPETICAO ***"), 0);
    EXPECT_EQ(mainCodes(r), eachOnce(3));
    EXPECT_TRUE(r.tabletRows().empty());
    EXPECT_TRUE(readJournal(r.tabletDb).empty());
}

TEST(Journal, PoisonRowsAreSetAsideOnceAndGoodOrdersFlowOn) {
    Relay r;
    orderEight(r);
    // Among them: a price and a quantity the main database cannot hold, a
    // waiter code that matches a waiter by text but is no whole number, and
    // NUL bytes in the code, the name and the complement.
    r.orderUnholdableRows();
    // (A restaurant whose waiter codes are texts.)
    r.onMain("alter table vendedor alter codigo type varchar(11)");
    r.onMain("insert into vendedor (codigo, Nome) values ('A1', 'Carla')");
    r.onTablet(
        "insert into mesa (id, mesa, imp, COZINHA, vend, Codigo, Nomep, Texto, Valor, Quant) values "
        "(22, '000012', '1', '9', 'A1', 'P22', 'Vend', '', 1, 1)");
    r.onTablet(
        "insert into mesa (id, mesa, imp, COZINHA, vend, Codigo, Nomep, Texto, Valor, Quant) values "
        "(23, '000012', '2', '9', '2', 'N' || ASCII_CHAR(0) || 'UL', 'Pao' || ASCII_CHAR(0) || "
        "'queijo', 'sem' || ASCII_CHAR(0) || 'sal', 2, 1)");

    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(r.cycle());
    const std::string err = testing::internal::GetCapturedStderr();

    // The good orders are relayed, each once; the NUL bytes went in as blanks.
    auto codes = mainCodes(r);
    EXPECT_EQ(codes["N UL"], 1);
    codes.erase("N UL");
    EXPECT_EQ(codes, eachOnce(8));
    EXPECT_EQ(Relay::rows(r.mainDb, "select nomep, texto from mesa where codigo = 'N UL'"),
              std::vector<std::string>{"Pao queijo|sem sal"});
    // The ticket printed the blank, never the NUL byte.
    for (const auto& job : r.printers.jobs)
        for (const auto& line : job.lines) EXPECT_EQ(line.find('\0'), std::string::npos);

    // The poison rows stay as the tablets wrote them, recorded with their error.
    EXPECT_EQ(r.tabletRows(),
              (std::vector<std::string>{"20|000012|1|1|P20", "21|000015|2|2|P21", "22|000012|1|A1|P22"}));
    EXPECT_EQ(r.relay.status.rowsSetAside, 3u);
    std::map<int32_t, std::string> journal;
    for (const auto& e : readJournal(r.tabletDb)) {
        EXPECT_EQ(e.state, 'X');
        journal[e.tabletId] = e.error;
    }
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[20], "o valor 1e+300 do campo valor n\xE3o cabe no banco principal");
    EXPECT_EQ(journal[21], "o valor 1e+300 do campo quant n\xE3o cabe no banco principal");
    EXPECT_NE(journal[22].find("VEND"), std::string::npos) << journal[22];
    // None of them reached a ticket: the kitchen cooks nothing the main
    // database would not bill.
    auto printed = printedCodes(r);
    for (const char* code : {"P20", "P21", "P22"}) EXPECT_EQ(printed.count(code), 0u) << code;
    EXPECT_NE(err.find("Linha 22 do tablet separada"), std::string::npos) << err;
    EXPECT_NE(err.find("Linha 20 do tablet separada: o valor 1e+300"), std::string::npos) << err;

    // Later cycles: nothing printed again, nothing copied, nothing deleted.
    const size_t jobs = r.printers.jobs.size();
    r.order({30, "000015", "1", "1", "C30", "Late", "", 1, 1});
    r.cycle();
    r.cycle();
    EXPECT_EQ(r.printers.jobs.size(), jobs + 1);
    EXPECT_EQ(mainCodes(r)["C30"], 1);
    EXPECT_EQ(r.tabletRows().size(), 3u);

    // The operator mends a row and tries it again: it is printed and goes
    // through once.
    r.onTablet("update mesa set Valor = 10 where id = 20");
    retrySetAsideRow(r.tabletDb, 20);
    r.cycle();
    EXPECT_EQ(mainCodes(r)["P20"], 1);
    EXPECT_EQ(r.relay.status.rowsSetAside, 2u);
}

// A refusal no check could foresee (here a trigger of the restaurant system
// that divides by zero): the row was printed before the main database
// refused it. It is set aside noting that, and once tried again it is
// copied without a second ticket.
TEST(Journal, ARowRefusedAfterItsTicketIsCopiedOnRetryWithoutPrintingAgain) {
    Relay r;
    r.openTable("12");
    r.waiter(1, "Ana");
    r.onMain("create trigger GUSTEL_TEST_REFUSE for mesa before insert as begin if (new.codigo = 'C25') then "
             "new.idmesa = 1 / 0; end");
    r.order({25, "000012", "1", "1", "C25", "Prato", "", 10, 1});
    r.order({26, "000012", "1", "1", "C26", "Outro", "", 10, 1});
    testing::internal::CaptureStderr();
    r.cycle();
    r.cycle();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(printedCodes(r), (std::map<std::string, int>{{"C25", 1}, {"C26", 1}}));
    EXPECT_EQ(mainCodes(r), (std::map<std::string, int>{{"C26", 1}}));
    const auto entries = readJournal(r.tabletDb);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].tabletId, 25);
    EXPECT_EQ(entries[0].state, 'Y');
    EXPECT_EQ(r.relay.status.rowsSetAside, 1u);

    r.onMain("drop trigger GUSTEL_TEST_REFUSE");
    retrySetAsideRow(r.tabletDb, 25);
    r.cycle();
    EXPECT_EQ(mainCodes(r), (std::map<std::string, int>{{"C25", 1}, {"C26", 1}}));
    EXPECT_EQ(printedCodes(r), (std::map<std::string, int>{{"C25", 1}, {"C26", 1}}));
    EXPECT_TRUE(readJournal(r.tabletDb).empty());
    EXPECT_TRUE(r.tabletRows().empty());
}

TEST(Journal, UnfinishedEntriesAreCompletedWhateverStepTheyReached) {
    // The states a crash can leave behind, written by hand: item inserted
    // but the row not marked; the record written but nothing inserted; a
    // record whose row is gone.
    Relay r;
    orderEight(r);
    ensureJournal(r.tabletDb, r.relay.status);
    r.onMain(
        "insert into mesa (id, idmesa, codigo, valor, quant, mesa, texto, nomep, vend) values "
        "(500, 500, 'C1', 1, 1, '000012', '', 'Item 1', 1)");
    r.onTablet(sql::journalRecord(1, 500));
    r.onTablet(sql::journalRecord(2, 501));
    r.onTablet(sql::journalRecord(99, 502));

    r.cycle();
    EXPECT_EQ(mainCodes(r), eachOnce(8));
    EXPECT_EQ(Relay::rows(r.mainDb, "select id from mesa where codigo in ('C1', 'C2') order by id"),
              (std::vector<std::string>{"500", "501"}));
    EXPECT_TRUE(r.tabletRows().empty());
    EXPECT_TRUE(readJournal(r.tabletDb).empty());
    // Rows 1 and 2 had their ticket: only the other six were printed.
    auto printed = printedCodes(r);
    EXPECT_EQ(printed.size(), 6u);
    EXPECT_EQ(printed.count("C1") + printed.count("C2"), 0u);
}

// A bill check whose destination fails holds only itself: the cycle ends
// cleanly (no longer pause), the kitchen keeps getting its tickets, and the
// request goes out once the destination works.
TEST(Journal, FailingBillCheckDestinationDoesNotHoldTheKitchenUp) {
    Relay r;
    r.openTable("12");
    r.waiter(1, "Ana");
    r.screen.selectors[1] = "Informar Porta";
    r.screen.addresses[0] = r.folder.file("missing/bill.txt");
    r.onTablet("insert into mesa (id, mesa, COZINHA, Quant) values (50, '000012', '7', 2)");
    for (int cycle = 1; cycle <= 3; ++cycle) {
        r.order({cycle, "000012", "1", "1", "C" + std::to_string(cycle), "Item", "", 1, 1});
        EXPECT_NO_THROW(r.cycle());
        EXPECT_EQ(r.relay.status.billsFailing.size(), 1u);
        EXPECT_EQ(r.printers.jobs.size(), static_cast<size_t>(cycle));
        EXPECT_EQ(Relay::rows(r.tabletDb, "select id from mesa where COZINHA = '7'"),
                  std::vector<std::string>{"50"});
    }
    EXPECT_EQ(mainCodes(r), eachOnce(3));
    std::filesystem::create_directory(r.folder.file("missing"));
    r.cycle();
    EXPECT_TRUE(files::exists(r.folder.file("missing/bill.txt")));
    EXPECT_TRUE(r.tabletRows().empty());
}
