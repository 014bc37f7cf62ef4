// Sending a finished ticket to printers, the preview window, nothing, or an
// address; the kitchen monitor table is covered by the integration tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Doubles.h"
#include "TestDatabases.h"
#include "platform/Text.h"
#include "relay/Sendings.h"

namespace gustel {
namespace {

using test::FakeScreen;
using test::FixedClock;
using test::RecordingPreview;
using test::RecordingPrinters;

// Reads the whole file in binary mode, so CR LF pairs and bytes above 0x7F come back exactly as
// written; the tests compare the result with kTicketBytes byte for byte.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes in binary mode, and std::ofstream truncates by default, so afterwards the file holds
// exactly these bytes.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The ticket every test sends. It holds an empty line and bytes above 0x7F, so the checks show
// that each output gets the lines unchanged and keeps the empty one.
const std::vector<std::string> kTicket = {"      Bar do Porto", "Mesa 000012  Gar\xE7om Jo\xE3o",
                                          "2 P\xC3O DE QUEIJO", "", "Total \x80 10,00"};
// The same five lines as an address receives them. Each line ends in CR LF, the empty one and the
// last included, so five lines give five CR LF pairs.
const std::string kTicketBytes =
    "      Bar do Porto\r\nMesa 000012  Gar\xE7om Jo\xE3o\r\n2 P\xC3O DE QUEIJO\r\n\r\nTotal \x80 10,00\r\n";

class Destinations : public ::testing::Test {
protected:
    // Three printers are installed and the default is position 2, "Caixa". That is why every
    // destination text that names no installed printer ends up on "Caixa" in the cases below.
    Destinations() {
        printers.installed = {"Cozinha", "Balc\xE3o", "Caixa"};
        printers.defaultPosition = 2;
        ticket.lines = kTicket;
        ticket.fontSize = 9;
    }

    // Sends the fixture's ticket as order "000012" with the empty rows. With second set, the
    // sending number is 2 instead of 1; the slot-5 cases use this to reach the second address box.
    void sendKitchen(const std::string& destination, int slot = 1, bool second = false) {
        const KitchenBatch batch{"000012", rows, 0};
        sendKitchenTicket(outputs, ticket, kitchenSending(screen, slot, second ? 2 : 1, destination), batch);
    }

    void sendBill() { sendBillCheck(outputs, ticket, screen.billDestination(), screen.billAddress(), memo1); }

    // A sending must leave the shared ticket buffer as it was. The fixture never sets the font
    // face, so "Lucida Console" is the buffer's own starting value.
    void expectTicketUnchanged() {
        EXPECT_EQ(ticket.lines, kTicket);
        EXPECT_EQ(ticket.fontFace, "Lucida Console");
        EXPECT_EQ(ticket.fontSize, 9);
    }

    // The single standard error line of a swallowed kitchen sending.
    void expectFailureReported(const std::string& destination, const std::string& stderrText,
                               const std::string& errorPart) {
        // Exactly one failure may be on the screen, so a test that sends more than once clears
        // screen.failures before each check.
        ASSERT_EQ(screen.failures.size(), 1u);
        EXPECT_EQ(screen.failures[0].first, destination);
        EXPECT_NE(screen.failures[0].second.find(errorPart), std::string::npos) << screen.failures[0].second;
        EXPECT_TRUE(screen.successes.empty());
        // The line must begin with the fixed clock's time stamp and a blank, then name the
        // destination and carry the error text.
        EXPECT_EQ(stderrText.rfind("2010-12-25 13:45:10 ", 0), 0u) << stderrText;
        EXPECT_NE(stderrText.find(destination), std::string::npos) << stderrText;
        EXPECT_NE(stderrText.find(errorPart), std::string::npos) << stderrText;
        // This guard is needed before the next check. On an empty text, size() - 1 wraps to npos
        // and find also returns npos, so the one-line check would pass.
        ASSERT_FALSE(stderrText.empty());
        EXPECT_EQ(stderrText.find('\n'), stderrText.size() - 1) << "one line: " << stderrText;
    }

