// Printing through the real print system: a raw CUPS queue (set up by
// scripts/setup-cups.sh) whose device is socket://127.0.0.1:PORT. The test
// listens on that port itself, so what the queue receives is exactly the
// document that Qt made (a PDF); pdftotext reads the ticket's text back.
// The queue and the port belong to one run: scripts/test.sh passes them in
// GUSTEL_TEST_QUEUE and GUSTEL_TEST_PORT (and removes the queue afterwards);
// run on its own, the test makes a queue of its own on a free port and
// removes it at the end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TestDatabases.h"
#include "output/QtPrinters.h"
#include "windows/UnitVisao.h"
#include "platform/QtCodec.h"
#include "platform/Text.h"

namespace {

using gustel::TFormVisao;

// Upper bound, in milliseconds, for a job to pass through the print system and reach the listener;
// documentsWith waits at most this long before returning what it has.
constexpr int kWaitMs = 30000;

// This run's queue and port (see the top of the file).
std::string queueName;
// Zero until SetUpTestSuite fills it in; Listener::listen binds this port in each test's SetUp,
// which runs after SetUpTestSuite.
quint16 queuePort = 0;
// True only when this run made the queue itself, so TearDownTestSuite removes a queue it created
// and leaves alone one passed in by the environment.
bool ownQueue = false;

// Runs cmd through the shell and returns everything it wrote to standard output; when the pipe
// cannot be opened the result is empty, which pdfText passes on as no text and pdfPages turns into
// -1.
std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

// A set, non-empty GUSTEL_SOURCE_DIR in the environment wins; otherwise the path compiled in under
// the same name is used to find scripts/setup-cups.sh.
std::string sourceDir() {
    const char* v = std::getenv("GUSTEL_SOURCE_DIR");
    return v && *v ? v : GUSTEL_SOURCE_DIR;
}

// Index of this run's queue in the list QtPrinters gives, or -1 when it is not listed; print and
// problem take this index, not the queue's name.
int queuePosition(gustel::QtPrinters& printers) {
    auto names = printers.names();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == queueName) return static_cast<int>(i);
    return -1;
}

// Blanks folded and trimmed: pdftotext lays glyphs out by position.
std::string foldBlanks(const std::string& s) {
    std::string out;
    // A blank is kept only when the last kept character is not one, so "a   b" becomes "a b"; only
    // spaces fold, other whitespace is kept as it is.
    for (char c : gustel::text::trim(s))
        if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
    return out;
}

// Converts a ticket line from the program's single-byte text to UTF-8 through its own codec, so
// expected lines can be compared with pdftotext's output, which is asked for in UTF-8.
std::string utf8(const std::string& cp1252) { return gustel::toQString(cp1252).toUtf8().toStdString(); }

// The empty argument sets the queue up and "--remove" takes it down; the script's output goes to
// standard error so it stays apart from the test results.
std::string setupCups(const std::string& argument) {
    return "GUSTEL_TEST_QUEUE='" + queueName + "' GUSTEL_TEST_PORT=" + std::to_string(queuePort) + " bash '" +
           sourceDir() + "/scripts/setup-cups.sh' " + argument + " >&2";
}

