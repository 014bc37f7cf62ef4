// Kitchen tickets sent to "Monitor Cozinha": rows of the main database's
// cozinha2 table, one per item of the batch, on the real server.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Doubles.h"
#include "Query.h"
#include "TestDatabases.h"
#include "relay/Sendings.h"

namespace gustel {
namespace {

// Quant is written into the insert as raw SQL text, so "1.5" lands as a number.
struct Item {
    int id;
    std::string nomep;
    std::string quant;  // as written in the insert
    std::string texto;
};

// A cozinha2 row read back; the two flags record separately whether compl and OK are null, since
// the string alone cannot tell.
struct MonitorRow {
    int32_t id, idmesa, caixa;
    std::string hora, mesa, garcom, produto, complement;
    double quant;
    bool complementNull, okNull;
};

// Longer than the produto column takes: the first test expects only its first 28 characters, "Bife
// a Parmegiana d'Angola c".
const std::string kLongName = "Bife a Parmegiana d'Angola com Arroz e Feijao";  // 45 characters

class KitchenMonitor : public ::testing::Test {
protected:
    // The initializers follow the members' declaration order (folder, texts, then connections),
    // which lets each one use the ones before it.
    KitchenMonitor()
        : mainText(test::createDatabase("main", folder.file("main.fdb"))),
          tabletText(test::createDatabase("tablet", folder.file("tablet.fdb"))),
          mainDb(mainText, test::kUser, test::kPassword),
          tabletDb(tabletText, test::kUser, test::kPassword) {
        mainDb.connect();
        tabletDb.connect();
        // Set so tests can check that a monitor sending leaves the ticket text as it was.
        ticket.lines = {"ticket text that the monitor does not use"};
    }

    // Strings are quoted with db::q; quant is spliced in unquoted. The defaults match the table
    // and imp that openBatch reads.
    void insertTabletRow(const Item& it, const std::string& mesa = "000012", const std::string& imp = "1") {
        db::Query ins(tabletDb);
        ins.setSql({"insert into mesa (id,mesa,imp,COZINHA,vend,Codigo,Nomep,Texto,Valor,Quant) values (" +
                    std::to_string(it.id) + "," + db::q(mesa) + "," + db::q(imp) + ",'9','3','77'," +
                    db::q(it.nomep) + "," + db::q(it.texto) + ",10," + it.quant + ")"});
        ins.execSql();
    }

    // The batch's rows in the order they were written.
    void openBatch() {
        // Rows of another table or another imp are left out, as rows 4 and 5 of the first test
        // show; the sort by id fixes the order the tests compare against.
        batch = sql::readOrderBatch(tabletDb, "000012", 1, "3");
        std::sort(batch.begin(), batch.end(),
                  [](const OrderRow& a, const OrderRow& b) { return a.id < b.id; });
    }

    // lastItemId comes back as each row's idmesa (41 by default, 0 in the slot-five test); second
    // picks sending 2 instead of 1.
    void send(const std::string& destination, int slot = 1, bool second = false, int32_t lastItemId = 41) {
        const KitchenBatch sending{"000012", batch, lastItemId};
        sendKitchenTicket(outputs, ticket, kitchenSending(screen, slot, second ? 2 : 1, destination),
                          sending);
    }

    std::vector<MonitorRow> monitorRows() {
        db::Query sel(mainDb);
        sel.setSql({"select * from cozinha2 order by id"});
        sel.open();
        std::vector<MonitorRow> out;
        for (; !sel.eof(); sel.next())
            out.push_back(
                {sel.field("ID").asInteger(), sel.field("idmesa").asInteger(), sel.field("caixa").asInteger(),
                 sel.field("hora").asString(), sel.field("mesa").asString(), sel.field("garcom").asString(),
                 sel.field("produto").asString(), sel.field("compl").asString(), sel.field("quant").asFloat(),
                 sel.field("compl").isNull(), sel.field("OK").isNull()});
        return out;
    }

