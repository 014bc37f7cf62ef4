// Kitchen printers as addresses: tcp:// (raw print server) and escpos:
// (ESC/POS printer on the network or behind a device file). A fake ESC/POS
// printer listens on a free loopback port and answers the status questions
// as the test sets them; a pseudo-terminal stands for a serial printer and a
// named pipe for a device that takes nothing.
#include "output/EscPos.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "FakeEscPosPrinter.h"
#include "TestDatabases.h"
#include "output/NetworkPrinter.h"
#include "output/PortOutput.h"

namespace gustel {
namespace {

using test::closedPort;
using test::LoopbackPrinter;

// The same ticket and bytes as in the sending tests; kTicketBytes is what a plain file or a raw
// print server receives.
const std::vector<std::string> kTicket = {"      Bar do Porto", "Mesa 000012  Gar\xE7om Jo\xE3o",
                                          "2 P\xC3O DE QUEIJO", "", "Total \x80 10,00"};
const std::string kTicketBytes =
    "      Bar do Porto\r\nMesa 000012  Gar\xE7om Jo\xE3o\r\n2 P\xC3O DE QUEIJO\r\n\r\nTotal \x80 10,00\r\n";
// The reset command, then the code-page command carrying the default page. A codepage option
// replaces only that last byte, as the framing cases show.
const std::string kInit = std::string("\x1B@", 2) + std::string("\x1Bt\x10", 3);
// The cut command, which cut=0 leaves out. The explicit length keeps its trailing zero byte, which
// the const char* constructor would stop before.
const std::string kCut = std::string("\x1DVB\x00", 4);
// What an escpos: address sends for kTicket with default options: reset and code page, the lines
// with CR LF, then the cut.
const std::string kEscPosTicket = kInit + kTicketBytes + kCut;

// Every message for a rejected address begins with this text.
const std::string kInvalid = "Endere\xE7o inv\xE1lido";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs f and gives the text of the std::runtime_error it throws ("" when it
// throws none).
template <typename F>
std::string errorOf(F f) {
    // Only std::runtime_error is turned into text; any other exception leaves errorOf and fails
    // the test.
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}


// A pseudo-terminal standing for a serial kitchen printer: the program writes
// to its device file (the terminal's side), the test reads what arrives.
class PseudoTerminal {
public:
    PseudoTerminal() {
        // grantpt and unlockpt must succeed before the terminal side can be opened. ptsname then
        // gives that side's device path, which is the address the program writes to.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        device_ = ::ptsname(master_);
        // Held open so that what is written stays readable after the program
        // closes the device. Output processing stays as a terminal starts.
        slave_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        ::tcgetattr(slave_, &t);
        // ONLCR stays on, as in a fresh terminal. If the program wrote without switching output
        // processing off, each LF would arrive as CR LF. Every CR LF line end would then come back
        // as CR CR LF, and the comparison with kEscPosTicket would fail.
        t.c_oflag |= OPOST | ONLCR;
        ::tcsetattr(slave_, TCSANOW, &t);
    }
    ~PseudoTerminal() {
        ::close(slave_);
        ::close(master_);
    }
    const std::string& device() const { return device_; }
    // Everything that has arrived so far.
    std::string received() {
        // Reads until 200 ms pass without data or a read returns 0 or an error. What is read is
        // consumed, so each call returns only what arrived after the previous call.
        std::string out;
        char buf[4096];
        while (true) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) break;
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string device_;
};

// ---------------------------------------------------------------- addresses

TEST(PrinterAddresses, PrinterFormsAreRecognisedAndEverythingElseIsAPath) {
    using K = PrinterAddress::Kind;
    struct Case {
        std::string address;
        K kind;
        std::string host;
        uint16_t port;
        std::string device;
        EscPosOptions options;
    };
    // Options are compared field by field below. These are the expected sets, each built from
    // default-constructed options with a few fields changed.
    EscPosOptions defaults;
    EscPosOptions page2 = defaults;
    page2.codePage = 2;
    EscPosOptions all;
    all.codePage = 255;
    all.cut = false;
    all.doubleHeight = true;
    all.beep = true;
    all.buzzer = BuzzerForm::Pulse;
    EscPosOptions bel = defaults;
    bel.beep = true;
    bel.buzzer = BuzzerForm::Bel;
    EscPosOptions beep = defaults;
    beep.beep = true;
    const std::vector<Case> cases = {
        {"tcp://192.168.0.50:9100", K::RawTcp, "192.168.0.50", 9100, "", defaults},
        {"TCP://cozinha-1.local:1", K::RawTcp, "cozinha-1.local", 1, "", defaults},
        {"tcp://[::1]:65535", K::RawTcp, "::1", 65535, "", defaults},
        {"escpos://10.0.0.7:9100", K::EscPosTcp, "10.0.0.7", 9100, "", defaults},
        {"EscPos://impressora_copa:09100?codepage=2", K::EscPosTcp, "impressora_copa", 9100, "", page2},
        {"escpos://h:9100?cut=0&double=1&beep=1&buzzer=pulse&codepage=255", K::EscPosTcp, "h", 9100, "", all},
        {"escpos:/dev/usb/lp0", K::EscPosDevice, "", 0, "/dev/usb/lp0", defaults},
        {"escpos:/dev/ttyUSB0?beep=1&buzzer=bel", K::EscPosDevice, "", 0, "/dev/ttyUSB0", bel},
        {"escpos:/dev/usb/lp1?beep=1", K::EscPosDevice, "", 0, "/dev/usb/lp1", beep},
        {"escpos:/dev/usb/lp0?beep=0&cut=1&double=0", K::EscPosDevice, "", 0, "/dev/usb/lp0", defaults},
    };
    // The cases show that schemes match in any case, that brackets around an IPv6 host are removed
    // and that a leading zero in the port is accepted. Options set to their default values give
    // the defaults.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const auto a = parsePrinterAddress(c.address);
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->kind, c.kind);
        EXPECT_EQ(a->host, c.host);
        EXPECT_EQ(a->port, c.port);
        EXPECT_EQ(a->device, c.device);
        EXPECT_EQ(a->options.codePage, c.options.codePage);
        EXPECT_EQ(a->options.cut, c.options.cut);
        EXPECT_EQ(a->options.doubleHeight, c.options.doubleHeight);
        EXPECT_EQ(a->options.beep, c.options.beep);
        EXPECT_EQ(a->options.buzzer, c.options.buzzer);
    }

