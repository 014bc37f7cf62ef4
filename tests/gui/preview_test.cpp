// The preview window, offscreen. The print system is pointed at a server
// that does not exist, so this machine has no printer here and no default
// printer; printing to a real queue is tested in printing_test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "TestDatabases.h"
#include "windows/UnitVisao.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace {

using gustel::TFormVisao;
using gustel::test::TestFolder;

gustel::TicketBuffer sampleTicket() {
    gustel::TicketBuffer t;
    t.fontSize = 12;  // the window shows the ticket in its own size
    t.add("MESA 000012   Garcom: Ana");
    t.add("--------------------------------");
    t.add("  2 Feij\xE3o tropeiro {grande}");
    t.add("  1 P\xE3o de queijo \\ sem sal");
    t.add("");
    t.add(
        "Obs: a\xE7\xFA"
        "car \xE0 parte");
    return t;
}

// Each test has its own install folder; the window reads fonte.INI from it.
class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("VELMORA_BARES", folder.path().c_str(), 1); }

    void writeFontFile(const std::string& bytes) {
        std::ofstream(folder.file("fonte.INI"), std::ios::binary) << bytes;
    }

    // A window whose save dialog answers saveAs and whose errors are recorded.
    std::unique_ptr<TFormVisao> makeForm() {
        TFormVisao::Hooks hooks;
        hooks.saveFileName = [this](QWidget*) { return saveAs; };
        hooks.showError = [this](const std::string& text) { errors.push_back(text); };
        return std::make_unique<TFormVisao>(nullptr, hooks);
    }

    TestFolder folder;
    QString saveAs;
    std::vector<std::string> errors;
};

TEST_F(PreviewTest, FontSizeComesFromTheFirstLineOfTheFontFile) {
    struct Case {
        std::optional<std::string> file;  // none: no font file
        int size;
    } cases[] = {
        {"9\r\n", 9}, {"9", 9}, {"12\r\n7\r\n", 12}, {"9,5\r\n", 7},    {"\r\n9\r\n", 7}, {"", 7},
        {"abc", 7},   {"0", 7}, {"-3", 7},           {std::nullopt, 7},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(folder.file("fonte.INI"));
        if (c.file) writeFontFile(*c.file);
        auto form = makeForm();
        form->setTicket(sampleTicket());
        EXPECT_EQ(form->fontSize(), c.size) << (c.file ? *c.file : "no file");
        EXPECT_EQ(form->impcupom->font().pointSize(), c.size);
        EXPECT_TRUE(errors.empty());
    }
}

TEST_F(PreviewTest, UnreadableFontFileIsReportedAndTheWindowStillOpensAtSevenPoints) {
    // A regular file that exists but fails on reading.
    std::filesystem::create_symlink("/proc/self/mem", folder.file("fonte.INI"));
    ASSERT_TRUE(gustel::files::exists(folder.file("fonte.INI")));
    auto form = makeForm();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("fonte.INI"), std::string::npos) << errors[0];
    EXPECT_EQ(form->fontSize(), 7);
    form->show();
    EXPECT_TRUE(form->isVisible());
}

TEST_F(PreviewTest, ShowsTheTicketMaximisedReadOnlyAndSairEndsTheModalShowing) {
    writeFontFile("9\r\n");
    const gustel::TicketBuffer ticket = sampleTicket();
    bool inspected = false;
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TFormVisao*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        inspected = true;
        EXPECT_EQ(form->windowTitle(), "Visualizador Velmora");
        EXPECT_TRUE(form->isMaximized());
        // The window system applies the maximised size on its own time.
        EXPECT_TRUE(QTest::qWaitFor([form] { return form->width() > 363 && form->height() > 240; }, 5000))
            << form->width() << "x" << form->height();
        EXPECT_EQ(form->normalGeometry(), QRect(397, 117, 363, 240));
        EXPECT_EQ(form->lines(), ticket.lines);
        EXPECT_EQ(form->fontSize(), 9);
        // Lucida Console or, where it is not installed, a fixed-pitch face.
        EXPECT_TRUE(QFontInfo(form->impcupom->font()).fixedPitch())
            << QFontInfo(form->impcupom->font()).family().toStdString();
        // Typing and pasting leave the text as it was.
        const QString before = form->impcupom->toPlainText();
        form->impcupom->setFocus();
        QTest::keyClicks(form->impcupom, "xyz");
        QTest::keyClick(form->impcupom, Qt::Key_Backspace);
        QTest::keyClick(form->impcupom, Qt::Key_Delete);
        EXPECT_EQ(form->impcupom->toPlainText().toStdString(), before.toStdString());
        EXPECT_TRUE(form->impcupom->isReadOnly());
        EXPECT_EQ(form->ComboBox2->count(), 0);
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    });
    // Should "Sair" not end the showing, the test fails instead of hanging.
    bool forced = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        forced = true;
        if (auto* w = QApplication::activeModalWidget()) w->close();
    });
    guard.start(10000);
    gustel::QtPreviewWindow preview;
    preview.show(ticket);
    EXPECT_TRUE(inspected);
    EXPECT_FALSE(forced);
}

