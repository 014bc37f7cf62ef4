// Sendings of the relay to kitchen printers named by an address: a printer
// that does not answer costs its own sending only, and a kitchen ticket as the
// relay composes it prints its product names in double height when asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Doubles.h"
#include "FakeEscPosPrinter.h"
#include "TestDatabases.h"
#include "relay/KitchenTicket.h"
#include "relay/Sendings.h"

namespace gustel {
namespace {

using test::LoopbackPrinter;

const std::vector<std::string> kTicket = {"      Bar do Porto", "Mesa 000012  Gar\xE7om Jo\xE3o",
                                          "2 P\xC3O DE QUEIJO", "", "Total \x80 10,00"};
const std::string kInit = std::string("\x1B@", 2) + std::string("\x1Bt\x10", 3);
const std::string kCut = std::string("\x1DVB\x00", 4);
const std::string kEscPosTicket =
    kInit +
    "      Bar do Porto\r\nMesa 000012  Gar\xE7om Jo\xE3o\r\n2 P\xC3O DE QUEIJO\r\n\r\nTotal \x80 10,00\r\n" +
    kCut;

class PrinterSendings : public ::testing::Test {
protected:
    void sendKitchen(int slot, bool second) {
        const KitchenBatch batch{"000012", rows, 0};
        sendKitchenTicket(outputs, ticket, kitchenSending(screen, slot, second ? 2 : 1, "Informar Porta"),
                          batch);
    }

    test::FakeScreen screen;
    test::RecordingPrinters printers;
    test::RecordingPreview preview;
    test::FixedClock clock;
    TicketBuffer ticket;
    db::Connection mainDb{"127.0.0.1:/nonexistent/main.fdb", test::kUser, test::kPassword};
    OrderBatch rows;
    Outputs outputs{printers, preview, mainDb, screen, clock, RegionalSettings::fixed()};
};

// Printer slot 5: the first sending goes to a printer that takes the
// connection and never answers, the second to a working one.
TEST_F(PrinterSendings, SilentPrinterFailsItsOwnSendingAndTheRelayGoesOn) {
    LoopbackPrinter silent(LoopbackPrinter::Mode::Silent);
    LoopbackPrinter good(LoopbackPrinter::Mode::EscPos);
    ticket.lines = kTicket;
    screen.addresses[1] = silent.address("escpos");
    screen.addresses[2] = good.address("escpos");
    testing::internal::CaptureStderr();
    sendKitchen(5, false);
    sendKitchen(5, true);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(screen.failures.size(), 1u);
    EXPECT_EQ(screen.failures[0].first, "Informar Porta: " + silent.address("escpos"));
    EXPECT_EQ(screen.failures[0].second,
              "Impressora \"" + silent.address("escpos") + "\": sem resposta em 3 s (estado da impressora)");
    EXPECT_NE(err.find("sem resposta em 3 s"), std::string::npos) << err;
    EXPECT_EQ(screen.successes, std::vector<std::string>{"Informar Porta: " + good.address("escpos")});
    const auto got = good.connections(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data, kEscPosTicket);
}

// A kitchen ticket as the relay composes it: with double=1 its product-name
// lines, and no others, print in double height.
TEST_F(PrinterSendings, DoubleHeightMarksTheProductNamesOfAKitchenTicket) {
    test::TestFolder folder;
    std::vector<std::string> memo2;
    const RegionalSettings regional = RegionalSettings::fixed();
    startKitchenTicket(ticket, memo2, folder.file("ImpPalm.INI"),
                       {"000012", "Ana", "Bar", test::sampleTime()}, regional);
    addKitchenItem(ticket, {2, "153", "Suco de Laranja", "sem gelo"}, regional);
    addKitchenItem(ticket, {1, "88", "Past\xE9is de queijo", ""}, regional);
    finishKitchenTicket(ticket, "1");

    const std::string suco = "SUCO DE LARANJA" + std::string(20, ' ');
    const std::string pastel = "PAST\xE9IS DE QUEIJO" + std::string(18, ' ');
    std::string expected = kInit;
    for (const auto& line : ticket.lines) {
        if (line == suco || line == pastel)
            expected += std::string("\x1D!\x01", 3) + line + std::string("\x1D!\x00", 3) + "\r\n";
        else
            expected += line + "\r\n";
    }
    expected += kCut;
    ASSERT_NE(expected.find(std::string("\x1D!\x01", 3) + suco), std::string::npos);
    ASSERT_NE(expected.find(std::string("\x1D!\x01", 3) + pastel), std::string::npos);

    LoopbackPrinter printer(LoopbackPrinter::Mode::EscPos);
    screen.addresses[3] = printer.address("escpos", "?double=1");
    sendKitchen(3, false);
    EXPECT_TRUE(screen.failures.empty());
    const auto got = printer.connections(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data, expected);
}

}  // namespace
}  // namespace gustel