    // None of these is a printer address, so each yields no value and the caller treats it as a
    // path. They cover a leading blank, a near-miss scheme, a query on a plain name and escpos:
    // not at the start.
    for (const std::string path :
         {"LPT1", "/tmp/cozinha.txt", "\\\\servidor\\cozinha", "c:\\velmora\\imp.txt", " tcp://10.0.0.7:9100",
          "tcpx://h:1", "escpo://h:1", "cozinha?beep=1", "./escpos:/dev/usb/lp0"}) {
        EXPECT_FALSE(parsePrinterAddress(path).has_value()) << path;
    }
}

TEST(PrinterAddresses, BrokenPrinterAddressesAreRejectedWithTheReason) {
    struct Case {
        std::string address;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"tcp:10.0.0.7:9100", "tcp://HOST:PORTA"},
        {"tcp://", "falta o nome"},
        {"tcp://:9100", "falta o nome"},
        {"tcp://10.0.0.7", "falta a porta"},
        {"tcp://10.0.0.7:", "1 a 65535"},
        {"tcp://10.0.0.7:0", "1 a 65535"},
        {"tcp://10.0.0.7:65536", "1 a 65535"},
        {"tcp://10.0.0.7:+9100", "1 a 65535"},
        {"tcp://10.0.0.7:9100 ", "1 a 65535"},
        {"tcp://10.0.0.7:9100/", "1 a 65535"},
        {"tcp://10.0.0.7:123456", "1 a 65535"},
        {"tcp://fe80::1:9100", "1 a 65535"},
        {"tcp://[::1:9100", "\"]\""},
        {"tcp://[zz]:9100", "IPv6"},
        {"tcp://cozinha 1:9100", "caractere n\xE3o permitido"},
        {"tcp://user@h:9100", "caractere n\xE3o permitido"},
        {"tcp://h:9100?cut=0",
         "n\xE3o aceita op\xE7\xF5"
         "es"},
        {"escpos:", "falta o dispositivo"},
        {"escpos:?beep=1", "falta o dispositivo"},
        {"escpos://", "falta o nome"},
        {"escpos://h:9100?", "NOME=VALOR"},
        {"escpos://h:9100?beep", "NOME=VALOR"},
        {"escpos://h:9100?=1", "NOME=VALOR"},
        {"escpos://h:9100?beep=1&", "NOME=VALOR"},
        {"escpos://h:9100?beep=2", "beep deve ser 0 ou 1"},
        {"escpos://h:9100?cut=yes", "cut deve ser 0 ou 1"},
        {"escpos://h:9100?double=", "double deve ser 0 ou 1"},
        {"escpos://h:9100?codepage=256", "codepage deve ser"},
        {"escpos://h:9100?codepage=-1", "codepage deve ser"},
        {"escpos://h:9100?Beep=1", "op\xE7\xE3o desconhecida: Beep"},
        {"escpos://h:9100?font=b", "op\xE7\xE3o desconhecida: font"},
        {"escpos://h:9100?cut=0&cut=1", "op\xE7\xE3o repetida: cut"},
        {"escpos://h:9100?beep=1&buzzer=horn", "escb, bel ou pulse"},
        {"escpos:/dev/usb/lp0?buzzer=bel", "buzzer s\xF3 vale com beep=1"},
    };
    for (const auto& c : cases) {
        // errorOf returns "" when parsing throws nothing, so an address that is wrongly accepted
        // fails the prefix check.
        const std::string e = errorOf([&] { parsePrinterAddress(c.address); });
        // rfind from position 0 matches only at the start. The message must begin with kInvalid,
        // the quoted address and ": " before the reason.
        EXPECT_EQ(e.rfind(kInvalid + ": \"" + c.address + "\": ", 0), 0u) << c.address << " -> " << e;
        EXPECT_NE(e.find(c.reason), std::string::npos) << c.address << " -> " << e;
    }
}

