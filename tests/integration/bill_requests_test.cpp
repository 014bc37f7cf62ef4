// Bill requests answered against the real server: composing the bill check
// from the main database, marking the table, sending, removing the request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Doubles.h"
#include "Query.h"
#include "TestDatabases.h"
#include "data/Firebird.h"
#include "relay/BillCheck.h"

using namespace gustel;
using gustel::test::kPassword;
using gustel::test::kUser;

namespace {

using Lines = std::vector<std::string>;

// Runs the query and returns the first row's column as text, or "(no row)" when the result is
// empty; status() relies on this so a table without a header row reads as "(no row)" rather than
// throwing.
std::string one(db::Connection& c, const std::string& sql, const std::string& column) {
    db::Query qy(c);
    qy.setSql({sql});
    qy.open();
    return qy.eof() ? "(no row)" : qy.field(column).asString();
}

// Binary and truncating, so the "\r\n" endings of kSetup reach the file unchanged and a second
// write replaces the earlier contents.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Whole-line match only: a line that merely contains the text does not count.
bool contains(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Each test gets fresh main and tablet databases in its own folder; parts wires both connections,
// the screen and the recording outputs into the relay, and relay keeps the setup copy and the
// status lists the tests inspect.
class BillRequests : public ::testing::Test {
protected:
    // Members are built in declaration order, so folder exists before the database paths are made
    // and the connections exist before parts takes them; VELMORA_BARES is pointed at the same
    // folder the tests write setup.INI and fonte.INI into.
    BillRequests()
        : mainText(test::createDatabase("main", folder.file("main.fdb"))),
          tabletText(test::createDatabase("tablet", folder.file("tablet.fdb"))),
          mainDb(mainText, kUser, kPassword),
          tabletDb(tabletText, kUser, kPassword),
          parts{mainDb, tabletDb, screen,
                Outputs{printers, preview, mainDb, screen, clock, RegionalSettings::fixed()}, "Bar do Ze"} {
        ::setenv("VELMORA_BARES", folder.path().c_str(), 1);
        // Two installed printers with "Cozinha" as default; selector 1 picks "Caixa", so bill
        // checks go there unless a test changes the selector or the default.
        printers.installed = {"Cozinha", "Caixa"};
        printers.defaultPosition = 0;
        screen.selectors[1] = "Caixa";
        // Both connections are opened here so each test starts attached.
        mainDb.connect();
        tabletDb.connect();
    }

    // Writes a CabMesa header with STATUS 0 and opening time 19:30:00; extra supplies the Delivery
    // and Valor values, and vendedor 3 matches the waiter row the tests insert as Joao.
    void header(const std::string& mesa, const std::string& vendedor = "3",
                const std::string& extra = "0, 0") {
        exec(mainDb, "insert into CabMesa (mesa, vendedor, Hora, Delivery, Valor, STATUS) values (" +
                         db::q(mesa) + ", " + vendedor + ", '19:30:00', " + extra + ", 0)");
    }
    // Item ids come from lastItemId, so the first row gets id 1; valor and quant are spliced in as
    // unquoted SQL literals, while mesa, codigo and nomep go through db::q.
    void itemRow(const std::string& mesa, const std::string& codigo, const std::string& nomep,
                 const std::string& valor, const std::string& quant) {
        ++lastItemId;
        std::string id = std::to_string(lastItemId);
        exec(mainDb, "insert into mesa (id, idmesa, codigo, valor, quant, mesa, nomep, vend) values (" + id +
                         ", " + id + ", " + db::q(codigo) + ", " + valor + ", " + quant + ", " + db::q(mesa) +
                         ", " + db::q(nomep) + ", 3)");
    }
    // COZINHA '7' marks a tablet row as a bill request and Quant carries the number of persons:
    // request(57, "12", "2") prints "Desp p/Pessoas [2]".
    void request(int id, const std::string& mesa, const std::string& quant) {
        exec(tabletDb, "insert into mesa (id, mesa, COZINHA, Quant) values (" + std::to_string(id) + ", " +
                           db::q(mesa) + ", '7', " + quant + ")");
    }
    std::string status(const std::string& mesa) {
        return one(mainDb, "select STATUS from CabMesa where mesa = " + db::q(mesa), "STATUS");
    }
    // Counts tablet rows matching where; the default counts pending bill requests.
    std::string tabletRows(const std::string& where = "COZINHA = '7'") {
        return one(tabletDb, "select count(*) as n from mesa where " + where, "n");
    }

    test::TestFolder folder;
    std::string mainText, tabletText;
    db::Connection mainDb, tabletDb;
    test::FakeScreen screen;
    test::RecordingPrinters printers;
    test::RecordingPreview preview;  // its onShow looks at the databases while it is open
    test::FixedClock clock;
    RelayState relay;
    RelayParts parts;

    // Builds a bill check directly, without sending it, marking the table or removing a request;
    // it passes relay.memo1 so a test can watch the kept setup copy.
    TicketBuffer compose(const std::string& table, const std::string& persons) {
        return composeBillCheck(mainDb, relay.memo1,
                                BillContext{"Bar do Ze", clock.now(), RegionalSettings::fixed()}, table,
                                persons);
    }
    int lastItemId = 0;
};

// The first line is the service charge label and the second its rate: 10 on 15,00 gives 1,50.
const std::string kSetup =
    "Taxa de Servico\r\n10\r\n0\r\n\r\n\r\n\r\n\r\n\r\n1\r\n\r\nObrigado\r\nVolte sempre\r\n";

// Two item rows of table 12 (2 + 1 at 5,00) become one line of 3x5,00=15,00; table 13's row of 9
// stays off both checks.
TEST_F(BillRequests, TwoRequestsForOneTableGiveTwoBillChecks) {
    writeFile(folder.file("setup.INI"), kSetup);
    // Font size 9 comes from this file; without it the check prints at 7.
    writeFile(folder.file("fonte.INI"), "9\r\n");
    exec(mainDb, "insert into vendedor (codigo, Nome) values (3, 'Joao')");
    header("12");
    itemRow("12", "7", "Cerveja", "5", "2");
    itemRow("12", "7", "Cerveja", "5", "1");
    itemRow("13", "7", "Cerveja", "5", "9");  // another table
    request(57, "12", "2");
    request(58, "12", "4");
    // An order row is no bill request (another table's: an order row of
    // the table itself would hold its bill).
    exec(tabletDb,
         "insert into mesa (id, mesa, imp, COZINHA, vend, Quant) values (59, '000013', '1', '9', '3', 1)");

    // One call answers every pending request, each on its own check.
    handleBillRequests(parts, relay);

    ASSERT_EQ(printers.jobs.size(), 2u);
    for (const auto& job : printers.jobs) {
        EXPECT_EQ(job.printer, "Caixa");
        EXPECT_EQ(job.fontFace, "Lucida Console");
        EXPECT_EQ(job.fontSize, 9);
        ASSERT_GT(job.lines.size(), 20u);
        EXPECT_EQ(job.lines[0], "\x0F");  // compaction code from line 8 of setup.INI
        EXPECT_EQ(job.lines[7], "Com/Mesa: 12");
        EXPECT_EQ(job.lines[8], "Garcon....:Joao");
        EXPECT_EQ(job.lines[9], "Abertura  :19:30:00");
        // The closing time is the fixed clock's, so the line is the same on every run.
        EXPECT_EQ(job.lines[10], "Fechamento:25/12/2010   13:45:10");
        EXPECT_EQ(job.lines[14], "Cerveja" + std::string(17, ' ') + "3x5,00=15,00");
        EXPECT_EQ(job.lines[15], std::string(37, '='));
        EXPECT_TRUE(contains(job.lines, "Taxa de Servico" + std::string(17, ' ') + "1,50"));
        EXPECT_TRUE(contains(job.lines, "Total" + std::string(26, ' ') + "16,50"));
        EXPECT_TRUE(contains(job.lines, "Obrigado"));
        EXPECT_TRUE(contains(job.lines, "Volte sempre"));
    }
    // Total 16,50 split by Quant: 16,50 / 2 = 8,25 and 16,50 / 4 = 4,125, shown as 4,13.
    EXPECT_TRUE(contains(printers.jobs[0].lines, "Desp p/Pessoas [2]" + std::string(14, ' ') + "8,25"));
    EXPECT_TRUE(contains(printers.jobs[1].lines, "Desp p/Pessoas [4]" + std::string(14, ' ') + "4,13"));
    // The table is marked once and both requests are removed, while order row 59 is left in place.
    EXPECT_EQ(status("12"), "1");
    EXPECT_EQ(tabletRows(), "0");
    EXPECT_EQ(tabletRows("id = 59"), "1");

    // Nothing left to answer.
    handleBillRequests(parts, relay);
    EXPECT_EQ(printers.jobs.size(), 2u);
}

// Only "1'2" ends marked while "12" stays 0, showing the quote reached the queries doubled rather
// than cutting the text short.
TEST_F(BillRequests, QuoteInTheTableTextIsDoubledEverywhere) {
    exec(mainDb, "insert into vendedor (codigo, Nome) values (3, 'Joao')");
    header("1'2");
    header("12");
    itemRow("1'2", "8", "Suco", "4", "1");
    request(60, "1'2", "1");
    // "Visualizar" sends the check to the preview instead of a printer; with no setup.INI there is
    // no compaction line, so "Com/Mesa" sits at index 6.
    screen.selectors[1] = "Visualizar";

    handleBillRequests(parts, relay);

    ASSERT_EQ(preview.shown.size(), 1u);
    const Lines& lines = preview.shown[0].lines;
    EXPECT_EQ(lines[6], "Com/Mesa: 1'2");
    EXPECT_EQ(lines[7], "Garcon....:Joao");
    EXPECT_EQ(lines[8], "Abertura  :19:30:00");
    EXPECT_EQ(lines[13], "Suco" + std::string(21, ' ') + "1x4,00=4,00");
    EXPECT_EQ(status("1'2"), "1");
    EXPECT_EQ(status("12"), "0");
    EXPECT_EQ(tabletRows(), "0");
}

// "000012" and "12" are different tables: the request's text is used unchanged, so only Suco is
// billed and only 000012 is marked.
TEST_F(BillRequests, TableTextUsedAsWritten) {
    header("000012");
    header("12");
    itemRow("000012", "8", "Suco", "4", "1");
    itemRow("12", "7", "Cerveja", "5", "1");
    request(61, "000012", "1");

    handleBillRequests(parts, relay);

    ASSERT_EQ(printers.jobs.size(), 1u);
    const Lines& lines = printers.jobs[0].lines;  // setup.INI missing: no compaction code line
    EXPECT_EQ(lines[6], "Com/Mesa: 000012");
    EXPECT_EQ(lines[8], "Abertura  :19:30:00");
    EXPECT_EQ(lines[13], "Suco" + std::string(21, ' ') + "1x4,00=4,00");
    EXPECT_EQ(lines[14], std::string(37, '='));
    EXPECT_EQ(status("000012"), "1");
    EXPECT_EQ(status("12"), "0");
    EXPECT_EQ(tabletRows(), "0");
}

// Without a header the waiter and opening time are blank and no STATUS row appears; with no Quant
// the bill is split for 1 person, giving the whole 2 x 5,00 = 10,00.
TEST_F(BillRequests, NoHeaderRowAndNoPersons) {
    itemRow("40", "7", "Cerveja", "5", "2");
    exec(tabletDb, "insert into mesa (id, mesa, COZINHA) values (62, '40', '7')");

    handleBillRequests(parts, relay);

    ASSERT_EQ(printers.jobs.size(), 1u);
    const Lines& lines = printers.jobs[0].lines;
    EXPECT_EQ(lines[7], "Garcon....:");
    EXPECT_EQ(lines[8], "Abertura  :");
    EXPECT_EQ(printers.jobs[0].fontSize, 7);
    EXPECT_TRUE(contains(lines, "Desp p/Pessoas [1]" + std::string(13, ' ') + "10,00"));
    EXPECT_EQ(status("40"), "(no row)");
    EXPECT_EQ(tabletRows(), "0");
}

// The selector text carries blanks around it and still matches, and "Nao Imprimir" marks and
// removes the request with no output at all.
TEST_F(BillRequests, NaoImprimirMarksAndRemovesWithoutOutput) {
    header("12");
    request(63, "12", "2");
    screen.selectors[1] = " Nao Imprimir ";

    handleBillRequests(parts, relay);

    EXPECT_TRUE(printers.jobs.empty());
    EXPECT_TRUE(preview.shown.empty());
    EXPECT_EQ(status("12"), "1");
    EXPECT_EQ(tabletRows(), "0");
}

// A failing destination holds its bill checks, not the relay: the request
// stays for the next cycle, the failure is reported, and once the
// destination works the bill goes out once.
TEST_F(BillRequests, SendingErrorLeavesTheTableMarkedAndTheRequest) {
    // The selected printer is not installed and there is no default, so sending fails.
    header("12");
    request(64, "12", "2");
    screen.selectors[1] = "Impressora do Bar";  // not installed
    printers.defaultPosition = -1;              // and no default printer

    // Both calls are captured together so the log can be checked for a single report across two
    // failing cycles.
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(handleBillRequests(parts, relay));
    EXPECT_NO_THROW(handleBillRequests(parts, relay));
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(printers.jobs.empty());
    // The table is marked even though nothing went out, while request 64 stays for a later cycle.
    EXPECT_EQ(status("12"), "1");
    EXPECT_EQ(tabletRows("id = 64"), "1");
    ASSERT_EQ(relay.status.billsFailing.size(), 1u);
    EXPECT_EQ(relay.status.billsFailing[0].rfind("Conta da mesa 12: ", 0), 0u)
        << relay.status.billsFailing[0];
    // The screen hears of the failure on each of the two calls, naming the selected printer.
    ASSERT_EQ(screen.failures.size(), 2u);
    EXPECT_EQ(screen.failures[0].first, "Impressora do Bar");
    // Logged once while it lasts.
    EXPECT_EQ(err.find("Falha no envio da conta"), err.rfind("Falha no envio da conta")) << err;

    // With "Caixa" now the default, the same request is sent once, removed, and the failing list
    // cleared.
    printers.defaultPosition = 1;
    handleBillRequests(parts, relay);
    EXPECT_EQ(printers.jobs.size(), 1u);
    EXPECT_EQ(tabletRows("id = 64"), "0");
    EXPECT_TRUE(relay.status.billsFailing.empty());
}

// A failure of the main database holds the bill, not the relay: nothing is
// printed or marked, the request waits (with why) for the next cycle.
TEST_F(BillRequests, QueryErrorHoldsTheBillAndLeavesEverythingAsItWas) {
    header("12");
    request(65, "12", "2");
    // Without the vendedor table the composing query fails on the main database.
    exec(mainDb, "drop table vendedor");

    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(handleBillRequests(parts, relay));
    // The logged text is discarded; only the state left behind is checked.
    testing::internal::GetCapturedStderr();

    EXPECT_TRUE(printers.jobs.empty());
    // STATUS stays 0 and request 65 remains, and billsHeld records the table with a reason
    // beginning "aguardando o banco principal: ".
    EXPECT_EQ(status("12"), "0");
    EXPECT_EQ(tabletRows("id = 65"), "1");
    ASSERT_EQ(relay.status.billsHeld.size(), 1u);
    EXPECT_EQ(relay.status.billsHeld[0].mesa, "12");
    EXPECT_EQ(relay.status.billsHeld[0].reason.rfind("aguardando o banco principal: ", 0), 0u)
        << relay.status.billsHeld[0].reason;
}

TEST_F(BillRequests, PreviewShownBeforeTheRequestIsRemoved) {
    header("12");
    request(66, "12", "2");
    screen.selectors[1] = "  Visualizar  ";
    std::string statusWhileOpen, requestsWhileOpen;
    // Runs while the preview is open: it records that the table is already marked while the
    // request is still present, so removal comes only after the preview.
    preview.onShow = [&] {
        statusWhileOpen = status("12");
        requestsWhileOpen = tabletRows();
    };

    handleBillRequests(parts, relay);

    ASSERT_EQ(preview.shown.size(), 1u);
    EXPECT_EQ(preview.shown[0].lines[6], "Com/Mesa: 12");
    EXPECT_EQ(statusWhileOpen, "1");
    EXPECT_EQ(requestsWhileOpen, "1");
    EXPECT_EQ(tabletRows(), "0");
}

// The first compose reads the file and keeps a copy in relay.memo1; once the file is gone, the
// copy still gives the closing lines and compaction code but no service charge or cover is added.
TEST_F(BillRequests, SetupCopySurvivesAMissingFile) {
    header("12");
    itemRow("12", "7", "Cerveja", "5", "2");
    writeFile(folder.file("setup.INI"), "Taxa de Servico\n10\n3\n\n\n\n\n\n2\n\nObrigado\nVolte sempre\n");

    Lines withFile = compose("12", "2").lines;
    // 10 on 2 x 5,00 = 10,00 gives 1,00.
    EXPECT_TRUE(contains(withFile, "Taxa de Servico" + std::string(17, ' ') + "1,00"));
    EXPECT_TRUE(contains(withFile, std::string(32, ' ') + "6,00"));  // cover, label line 22 missing
    EXPECT_TRUE(contains(withFile, "Obrigado"));

    std::remove(folder.file("setup.INI").c_str());
    const Lines without = compose("12", "2").lines;
    // Index 8 of the copy holds the "2" from the deleted file, the line that chose its compaction
    // code.
    ASSERT_GE(relay.memo1.size(), 12u);
    EXPECT_EQ(relay.memo1[8], "2");
    EXPECT_FALSE(contains(without, "Taxa de Servico" + std::string(17, ' ') + "1,00"));
    EXPECT_FALSE(contains(without, std::string(32, ' ') + "6,00"));
    EXPECT_TRUE(contains(without, "Obrigado"));
    EXPECT_TRUE(contains(without, "Volte sempre"));
    // Only the bare items remain in the total: 2 x 5,00 = 10,00.
    EXPECT_TRUE(contains(without, "Total" + std::string(26, ' ') + "10,00"));

    // Sending still finds the compaction code of the copy.
    handleBillRequests(parts, relay);  // no request: nothing happens
    EXPECT_TRUE(printers.jobs.empty());
    request(67, "12", "2");
    handleBillRequests(parts, relay);
    ASSERT_EQ(printers.jobs.size(), 1u);
    // The compaction line comes from the kept copy, so it follows the deleted file's "2" and not
    // kSetup's "1".
    EXPECT_EQ(printers.jobs[0].lines[0], "\x0E");
}

}  // namespace