TEST_F(PreviewTest, CloseButtonEndsTheModalShowing) {
    QTimer::singleShot(0, [] {
        if (auto* w = QApplication::activeModalWidget()) {
            // What the window's own close button sends.
            QCloseEvent e;
            QApplication::sendEvent(w, &e);
        }
    });
    gustel::QtPreviewWindow preview;
    preview.show(sampleTicket());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The saved document read back by an independent reader (unrtf).
std::vector<std::string> unrtfLines(const std::string& path) {
    std::vector<std::string> out;
    std::string cmd = "unrtf --text '" + path + "' 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    std::string all;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) all.append(buf, n);
    ::pclose(p);
    // unrtf writes a header ending in a dashed line, then the text.
    auto pos = all.find("-----------------\n");
    if (pos == std::string::npos) return out;
    return gustel::text::splitLines(all.substr(pos + 18));
}

// unrtf folds runs of blanks into one; the comparison does the same.
std::string foldBlanks(const std::string& s) {
    std::string out;
    for (char c : gustel::text::trim(s))
        if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
    return out;
}

TEST_F(PreviewTest, SalvarWritesRichTextUnderTheChosenNameWithDocAppended) {
    ASSERT_EQ(std::system("command -v unrtf >/dev/null"), 0) << "unrtf is needed (scripts/install-deps.sh)";
    auto form = makeForm();
    const gustel::TicketBuffer ticket = sampleTicket();
    form->setTicket(ticket);
    form->show();
    saveAs = QString::fromStdString(folder.file("bill.doc"));
    QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_FALSE(std::filesystem::exists(folder.file("bill.doc")));
    const std::string saved = folder.file("bill.doc.doc");
    ASSERT_TRUE(gustel::files::exists(saved));

    const std::string bytes = gustel::files::readAll(saved);
    EXPECT_EQ(bytes.rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(bytes.find("Lucida Console"), std::string::npos);
    EXPECT_NE(bytes.find("\\fs14 "), std::string::npos);  // 7 points: no font file here

    std::vector<std::string> expected, read;
    for (const auto& l : ticket.lines) expected.push_back(foldBlanks(l));
    for (const auto& l : unrtfLines(saved)) read.push_back(foldBlanks(l));
    while (!read.empty() && read.back().empty()) read.pop_back();
    EXPECT_EQ(read, expected);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(PreviewTest, SalvarCancelledWritesNothingAndAFailedSaveIsReported) {
    auto form = makeForm();
    form->setTicket(sampleTicket());
    form->show();
    saveAs.clear();
    QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    EXPECT_TRUE(errors.empty());

    saveAs = QString::fromStdString(folder.file("missing-folder/bill"));
    QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("missing-folder/bill.doc"), std::string::npos) << errors[0];
    EXPECT_TRUE(form->isVisible());
}

TEST_F(PreviewTest, ImprimirWithoutPrintersReportsTheErrorAndTheWindowStaysOpen) {
    auto form = makeForm();
    form->setTicket(sampleTicket());
    form->show();
    ASSERT_EQ(form->ComboBox2->count(), 0);
    EXPECT_EQ(form->ComboBox2->currentIndex(), -1);
    QTest::mouseClick(form->Imprimir, Qt::LeftButton);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "There is no default printer currently selected");
    EXPECT_TRUE(form->isVisible());
    // The user may try again.
    QTest::mouseClick(form->Imprimir, Qt::LeftButton);
    EXPECT_EQ(errors.size(), 2u);
}

}  // namespace

int main(int argc, char** argv) {
    // No print system: a CUPS server socket that does not exist.
    ::setenv("CUPS_SERVER", "/nonexistent/gustel-cups.sock", 1);
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