// ------------------------------------------------------------------ framing

TEST(EscPosFraming, TicketIsFramedAsTheOptionsSay) {
    // The literal is split so the hex escape ends before "car": c and a are hex digits and would
    // otherwise be read into it.
    const std::vector<std::string> lines = {"Mesa 12", "2 P\xC3O DE QUEIJO",
                                            "sem a\xE7\xFA"
                                            "car",
                                            ""};
    // Index 1, the second line, is the only item line, and it matters only with double=1.
    const std::vector<size_t> items = {1};
    struct Case {
        std::string options;  // as written in an address
        std::string expected;
    };
    // Every line ends in CR LF, the empty last one included. The literal is split after the escape
    // for the same hex-digit reason.
    const std::string body = std::string("Mesa 12\r\n2 P\xC3O DE QUEIJO\r\nsem a\xE7\xFA") + "car\r\n\r\n";
    // With double=1 the item line is wrapped in two commands: the first before its text, the
    // second after it and ahead of its CR LF. The explicit lengths keep the second command's zero
    // byte.
    const std::string tallBody = std::string("Mesa 12\r\n\x1D!\x01", 12) + "2 P\xC3O DE QUEIJO" +
                                 std::string("\x1D!\x00", 3) + "\r\nsem a\xE7\xFA" + "car\r\n\r\n";
    // codepage replaces the last byte of the init sequence, and cut=0 drops the trailing cut. beep
    // appends after the cut in the form buzzer picks; with pulse and cut=0 the pulse follows the
    // body directly. The beep literal is split so B is not read as a hex digit.
    const std::vector<Case> cases = {
        {"", kInit + body + kCut},
        {"?codepage=0", std::string("\x1B@\x1Bt\x00", 5) + body + kCut},
        {"?codepage=255", std::string("\x1B@\x1Bt\xFF", 5) + body + kCut},
        {"?cut=0", kInit + body},
        {"?double=1", kInit + tallBody + kCut},
        {"?double=1&cut=0", kInit + tallBody},
        {"?beep=1", kInit + body + kCut +
                        std::string("\x1B"
                                    "B\x03\x03",
                                    4)},
        {"?beep=1&buzzer=bel", kInit + body + kCut + "\x07"},
        {"?beep=1&buzzer=pulse&cut=0", kInit + body + std::string("\x1Bp\x00\x32\xFA", 5)},
    };
    for (const auto& c : cases) {
        // Each option set goes through parsePrinterAddress, so these cases check the parser's
        // options and the framing together.
        const auto a = parsePrinterAddress("escpos:/dev/usb/lp0" + c.options);
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(escPosTicketBytes(lines, items, a->options), c.expected) << c.options;
    }
    // Item lines only count with double=1, and a ticket without item lines
    // has no double-height line.
    EXPECT_EQ(escPosTicketBytes(lines, {}, parsePrinterAddress("escpos:/d?double=1")->options),
              kInit + body + kCut);
}