    test::TestFolder folder;
    std::string mainText, tabletText;
    db::Connection mainDb, tabletDb;
    OrderBatch batch;
    TicketBuffer ticket;
    test::FakeScreen screen;
    test::RecordingPrinters printers;
    test::RecordingPreview preview;
    test::FixedClock clock;
    // Declared last, so every member it refers to is already built.
    Outputs outputs{printers, preview, mainDb, screen, clock, RegionalSettings::fixed()};
};

TEST_F(KitchenMonitor, OneRowPerItemInBatchOrder) {
    insertTabletRow({1, "Suco de Laranja", "2", "sem gelo"});
    insertTabletRow({2, kLongName, "1.5",
                     "P\xE3o de queijo com OVO e c\xF4"
                     "co extra"});
    insertTabletRow({3, "\xC1gua", "1", ""});
    insertTabletRow({4, "Other table", "1", ""}, "000013");
    insertTabletRow({5, "Other slot", "1", ""}, "000012", "2");
    openBatch();

    // The destination keeps its leading space and tab and is reported to the screen exactly as
    // given.
    send(" Monitor Cozinha\t");

    EXPECT_TRUE(screen.failures.empty());
    EXPECT_EQ(screen.successes, std::vector<std::string>{" Monitor Cozinha\t"});
    EXPECT_TRUE(printers.jobs.empty());
    EXPECT_TRUE(preview.shown.empty());
    const auto rows = monitorRows();
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<std::string> produto = {"Suco de Laranja", "Bife a Parmegiana d'Angola c", "\xC1gua"};
    // The complement loses its accents, shows the capital O's of OVO as zeros and is cut to 28
    // characters, while produto keeps its accent.
    const std::vector<std::string> complement = {"sem gelo", "Pao de queijo com 0V0 e coco", ""};
    const std::vector<double> quant = {2, 1.5, 1};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].id, static_cast<int32_t>(i + 1));
        EXPECT_EQ(rows[i].idmesa, 41);
        // The fixed clock's time written day first.
        EXPECT_EQ(rows[i].hora, "25/12/2010 13:45:10");
        EXPECT_EQ(rows[i].mesa, "000012");
        EXPECT_EQ(rows[i].garcom, "3");
        EXPECT_EQ(rows[i].caixa, 0);
        EXPECT_EQ(rows[i].produto, produto[i]);
        EXPECT_EQ(rows[i].quant, quant[i]);
        EXPECT_EQ(rows[i].complement, complement[i]);
        // An empty complement is stored as an empty string, not null; OK is always left null.
        EXPECT_FALSE(rows[i].complementNull);
        EXPECT_TRUE(rows[i].okNull);
    }
    // The batch's values, read once in batch order, are what the transfer gets.
    ASSERT_EQ(batch.size(), 3u);
    EXPECT_EQ(batch[0].id, 1);
    EXPECT_EQ(ticket.lines, std::vector<std::string>{"ticket text that the monitor does not use"});
}

TEST_F(KitchenMonitor, SlotFiveSentTwiceGivesTwoRowsPerItem) {
    insertTabletRow({1, "Suco de Laranja", "2", "sem gelo"});
    insertTabletRow({2, "Pastel", "3", "** Sem complemento **"});
    openBatch();

    send("Monitor Cozinha", 5, false, 0);
    send("Monitor Cozinha", 5, true, 0);

    const auto rows = monitorRows();
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<std::string> produto = {"Suco de Laranja", "Pastel", "Suco de Laranja", "Pastel"};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].produto, produto[i]) << i;
        EXPECT_EQ(rows[i].idmesa, 0) << i;
    }
    // "** Sem complemento **" is written unchanged.
    EXPECT_EQ(rows[3].complement, "** Sem complemento **");
    EXPECT_EQ(rows[3].quant, 3);
    EXPECT_EQ(screen.successes.size(), 2u);
}

TEST_F(KitchenMonitor, TimeIsCutToTwentyCharacters) {
    // The time becomes "25/12/2010 01:45:10 PM", 22 characters; cut to 20 it keeps the space
    // before PM.
    outputs.regional.longTimeFormat = "%I:%M:%S %p";  // 01:45:10 PM
    insertTabletRow({1, "Suco de Laranja", "2", "sem gelo"});
    openBatch();
    send("Monitor Cozinha");
    const auto rows = monitorRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].hora, "25/12/2010 01:45:10 ");
}

TEST_F(KitchenMonitor, DatabaseErrorsAreDroppedAndReported) {
    insertTabletRow({1, "Suco de Laranja", "2", "sem gelo"});
    insertTabletRow({2, "Pastel", "3", ""});
    openBatch();
    // With cozinha2 dropped, every insert of the sending fails.
    test::runIsql(mainText, "DROP TABLE cozinha2;");

    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(send("Monitor Cozinha"));
    const std::string err = testing::internal::GetCapturedStderr();

    // One failure for the whole sending of two items, naming the missing table.
    ASSERT_EQ(screen.failures.size(), 1u);
    EXPECT_EQ(screen.failures[0].first, "Monitor Cozinha");
    EXPECT_NE(screen.failures[0].second.find("COZINHA2"), std::string::npos) << screen.failures[0].second;
    EXPECT_TRUE(screen.successes.empty());
    // The error line starts with the clock's time in year-month-day form.
    EXPECT_EQ(err.rfind("2010-12-25 13:45:10 ", 0), 0u) << err;
    EXPECT_NE(err.find("Monitor Cozinha"), std::string::npos) << err;
    ASSERT_FALSE(err.empty());
    // A single line: its only newline is the last character.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0].id, 1);
}

TEST_F(KitchenMonitor, ValueTooLongForItsColumnIsDroppedAndReported) {
    insertTabletRow({1, "Suco de Laranja", "2", "sem gelo"});
    openBatch();
    // Twenty characters for a 15-character column: nothing is written, not even part of the batch.
    const KitchenBatch sending{"Mesa de numero longo", batch, 41};  // mesa holds 15 characters
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(
        sendKitchenTicket(outputs, ticket, kitchenSending(screen, 1, 1, "Monitor Cozinha"), sending));
    // The report is captured only to keep the test's output quiet.
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(screen.failures.size(), 1u);
    EXPECT_TRUE(monitorRows().empty());
}

}  // namespace
}  // namespace gustel