// A port nobody listens on now, as the system hands one out.
quint16 freePort() {
    QTcpServer probe;
    // Port 0 lets the system pick; the probe closes when it goes out of scope, leaving the port
    // free for the queue's device and the listener. Returns 0 when the probe cannot listen.
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

// The documents that reach 127.0.0.1:PORT, one per connection, as their text.
class Listener {
public:
    bool listen() {
        // Each connection's bytes collect in data_ under its socket; on disconnect the rest is
        // read and the whole document moves to received_, so a job counts only once the print
        // system has closed its connection.
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] { data_[s] += s->readAll(); });
                QObject::connect(s, &QTcpSocket::disconnected, [this, s] {
                    data_[s] += s->readAll();
                    received_.push_back(data_[s]);
                    data_.erase(s);
                    // deleteLater rather than delete, because the socket is still emitting
                    // disconnected while this handler runs.
                    s->deleteLater();
                });
            }
        });
        // Listens only on the loopback address, on the port the queue's socket device points at;
        // false when the port is taken, and SetUp then skips the test.
        return server_.listen(QHostAddress::LocalHost, queuePort);
    }
    QString error() const { return server_.errorString(); }

    // Waits until a document holding the token has arrived and returns the
    // text of every such document, in arrival order (empty after the wait).
    std::vector<std::string> documentsWith(const std::string& token, size_t count) {
        std::vector<std::string> found;
        (void)QTest::qWaitFor(
            [&] {
                // checked_ outlives each call, so every received document is converted and
                // searched once for the life of this Listener; documents without the token are
                // passed over for good.
                while (checked_ < received_.size()) {
                    const QByteArray& doc = received_[checked_++];
                    std::string text = pdfText(doc);
                    if (text.find(token) != std::string::npos) {
                        found.push_back(text);
                        // raw_ grows across calls while found starts empty each call, so raw()[0]
                        // is the PDF behind the first text returned by the first call.
                        raw_.push_back(doc);
                    }
                }
                // qWaitFor keeps processing events, which is what lets the connection and
                // readyRead handlers run; the wait ends as soon as count matching documents are
                // in, otherwise after kWaitMs with whatever was found.
                return found.size() >= count;
            },
            kWaitMs);
        return found;
    }
    const std::vector<QByteArray>& raw() const { return raw_; }

    static std::string pdfText(const QByteArray& doc) {
        gustel::test::TestFolder folder;
        const std::string path = folder.file("job.pdf");
        std::ofstream(path, std::ios::binary).write(doc.constData(), doc.size());
        // -layout places text by its position on the page, so each ticket line comes back on a
        // line of its own, padded with blanks that foldBlanks removes.
        return run("pdftotext -layout -enc UTF-8 '" + path + "' - 2>/dev/null");
    }
    static int pdfPages(const QByteArray& doc) {
        gustel::test::TestFolder folder;
        const std::string path = folder.file("job.pdf");
        std::ofstream(path, std::ios::binary).write(doc.constData(), doc.size());
        std::string info = run("pdfinfo '" + path + "' 2>/dev/null");
        auto p = info.find("Pages:");
        // "Pages:" is 6 characters; atoi skips the blanks after it and reads the count. -1 when
        // pdfinfo printed no such field, for example when it could not read the file.
        return p == std::string::npos ? -1 : std::atoi(info.c_str() + p + 6);
    }

private:
    QTcpServer server_;
    // Bytes of each connection still open, kept under its socket until it disconnects.
    std::map<QTcpSocket*, QByteArray> data_;
    // Complete documents, in the order their connections closed.
    std::vector<QByteArray> received_;
    std::vector<QByteArray> raw_;
    // Index of the first document in received_ that documentsWith has not searched yet.
    size_t checked_ = 0;
};

// Every expected line shows up in the text, in order (blanks folded).
void expectLinesInOrder(const std::string& text, const std::vector<std::string>& expected) {
    // got holds only the non-blank lines of the text, with blanks folded, so the column padding
    // and empty lines of -layout do not matter.
    std::vector<std::string> got;
    for (const auto& l : gustel::text::splitLines(text)) {
        std::string f = foldBlanks(l);
        if (!f.empty()) got.push_back(f);
    }
    // at is just past the last match, and each expected line is searched from there: lines must
    // come in order, but other text may sit between them. Expected {"A","C"} passes against
    // {"A","B","C"} and fails against {"C","A"}.
    size_t at = 0;
    for (const auto& line : expected) {
        const std::string want = foldBlanks(utf8(line));
        // Expected blank lines, such as the ticket's separator, are skipped because got holds no
        // blank lines.
        if (want.empty()) continue;
        size_t i = at;
        while (i < got.size() && got[i] != want) ++i;
        // ASSERT in a void helper returns only from this helper; the calling test goes on after
        // the failure is recorded.
        ASSERT_LT(i, got.size()) << "line \"" << want << "\" missing after line " << at << " of:\n" << text;
        at = i + 1;
    }
}

std::string uniqueToken(const char* what) {
    // Process id plus the steady clock's count keep tokens apart between runs and processes
    // sharing the queue, so documentsWith picks out only this test's job.
    auto t = std::chrono::steady_clock::now().time_since_epoch().count();
    return std::string(what) + "-" + std::to_string(::getpid()) + "-" + std::to_string(t);
}

// Non-ASCII characters are written as single-byte escapes, so the tests see them survive
// conversion and printing; the token is the last line, and the job is found by it.
gustel::TicketBuffer kitchenTicket(const std::string& token) {
    gustel::TicketBuffer t;
    t.fontSize = 9;
    t.add("           Bar do Jo\xE3o");
    t.add("MESA 000012   Garcom: Ana");
    t.add("--------------------------------");
    t.add("  2 Feij\xE3o tropeiro");
    // The literal is split so that the hex escape ends where it should; joined, the letters "ca"
    // after it would be read as more hex digits.
    t.add(
        "  1 P\xC3O DE QUEIJO c/ a\xE7\xFA"
        "car");
    t.add("");
    t.add(token);
    return t;
}

class PrintingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* queue = std::getenv("GUSTEL_TEST_QUEUE");
        const char* port = std::getenv("GUSTEL_TEST_PORT");
        // The run's queue is used only when both variables are set and non-empty; otherwise a
        // unique queue name and a free port are made here, and ownQueue marks them for removal.
        if (queue && *queue && port && *port) {
            queueName = queue;
            const std::string p = port;
            // from_chars leaves queuePort at 0 when the text is not a number or does not fit a
            // quint16.
            std::from_chars(p.data(), p.data() + p.size(), queuePort);
        } else {
            queueName = uniqueToken("GustelTest");
            queuePort = freePort();
            ownQueue = true;
        }
        gustel::QtPrinters printers;
        // The script runs only when the queue is not listed yet, so a queue made by
        // scripts/test.sh is reused; its exit status is not checked, and SetUp skips each test if
        // the queue is still missing.
        if (queuePosition(printers) < 0) std::system(setupCups("").c_str());
    }
    static void TearDownTestSuite() {
        if (ownQueue) std::system(setupCups("--remove").c_str());
    }

    void SetUp() override {
        // Every test needs both tools: pdftotext for the text, pdfinfo for the page count.
        if (std::system("command -v pdftotext >/dev/null && command -v pdfinfo >/dev/null") != 0)
            GTEST_SKIP() << "pdftotext and pdfinfo (poppler-utils) are not installed";
        position = queuePosition(printers);
        if (position < 0)
            GTEST_SKIP() << "the print queue " << queueName
                         << " is not there: scripts/setup-cups.sh could not set up CUPS on this machine";
        // The Listener is a fixture member, so each test listens on the same port afresh; the
        // previous test's server closed when its fixture was destroyed.
        if (!listener.listen())
            GTEST_SKIP() << "cannot listen on 127.0.0.1:" << queuePort << ": "
                         << listener.error().toStdString();
    }

    gustel::QtPrinters printers;
    Listener listener;
    int position = -1;
};

TEST_F(PrintingTest, KitchenTicketComesOutOfThePrinterChosenByPositionAccentsIncluded) {
    const std::string token = uniqueToken("KITCHEN");
    const gustel::TicketBuffer ticket = kitchenTicket(token);
    printers.print(position, ticket.lines, ticket.fontFace, ticket.fontSize);
    auto docs = listener.documentsWith(token, 1);
    ASSERT_EQ(docs.size(), 1u) << "the job did not reach the queue's device within 30 s";
    EXPECT_TRUE(listener.raw()[0].startsWith("%PDF"));
    // Seven short lines at 9 points fit on one page.
    EXPECT_EQ(Listener::pdfPages(listener.raw()[0]), 1);
    // Checks the accented line's UTF-8 bytes directly, apart from the conversion utf8 makes for
    // expectLinesInOrder.
    EXPECT_NE(docs[0].find("Feij\xC3\xA3o tropeiro"), std::string::npos) << docs[0];
    expectLinesInOrder(docs[0], ticket.lines);
}

TEST_F(PrintingTest, LongTicketGoesOnNewPagesAndAWideLineContinuesBelow) {
    const std::string token = uniqueToken("LONG");
    std::vector<std::string> lines;
    lines.push_back(token);
    for (int i = 1; i <= 250; ++i) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "LINHA %03d Feij\xE3o", i);
        lines.push_back(buf);
    }
    // Far wider than any page at 9 points: must not run off the page.
    std::string wide;
    // Sixty pieces of five characters, W1000 to W1059, make a 300-character line with no blank
    // where it could break.
    for (int i = 0; i < 60; ++i) wide += "W" + std::to_string(1000 + i);
    lines.push_back(wide);
    lines.push_back("FIM");
    printers.print(position, lines, "Lucida Console", 9);
    auto docs = listener.documentsWith(token, 1);
    ASSERT_EQ(docs.size(), 1u) << "the job did not reach the queue's device within 30 s";
    // 250 numbered lines at 9 points should not fit on fewer than three pages.
    EXPECT_GE(Listener::pdfPages(listener.raw()[0]), 3);
    // The token and the 250 numbered lines; FIM is added back, while the wide line is left out
    // because it comes back split over several page lines and is checked below.
    std::vector<std::string> numbered(lines.begin(), lines.end() - 2);
    numbered.push_back("FIM");
    expectLinesInOrder(docs[0], numbered);
    // The wide line comes back whole, over several lines of the page.
    std::string flat;
    // Dropping every byte at or below a blank joins the wide line's pieces across the page's line
    // breaks; the wide line must then be followed directly by FIM.
    for (char c : docs[0])
        if (c > ' ') flat += c;
    EXPECT_NE(flat.find(wide + "FIM"), std::string::npos) << docs[0];
    size_t longest = 0;
    for (const auto& l : gustel::text::splitLines(docs[0])) longest = std::max(longest, foldBlanks(l).size());
    // No printed line is as long as the wide line, which shows that it was broken rather than
    // printed on one line.
    EXPECT_LT(longest, wide.size());
}