TEST(EscPosFraming, ControlBytesInsideLinesCannotActAsCommands) {
    // A complement typed on a tablet may hold any byte: a GS V inside it would
    // cut the paper in the middle of the ticket, an ESC @ reset the printer.
    const std::vector<std::string> lines = {std::string("sem\x1DV\x00gelo", 10), "\x1B@\x10\x04\x01\x7F\x80"};
    // Bytes below 0x20 become blanks one for one, so line lengths hold: "sem\x1DV\x00gelo" gives
    // "sem V gelo". 0x7F and 0x80 pass unchanged.
    EXPECT_EQ(escPosTicketBytes(lines, {}, EscPosOptions{}),
              kInit + "sem V gelo\r\n @   \x7F\x80\r\n" + kCut);
    // The plain forms send them as they are.
    EXPECT_EQ(plainTicketBytes(lines), std::string("sem\x1DV\x00gelo\r\n\x1B@\x10\x04\x01\x7F\x80\r\n", 21));
}

TEST(EscPosFraming, StatusAnswersGiveTheConditionOfThePrinter) {
    using C = PrinterStatus::Condition;
    struct Case {
        uint8_t printer, cause, paper;
        C condition;
        bool nearEnd;
    };
    // 0x12 sets only the fixed bits 1 and 4, so 0x12 in all three bytes reads as Ready. The table
    // has cover open winning over paper out and paper out reported even when the printer byte
    // reads ready. Paper near its end is reported with Ready as well as with PaperOut.
    const std::vector<Case> cases = {
        {0x12, 0x12, 0x12, C::Ready, false},
        {0x16, 0x12, 0x12, C::Ready, false},
        {0x12, 0x12, 0x1E, C::Ready, true},
        {0x12, 0x12, 0x16, C::Ready, true},
        {0x1A, 0x12, 0x12, C::Offline, false},
        {0x1A, 0x52, 0x12, C::Offline, false},
        {0x1A, 0x16, 0x12, C::CoverOpen, false},
        {0x1A, 0x36, 0x72, C::CoverOpen, false},
        {0x1A, 0x32, 0x72, C::PaperOut, false},
        {0x12, 0x12, 0x72, C::PaperOut, false},
        {0x1A, 0x32, 0x12, C::PaperOut, false},
        {0x1A, 0x32, 0x7E, C::PaperOut, true},
        // Printers that leave the fixed bits (1 and 4 set, 0 and 7 clear)
        // otherwise are read by the bits of meaning.
        {0x00, 0x00, 0x00, C::Ready, false},
        {0x81, 0x01, 0x0C, C::Ready, true},
        {0x08, 0x00, 0x00, C::Offline, false},
        {0x08, 0x04, 0x00, C::CoverOpen, false},
        {0x08, 0x00, 0x60, C::PaperOut, false},
    };
    for (const auto& c : cases) {
        const PrinterStatus s = decodePrinterStatus(c.printer, c.cause, c.paper);
        EXPECT_EQ(s.condition, c.condition) << int(c.printer) << " " << int(c.cause) << " " << int(c.paper);
        EXPECT_EQ(s.paperNearEnd, c.nearEnd) << int(c.printer) << " " << int(c.cause) << " " << int(c.paper);
    }
    // The texts a failed sending's error ends with.
    EXPECT_EQ(conditionText(C::PaperOut), "sem papel");
    EXPECT_EQ(conditionText(C::CoverOpen), "tampa aberta");
    EXPECT_EQ(conditionText(C::Offline), "offline");
}