    FakeScreen screen;
    RecordingPrinters printers;
    RecordingPreview preview;
    FixedClock clock;
    TicketBuffer ticket;
    std::vector<std::string> memo1;
    db::Connection mainDb{"127.0.0.1:/nonexistent/main.fdb", test::kUser, test::kPassword};
    OrderBatch rows;
    // Declared after the fakes it refers to, so those are constructed first. The tests change the
    // fakes' fields after construction and expect the sendings to act on the new values.
    Outputs outputs{printers, preview, mainDb, screen, clock, RegionalSettings::fixed()};
    test::TestFolder folder;
};

enum class Outcome { Preview, Nothing, Printer };

// One destination text and where it must send the ticket; the printer name is compared only for
// Outcome::Printer.
struct DestinationCase {
    std::string destination;
    Outcome outcome;
    std::string printer;  // for Outcome::Printer
};

// Destination texts whose handling is the same for kitchen tickets and bill
// checks.
const std::vector<DestinationCase> kDestinationCases = {
    {"Visualizar", Outcome::Preview, ""},
    {"  Visualizar \t", Outcome::Preview, ""},
    {"visualizar", Outcome::Printer, "Caixa"},
    {"Nao Imprimir", Outcome::Nothing, ""},
    {" Nao Imprimir  ", Outcome::Nothing, ""},
    {"NAO IMPRIMIR", Outcome::Printer, "Caixa"},
    {"Informar Porta ", Outcome::Printer, "Caixa"},
    {" Informar Porta", Outcome::Printer, "Caixa"},
    {"", Outcome::Printer, "Caixa"},
    {"Cozinha", Outcome::Printer, "Cozinha"},
    {"COZINHA", Outcome::Printer, "Cozinha"},
    {"BALC\xC3O", Outcome::Printer, "Balc\xE3o"},
    {"Cozinha ", Outcome::Printer, "Caixa"},
    {"Impressora da Copa", Outcome::Printer, "Caixa"},
};

// Both the preview and the printers are checked in every case, so a ticket that went to both fails
// whichever outcome is expected.
void expectOutcome(const DestinationCase& c, const RecordingPrinters& printers,
                   const RecordingPreview& preview) {
    SCOPED_TRACE("destination \"" + c.destination + "\"");
    switch (c.outcome) {
        case Outcome::Preview:
            ASSERT_EQ(preview.shown.size(), 1u);
            EXPECT_EQ(preview.shown[0].lines, kTicket);
            EXPECT_TRUE(printers.jobs.empty());
            break;
        case Outcome::Nothing:
            EXPECT_TRUE(preview.shown.empty());
            EXPECT_TRUE(printers.jobs.empty());
            break;
        case Outcome::Printer:
            EXPECT_TRUE(preview.shown.empty());
            ASSERT_EQ(printers.jobs.size(), 1u);
            EXPECT_EQ(printers.jobs[0].printer, c.printer);
            EXPECT_EQ(printers.jobs[0].lines, kTicket);
            EXPECT_EQ(printers.jobs[0].fontFace, "Lucida Console");
            EXPECT_EQ(printers.jobs[0].fontSize, 9);
            break;
    }
}

TEST_F(Destinations, KitchenTicketGoesWhereTheDestinationTextSays) {
    std::vector<DestinationCase> cases = kDestinationCases;
    // The kitchen screen shows the ticket from its record: the sending has
    // nothing to do but succeed. Only the exact keyword, blanks aside.
    cases.push_back({"Tela Cozinha", Outcome::Nothing, ""});
    cases.push_back({" Tela Cozinha ", Outcome::Nothing, ""});
    cases.push_back({"TELA COZINHA", Outcome::Printer, "Caixa"});
    // The fixture lives across the loop, so the recorders are cleared on each turn. Failures are
    // not cleared, because none may be recorded at all.
    for (const auto& c : cases) {
        printers.jobs.clear();
        preview.shown.clear();
        screen.successes.clear();
        sendKitchen(c.destination);
        expectOutcome(c, printers, preview);
        EXPECT_TRUE(screen.failures.empty()) << c.destination;
        // Every destination counts as a success, the preview and no output included. The success
        // is reported with the text exactly as given, blanks and case kept.
        EXPECT_EQ(screen.successes, std::vector<std::string>{c.destination});
        expectTicketUnchanged();
    }
}

TEST_F(Destinations, BillCheckGoesWhereComboBox1Says) {
    std::vector<DestinationCase> cases = kDestinationCases;
    // No kitchen monitor or screen for bill checks: the keywords are printer
    // names.
    cases.push_back({"Monitor Cozinha", Outcome::Printer, "Caixa"});
    cases.push_back({"Tela Cozinha", Outcome::Printer, "Caixa"});
    for (const auto& c : cases) {
        printers.jobs.clear();
        preview.shown.clear();
        // Selector 1 carries the bill destination. Selector 2 is set to an installed printer name
        // to show that it does not decide where the bill goes.
        screen.selectors[1] = c.destination;
        screen.selectors[2] = "Cozinha";  // the kitchen selectors play no part
        sendBill();
        expectOutcome(c, printers, preview);
        expectTicketUnchanged();
    }
    EXPECT_TRUE(screen.failures.empty());
}

TEST_F(Destinations, KitchenTicketWithoutDefaultPrinterIsDroppedAndReported) {
    // With no default printer, a text that names no installed printer has nowhere to go. The
    // ticket is dropped, reported once, and no exception leaves the sending.
    printers.defaultPosition = -1;
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(sendKitchen("Impressora da Copa"));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(printers.jobs.empty());
    expectFailureReported("Impressora da Copa", err, "No default printer");
    expectTicketUnchanged();

    // A named printer still prints, and a success is reported for it.
    sendKitchen("caixa");
    ASSERT_EQ(printers.jobs.size(), 1u);
    EXPECT_EQ(printers.jobs[0].printer, "Caixa");
    EXPECT_EQ(screen.successes, std::vector<std::string>{"caixa"});
}

TEST_F(Destinations, KitchenTicketSwallowsErrorsOfAnyKind) {
    // A preview window that fails with something that is not a std::exception.
    test::RecordingPreview throwing;
    // Throwing an int shows that the catch covers more than std::exception; the report then reads
    // "unknown error".
    throwing.onShow = [] { throw 42; };
    Outputs other{printers, throwing, mainDb, screen, clock, RegionalSettings::fixed()};
    const KitchenBatch batch{"000012", rows, 0};
    testing::internal::CaptureStderr();
    // Slot 2 and " Visualizar" with a leading blank: the text is still read as the preview
    // keyword. The failure is reported with the text as given.
    EXPECT_NO_THROW(sendKitchenTicket(other, ticket, kitchenSending(screen, 2, 1, " Visualizar"), batch));
    std::string err = testing::internal::GetCapturedStderr();
    expectFailureReported(" Visualizar", err, "unknown error");

    printers.failAll = true;
    // Cleared because expectFailureReported demands exactly one failure.
    screen.failures.clear();
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(sendKitchen("Cozinha"));
    err = testing::internal::GetCapturedStderr();
    expectFailureReported("Cozinha", err, "printer failure");
}

// Bill checks do not swallow errors. The same missing default printer that a kitchen ticket only
// reports throws std::runtime_error here. Nothing is written to standard error or the screen.
TEST_F(Destinations, BillCheckPrintingErrorsGoToTheCaller) {
    printers.defaultPosition = -1;
    screen.selectors[1] = "Impressora da Copa";
    testing::internal::CaptureStderr();
    EXPECT_THROW(sendBill(), std::runtime_error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(screen.failures.empty());

    printers.defaultPosition = 2;
    printers.failAll = true;
    screen.selectors[1] = "Caixa";
    EXPECT_THROW(sendBill(), std::runtime_error);
}

TEST_F(Destinations, BillCheckStartsWithTheCompactionCodeOfSetupLine8) {
    struct Case {
        std::vector<std::string> memo1;
        std::vector<std::string> prefix;
    };
    const std::vector<std::string> eightLines(8, "x");
    auto withLine8 = [&](const std::string& v) {
        auto m = eightLines;
        m.push_back(v);
        m.push_back("after");
        return m;
    };
    const std::vector<Case> cases = {
        {withLine8("1"), {"\x0F"}}, {withLine8("2"), {"\x0E"}}, {withLine8("3"), {"\x12"}},
        {withLine8(" 1"), {}},      {withLine8("1 "), {}},      {withLine8("4"), {}},
        {withLine8(""), {}},        {eightLines, {}},           {{"1", "1", "1"}, {}},
    };
    // Upper-case "COZINHA" still selects the installed "Cozinha", so every case reaches a printer
    // and the code line can be checked.
    screen.selectors[1] = "COZINHA";
    for (const auto& c : cases) {
        printers.jobs.clear();
        memo1 = c.memo1;
        sendBill();
        ASSERT_EQ(printers.jobs.size(), 1u);
        std::vector<std::string> expected = c.prefix;
        expected.insert(expected.end(), kTicket.begin(), kTicket.end());
        EXPECT_EQ(printers.jobs[0].lines, expected) << "line 8: " << text::lineAt(c.memo1, 8);
        EXPECT_EQ(printers.jobs[0].printer, "Cozinha");
        expectTicketUnchanged();
    }

    // Preview and no output never carry the code.
    memo1 = withLine8("1");
    printers.jobs.clear();
    screen.selectors[1] = "Visualizar";
    sendBill();
    ASSERT_EQ(preview.shown.size(), 1u);
    EXPECT_EQ(preview.shown[0].lines, kTicket);
    EXPECT_TRUE(printers.jobs.empty());
}

TEST_F(Destinations, AddressReceivesTheTicketBytesWithCrLf) {
    const std::string path = folder.file("lpt.txt");
    // The file starts out longer than the new ticket. Reading back exactly kTicketBytes shows it
    // was truncated, not overwritten in place.
    writeFile(path, std::string(5000, 'z') + "\r\nold ticket\r\n");  // an earlier, longer ticket
    screen.addresses[1] = path;
    sendKitchen("Informar Porta", 1);
    EXPECT_EQ(readFile(path), kTicketBytes);
    EXPECT_TRUE(screen.failures.empty());
    // The success text joins the keyword and the path with ": ", the same form the failure reports
    // use below.
    EXPECT_EQ(screen.successes, std::vector<std::string>{"Informar Porta: " + path});
    EXPECT_TRUE(printers.jobs.empty());
    expectTicketUnchanged();

    // An empty ticket empties the file.
    ticket.lines.clear();
    sendKitchen("Informar Porta", 1);
    EXPECT_EQ(readFile(path), "");
}

TEST_F(Destinations, KitchenSlotChoosesTheAddressBox) {
    struct Case {
        int slot;
        bool second;
        int box;
    };
    // Slots 1 to 4 use the address box of the same number. Slot 5 uses box 1 for its first sending
    // and box 2 for its second.
    const std::vector<Case> cases = {{1, false, 1}, {2, false, 2}, {3, false, 3},
                                     {4, false, 4}, {5, false, 1}, {5, true, 2}};
    for (const auto& c : cases) {
        for (int n = 0; n < 5; ++n) {
            // All five boxes get fresh paths and their files are removed, so exists() afterwards
            // shows only the box this sending wrote.
            screen.addresses[n] = folder.file("imp" + std::to_string(n) + ".txt");
            std::filesystem::remove(screen.addresses[n]);
        }
        sendKitchen("Informar Porta", c.slot, c.second);
        // Box n is named Edit 29+n in the message: box 0 is Edit29 and box 4 is Edit33.
        for (int n = 0; n < 5; ++n)
            EXPECT_EQ(std::filesystem::exists(screen.addresses[n]), n == c.box)
                << "slot " << c.slot << (c.second ? " second" : " first") << ", box Edit" << 29 + n;
        EXPECT_EQ(readFile(screen.addresses[c.box]), kTicketBytes);
    }
    EXPECT_TRUE(screen.failures.empty());
}

TEST_F(Destinations, SlotFiveTwiceToTheSameAddressLeavesOneTicket) {
    // Both slot-5 boxes name one file. The second sending replaces the first, so the file holds
    // one ticket, not two, and both sendings count as successes.
    screen.addresses[1] = screen.addresses[2] = folder.file("shared.txt");
    sendKitchen("Informar Porta", 5, false);
    sendKitchen("Informar Porta", 5, true);
    EXPECT_EQ(readFile(folder.file("shared.txt")), kTicketBytes);
    EXPECT_EQ(screen.successes.size(), 2u);
}

TEST_F(Destinations, UnusableAddressIsDroppedAndReportedForKitchenTickets) {
    struct Case {
        std::string address;
        std::string errorPart;
    };
    // Slot 2 reads box 2, so the messages name Imp 2. The last name is sized so that, with the
    // folder path and one separator, the address comes to 260 characters, one more than the limit.
    const std::vector<Case> cases = {
        {"", "O endere\xE7o de Imp 2 est\xE1 vazio"},
        {folder.file("missing/lpt.txt"), "No such file or directory"},
        {folder.path(), "Is a directory"},
        {folder.file(std::string(260 - folder.path().size() - 1, 'a')),
         "O endere\xE7o de Imp 2 tem mais de 259 caracteres"},
    };
    for (const auto& c : cases) {
        screen.failures.clear();
        screen.addresses[2] = c.address;
        testing::internal::CaptureStderr();
        EXPECT_NO_THROW(sendKitchen("Informar Porta", 2));
        std::string err = testing::internal::GetCapturedStderr();
        SCOPED_TRACE(c.address);
        expectFailureReported("Informar Porta: " + c.address, err, c.errorPart);
        // The empty address and the folder itself are skipped: the first has no file to look for,
        // and the folder exists anyway.
        if (!c.address.empty() && c.address != folder.path()) {
            EXPECT_FALSE(std::filesystem::exists(c.address));
        }
    }
    EXPECT_FALSE(std::filesystem::exists(folder.file("missing")));
    EXPECT_TRUE(printers.jobs.empty());
}

// Two kitchen printers on ports: the screen keeps each port's failure until
// that port works again, whatever the other port does.
TEST_F(Destinations, PortSendingsAreReportedPerAddressBox) {
    screen.addresses[1] = folder.file("imp1.txt");
    screen.addresses[2] = folder.file("missing/imp2.txt");
    testing::internal::CaptureStderr();
    // Slot 2 and slot 5's second sending fail on box 2; slot 1 and slot 5's first sending succeed
    // on box 1. Each box keeps its own record whatever order the sendings come in.
    sendKitchen("Informar Porta", 2);
    sendKitchen("Informar Porta", 1);
    sendKitchen("Informar Porta", 5, false);
    sendKitchen("Informar Porta", 5, true);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(screen.failures.size(), 2u);
    const std::string imp1 = "Informar Porta: " + folder.file("imp1.txt");
    const std::string imp2 = "Informar Porta: " + folder.file("missing/imp2.txt");
    EXPECT_EQ(screen.failures[0].first, imp2);
    EXPECT_EQ(screen.failures[1].first, imp2);
    EXPECT_EQ(screen.successes, (std::vector<std::string>{imp1, imp1}));
    EXPECT_NE(err.find(imp2), std::string::npos) << err;
}

TEST_F(Destinations, AddressOf259CharactersIsAccepted) {
    // Components stay within the file system's name limit.
    const std::string dir = folder.file(std::string(100, 'd'));
    std::filesystem::create_directory(dir);
    // The file name fills the rest: dir.size() + 1 + (259 - dir.size() - 1) = 259 characters.
    const std::string path = dir + "/" + std::string(259 - dir.size() - 1, 'f');
    ASSERT_EQ(path.size(), 259u);
    screen.addresses[4] = path;
    sendKitchen("Informar Porta", 4);
    EXPECT_TRUE(screen.failures.empty());
    EXPECT_EQ(readFile(path), kTicketBytes);
}

TEST_F(Destinations, BillCheckToInformarPortaGoesToTheAddressOfEdit29) {
    memo1 = std::vector<std::string>(8, "");
    memo1.push_back("1");  // no compaction code on an address
    screen.selectors[1] = "Informar Porta";
    // The bill uses box 0 (Edit29). Box 1 is set too and must stay unwritten.
    screen.addresses[0] = folder.file("imp0.txt");
    screen.addresses[1] = folder.file("imp1.txt");
    sendBill();
    EXPECT_EQ(readFile(folder.file("imp0.txt")), kTicketBytes);
    EXPECT_FALSE(std::filesystem::exists(folder.file("imp1.txt")));
    EXPECT_TRUE(printers.jobs.empty());
    expectTicketUnchanged();

    // An unusable address is an error of the caller's.
    screen.addresses[0] = "";
    EXPECT_THROW(sendBill(), std::runtime_error);
    screen.addresses[0] = folder.file("missing/imp0.txt");
    EXPECT_THROW(sendBill(), std::runtime_error);
}

}  // namespace
}  // namespace gustel