TEST_F(PrintingTest, PositionMinusOnePrintsOnTheDefaultPrinterAndFailsWithoutOne) {
    const std::string token = uniqueToken("DEFAULT");
    const gustel::TicketBuffer ticket = kitchenTicket(token);

    // The print system takes the user's default printer from LPDEST.
    ::setenv("LPDEST", queueName.c_str(), 1);
    // LPDEST is set only around this call, so the later print in this test finds no default unless
    // the system has one.
    printers.print(-1, ticket.lines, ticket.fontFace, ticket.fontSize);
    ::unsetenv("LPDEST");
    auto docs = listener.documentsWith(token, 1);
    ASSERT_EQ(docs.size(), 1u) << "the job did not reach the default printer within 30 s";
    expectLinesInOrder(docs[0], ticket.lines);

    // The failing case runs only when lpstat reports no system default and PRINTER is unset, since
    // either would give print a default.
    if (run("lpstat -d 2>/dev/null").find("no system default destination") == std::string::npos ||
        std::getenv("PRINTER"))
        GTEST_SKIP() << "this machine has a default printer; the case without one is not tried";
    try {
        printers.print(-1, ticket.lines, ticket.fontFace, ticket.fontSize);
        ADD_FAILURE() << "printing on the default printer with none selected did not fail";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "There is no default printer currently selected");
    }
}

TEST_F(PrintingTest, ImprimirTwiceInThePreviewWindowStartsTwoJobsWithTheSameLines) {
    const std::string token = uniqueToken("PREVIEW");
    std::vector<std::string> errors;
    TFormVisao::Hooks hooks;
    hooks.showError = [&](const std::string& e) { errors.push_back(e); };
    TFormVisao form(nullptr, hooks);
    form.setTicket(kitchenTicket(token));
    form.show();
    // ComboBox2 must list the queue's position; it opens on entry 0, so the test selects the queue
    // itself.
    ASSERT_GT(form.ComboBox2->count(), position);
    EXPECT_EQ(form.ComboBox2->currentIndex(), 0);
    form.ComboBox2->setCurrentIndex(position);
    // Two clicks in a row: the window must stay usable after the first job, and both jobs must
    // carry the same text.
    QTest::mouseClick(form.Imprimir, Qt::LeftButton);
    QTest::mouseClick(form.Imprimir, Qt::LeftButton);
    EXPECT_TRUE(errors.empty()) << errors.front();
    auto docs = listener.documentsWith(token, 2);
    ASSERT_EQ(docs.size(), 2u) << "two jobs did not reach the queue's device within 30 s";
    EXPECT_EQ(docs[0], docs[1]);
    expectLinesInOrder(docs[0], kitchenTicket(token).lines);
    // Printing leaves the preview window open.
    EXPECT_TRUE(form.isVisible());
}

}  // namespace

int main(int argc, char** argv) {
    ::unsetenv("LPDEST");
    // LPDEST is unset first so an inherited value cannot redirect printing at position -1; the
    // QApplication must exist before any test creates widgets or servers.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// A queue the print system has stopped is told without printing, and so is
// its start again; the default printer's queue likewise when there is one.
TEST_F(PrintingTest, AStoppedQueueIsFoundWithoutPrinting) {
    EXPECT_EQ(printers.problem(position), std::optional<std::string>(""));
    ASSERT_EQ(std::system(("cupsdisable '" + queueName + "' >&2").c_str()), 0);
    // The result is kept and the queue enabled again before it is checked, so a failed expectation
    // does not leave the queue stopped for the tests that follow.
    const std::optional<std::string> stopped = printers.problem(position);
    ASSERT_EQ(std::system(("cupsenable '" + queueName + "' >&2").c_str()), 0);
    EXPECT_EQ(stopped, std::optional<std::string>("fila parada"));
    EXPECT_EQ(printers.problem(position), std::optional<std::string>(""));
    // names().size() is one past the last position, so it names no installed printer.
    EXPECT_EQ(printers.problem(static_cast<int>(printers.names().size())),
              std::optional<std::string>("impressora n\xE3o instalada"));
}