// ------------------------------------------------------- network printers

TEST(NetworkPrinters, EscPosPrinterReceivesTheFramedTicketBetweenStatusQuestions) {
    LoopbackPrinter printer(LoopbackPrinter::Mode::EscPos);
    testing::internal::CaptureStderr();
    // The items {2} have no effect: double is off by default, so the bytes are the plain framed
    // ticket.
    writeLinesToAddress(printer.address("escpos"), kTicket, "Imp 1", {2});
    // A ready printer with paper writes nothing to standard error.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const auto got = printer.connections(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data, kEscPosTicket);
    // Status and paper; the cause of being offline only when offline.
    EXPECT_EQ(got[0].questionsBefore, (std::vector<int>{1, 4}));
    EXPECT_EQ(got[0].questionsAfter, (std::vector<int>{1, 4}));
}

TEST(NetworkPrinters, PrinterThatCannotPrintFailsTheSendingWithItsCondition) {
    using S = LoopbackPrinter::Status;
    // A default-constructed Status is the ready answer, which the "ready" case of a later test
    // also uses.
    const S ready{};
    struct Case {
        std::string name;
        S before;
        S after;
        std::string error;  // "" when the ticket prints
        bool ticketSent;    // the ticket's bytes went out
        bool nearEndLogged;
    };
    const std::vector<Case> cases = {
        {"paper out", {0x1A, 0x32, 0x72}, ready, "sem papel", false, false},
        {"cover open", {0x1A, 0x16, 0x12}, ready, "tampa aberta", false, false},
        {"offline after an error", {0x1A, 0x52, 0x12}, ready, "offline", false, false},
        {"paper ran out while printing", ready, {0x1A, 0x32, 0x72}, "sem papel", true, false},
        {"cover opened while printing", ready, {0x1A, 0x16, 0x12}, "tampa aberta", true, false},
        {"status without the fixed bits", {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, "", true, false},
        {"paper out without the fixed bits", {0x08, 0x00, 0x60}, ready, "sem papel", false, false},
        {"paper near its end", {0x12, 0x12, 0x1E}, ready, "", true, true},
        {"paper near its end after printing", ready, {0x12, 0x12, 0x1E}, "", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackPrinter printer(LoopbackPrinter::Mode::EscPos);
        printer.setStatus(c.before, c.after);
        const std::string address = printer.address("escpos");
        testing::internal::CaptureStderr();
        // "(none)" stays when the sending throws, and the note is checked only when no error is
        // expected.
        std::string note = "(none)";
        const std::string e = errorOf([&] { note = writeLinesToAddress(address, kTicket, "Imp 2"); });
        const std::string err = testing::internal::GetCapturedStderr();
        // The sending's note for the operator: only a near end, only when it printed.
        if (c.error.empty()) {
            EXPECT_EQ(note, c.nearEndLogged ? "papel perto do fim" : "");
        }
        if (c.error.empty())
            EXPECT_EQ(e, "");
        else
            EXPECT_EQ(e, "Impressora \"" + address + "\": " + c.error);
        const auto got = printer.connections(1);
        ASSERT_EQ(got.size(), 1u);
        // A bad status before sending means no ticket byte goes out. A bad status found after
        // sending still leaves the whole ticket sent.
        EXPECT_EQ(got[0].data, c.ticketSent ? kEscPosTicket : "");
        if (c.nearEndLogged) {
            // "YYYY-MM-DD hh:mm:ss " and the text, one line.
            const std::string text = "Impressora \"" + address + "\": papel perto do fim\n";
            // Standard error here carries a real time stamp, so only its 20-character shape is
            // checked: dashes at 4 and 7, colons at 13 and 16, blanks at 10 and 19.
            ASSERT_EQ(err.size(), 20 + text.size()) << err;
            EXPECT_EQ(err.substr(20), text);
            for (size_t i : {4u, 7u}) EXPECT_EQ(err[i], '-') << err;
            for (size_t i : {13u, 16u}) EXPECT_EQ(err[i], ':') << err;
            EXPECT_EQ(err[10], ' ');
            EXPECT_EQ(err[19], ' ');
        } else {
            EXPECT_EQ(err, "");
        }
    }
}

TEST(NetworkPrinters, TicketRefusedForLackOfPaperPrintsOnceThePrinterIsBack) {
    LoopbackPrinter printer(LoopbackPrinter::Mode::EscPos);
    const LoopbackPrinter::Status paperOut{0x1A, 0x32, 0x72};
    // Paper out both before and after, so the first sending stops at the first status answers.
    printer.setStatus(paperOut, paperOut);
    const std::string address = printer.address("escpos");
    EXPECT_EQ(errorOf([&] { writeLinesToAddress(address, kTicket, "Imp 1"); }),
              "Impressora \"" + address + "\": sem papel");
    printer.setStatus({}, {});
    EXPECT_EQ(errorOf([&] { writeLinesToAddress(address, kTicket, "Imp 1"); }), "");
    const auto got = printer.connections(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].data, "");
    // Being offline brings the third question, the offline cause. Nothing was printed, so nothing
    // is asked after.
    EXPECT_EQ(got[0].questionsBefore, (std::vector<int>{1, 4, 2}));
    EXPECT_TRUE(got[0].questionsAfter.empty());
    EXPECT_EQ(got[1].data, kEscPosTicket);
}

// Printers that answer the printer status and the paper sensor but not the
// offline cause: a ready one prints; an offline one fails as offline, or
// without paper when its sensor says so, once the unanswered question times
// out.
TEST(NetworkPrinters, PrinterLeavingTheOfflineCauseUnansweredStillWorks) {
    using S = LoopbackPrinter::Status;
    struct Case {
        std::string name;
        S status;
        std::string error;
        std::vector<int> questions;
    };
    const std::vector<Case> cases = {
        {"ready", {}, "", {1, 4}},
        {"offline", {0x1A, 0x00, 0x12}, "offline", {1, 4, 2}},
        {"paper out", {0x1A, 0x00, 0x72}, "sem papel", {1, 4, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackPrinter printer(LoopbackPrinter::Mode::EscPos);
        // The fake leaves question 2 unanswered, but questions still lists it as asked. The
        // offline and paper-out cases wait out its time-out before the sending fails.
        printer.answerOnly({1, 4});
        printer.setStatus(c.status, c.status);
        const std::string address = printer.address("escpos");
        const std::string e = errorOf([&] { writeLinesToAddress(address, kTicket, "Imp 1"); });
        EXPECT_EQ(e, c.error.empty() ? "" : "Impressora \"" + address + "\": " + c.error);
        const auto got = printer.connections(1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].data, c.error.empty() ? kEscPosTicket : "");
        EXPECT_EQ(got[0].questionsBefore, c.questions);
    }
}

TEST(NetworkPrinters, RawPrintServerGetsTheBytesAFileAddressGets) {
    // Silent mode answers no status question. The raw form asks none, so the server still takes
    // the bytes.
    LoopbackPrinter server(LoopbackPrinter::Mode::Silent);
    test::TestFolder folder;
    // A ticket, one longer than the socket buffers hold, and an empty one.
    std::vector<std::string> longTicket;
    // 20000 lines go beyond what the socket buffers hold, so the sending must keep writing while
    // the server reads.
    for (int i = 0; i < 20000; ++i) longTicket.push_back(std::to_string(i) + " P\xC3O DE QUEIJO \x80");
    const std::vector<std::vector<std::string>> tickets = {kTicket, longTicket, {}};
    for (size_t i = 0; i < tickets.size(); ++i) {
        writeLinesToAddress(folder.file("cozinha.txt"), tickets[i], "Imp 1");
        // The third ticket uses an upper-case scheme. The items {1, 2} have no effect on the raw
        // form, whose bytes must equal those of the file address.
        writeLinesToAddress(server.address(i == 2 ? "TCP" : "tcp"), tickets[i], "Imp 1", {1, 2});
        const auto got = server.connections(i + 1);
        ASSERT_EQ(got.size(), i + 1);
        EXPECT_EQ(got[i].data, readFile(folder.file("cozinha.txt"))) << "ticket " << i;
    }
    // The first connection got kTicketBytes with no reset, code page or cut.
    EXPECT_EQ(server.connections(1)[0].data, kTicketBytes);
}

TEST(NetworkPrinters, UnreachablePrinterFailsTheSending) {
    // Nothing listens on this port, so both forms fail at connecting, with the system's error text
    // after the fixed part.
    const uint16_t port = closedPort();
    for (const std::string scheme : {"tcp", "escpos"}) {
        const std::string address = scheme + "://127.0.0.1:" + std::to_string(port);
        EXPECT_EQ(errorOf([&] { writeLinesToAddress(address, kTicket, "Imp 1"); }),
                  "Impressora \"" + address + "\": n\xE3o conectou: Connection refused");
    }
}

TEST(NetworkPrinters, PrinterIsFoundByName) {
    // localhost may give ::1 before 127.0.0.1; the printer listens on the
    // latter only, so every address of the name is tried.
    LoopbackPrinter printer(LoopbackPrinter::Mode::EscPos);
    writeLinesToAddress("escpos://localhost:" + std::to_string(printer.port()), kTicket, "Imp 1");
    const auto got = printer.connections(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data, kEscPosTicket);
}

TEST(NetworkPrinters, AddressRulesComeBeforeThePrinter) {
    LoopbackPrinter printer(LoopbackPrinter::Mode::EscPos);
    const std::string base = printer.address("escpos") + "?cut=0&codepage=";
    // Padded with zeros to 260 characters, one over the limit. Since no connection is made, the
    // length rule is checked before the printer is reached.
    const std::string tooLong = base + std::string(260 - base.size(), '0');
    ASSERT_EQ(tooLong.size(), 260u);
    EXPECT_EQ(errorOf([&] { writeLinesToAddress(tooLong, kTicket, "Imp 3"); }),
              "O endere\xE7o de Imp 3 tem mais de 259 caracteres");
    EXPECT_EQ(errorOf([&] {
                  // An unknown option, "corte", is rejected with the kInvalid prefix, also before
                  // connecting.
                  writeLinesToAddress(printer.address("escpos") + "?corte=0", kTicket, "Imp 3");
              }).rfind(kInvalid, 0),
              0u);
    // Neither reached the printer.
    EXPECT_TRUE(printer.connections(0).empty());
}

// A printer that takes the connection and never answers: the sending fails
// once the time-out has passed.
TEST(NetworkPrinters, SilentPrinterFailsWithinTheTimeOut) {
    LoopbackPrinter silent(LoopbackPrinter::Mode::Silent);

    const auto start = std::chrono::steady_clock::now();
    const std::string e = errorOf([&] { writeLinesToAddress(silent.address("escpos"), kTicket, "Imp 1"); });
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(e,
              "Impressora \"" + silent.address("escpos") + "\": sem resposta em 3 s (estado da impressora)");
    // The elapsed time must be at least the time-out less 50 ms of slack and under twice the
    // time-out. The sending neither gives up early nor waits for a second round.
    EXPECT_GE(elapsed, kPrinterTimeout - std::chrono::milliseconds(50));
    EXPECT_LT(elapsed, 2 * kPrinterTimeout);
    // It was asked, and got no ticket.
    const auto got = silent.connections(1);
    ASSERT_EQ(got.size(), 1u);
    // Only the bytes of the first status question arrived. The sending waits for that answer
    // before asking the next question or sending the ticket.
    EXPECT_EQ(got[0].data, std::string("\x10\x04\x01", 3));
}

// ------------------------------------------------------- device printers

TEST(DevicePrinters, SerialPrinterReceivesTheFramedTicketUnchanged) {
    PseudoTerminal serial;
    writeLinesToAddress("escpos:" + serial.device(), kTicket, "Imp 1");
    // A terminal would turn each LF into CR LF; the printer must get CR LF.
    EXPECT_EQ(serial.received(), kEscPosTicket);

    // cut=0 drops the cut, and bel adds its single byte after the ticket. received() returns only
    // this second sending's bytes.
    writeLinesToAddress("escpos:" + serial.device() + "?cut=0&beep=1&buzzer=bel", {"x"}, "Imp 1");
    EXPECT_EQ(serial.received(), kInit + "x\r\n\x07");
}

TEST(DevicePrinters, MissingDeviceFailsAndIsNotCreated) {
    test::TestFolder folder;
    const std::string device = folder.file("lp9");
    const std::string address = "escpos:" + device;
    // The device is opened without being created, so a missing path fails with the system's error
    // text and leaves no file behind.
    EXPECT_EQ(errorOf([&] { writeLinesToAddress(address, kTicket, "Imp 1"); }),
              "Impressora \"" + address + "\": n\xE3o abre: No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(device));
}

// A device whose buffer is full and stays full: a named pipe that nobody
// reads, filled to the brim before the sending.
class StuckDevice {
public:
    explicit StuckDevice(const std::string& path) : path_(path) {
        if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
        // The reader is opened first, without blocking, because a non-blocking write-only open of
        // a named pipe fails while no reader has it open.
        reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int filler = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        const std::string block(4096, 'f');
        // Writes until the pipe is full and a non-blocking write fails. The reader is never read,
        // so the pipe stays full.
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        ::close(filler);
    }
    ~StuckDevice() { closeReader(); }
    // The printer goes away: writing to the device now raises SIGPIPE.
    void closeReader() {
        // With no reader left, a write to the pipe fails with EPIPE and raises SIGPIPE.
        if (reader_ >= 0) ::close(reader_);
        reader_ = -1;
    }

private:
    std::string path_;
    int reader_ = -1;
};

TEST(DevicePrinters, DeviceThatTakesNothingFailsWithinTheTimeOut) {
    test::TestFolder folder;
    StuckDevice device(folder.file("lp0"));
    const std::string address = "escpos:" + folder.file("lp0");
    const auto start = std::chrono::steady_clock::now();
    const std::string e = errorOf([&] { writeLinesToAddress(address, kTicket, "Imp 1"); });
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The pipe takes no byte of the ticket, and after the time-out the sending fails with this
    // text.
    EXPECT_EQ(e, "Impressora \"" + address + "\": a impressora n\xE3o recebeu o cupom em 3 s");
    EXPECT_GE(elapsed, kPrinterTimeout - std::chrono::milliseconds(50));
    EXPECT_LT(elapsed, 2 * kPrinterTimeout);
}

TEST(DevicePrinters, DeviceGoneWhileWritingFailsTheSendingNotTheProgram) {
    test::TestFolder folder;
    StuckDevice device(folder.file("lp0"));
    const std::string address = "escpos:" + folder.file("lp0");
    std::thread unplug([&] {
        // 300 ms is well inside the 3 s time-out, so the write is still waiting when the reader
        // goes away.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        device.closeReader();
    });
    const std::string e = errorOf([&] { writeLinesToAddress(address, kTicket, "Imp 1"); });
    unplug.join();
    // The broken pipe reaches the sending as an error carrying the system's text, and the test
    // process keeps running.
    EXPECT_EQ(e, "Impressora \"" + address + "\": falha ao enviar: Broken pipe");
    // No SIGPIPE is left pending for later.
    sigset_t pending;
    // sigpending lists the signals that are blocked and waiting; SIGPIPE must not be among them.
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

}  // namespace
}  // namespace gustel
