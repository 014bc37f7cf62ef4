// The application's general error handler: a modal message box captioned
// with the application title, showing the error's own text as written, and
// one timestamped line on standard error.
#include <gtest/gtest.h>
#include <langinfo.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <regex>
#include <string>

#include "platform/QtCodec.h"
#include "platform/QtGeneralError.h"

using namespace gustel;

namespace {

struct Seen {
    QString caption, text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Reads the message box once it is up, then closes it.
void closeMessageBoxWhenShown(Seen& seen) {
    QTimer::singleShot(50, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return closeMessageBoxWhenShown(seen);
        seen = {box->windowTitle(), box->text(), box->textFormat(), box->icon()};
        box->accept();
    });
}

// Runs f with standard error sent to a file; returns what was written.
template <class F>
std::string captureStderr(F f) {
    char path[] = "/tmp/gustel-stderr-XXXXXX";
    int fd = mkstemp(path);
    std::fflush(stderr);
    int saved = dup(2);
    dup2(fd, 2);
    f();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string out;
    char buf[4096];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(fd);
    unlink(path);
    return out;
}

}  // namespace

TEST(GeneralError, ShowsTheTextAsWrittenUnderTheApplicationTitleAndLogsIt) {
    QCoreApplication::setApplicationName(QString::fromUtf8("Interface Gustel Tablet"));
    const std::string text = "Table <b>MESA</b> unknown\nline \xE9";
    Seen seen;
    closeMessageBoxWhenShown(seen);
    const std::string logged = captureStderr([&] { showGeneralError(text); });

    EXPECT_EQ(seen.caption, QString::fromUtf8("Interface Gustel Tablet"));
    EXPECT_EQ(seen.text, toQString(text));
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    // Qt may add notes of its own after the line; the letter in the
    // terminal's character set (the locale's).
    const char* codeset = nl_langinfo(CODESET);
    const bool utf8 = codeset && std::string(codeset) == "UTF-8";
    EXPECT_TRUE(std::regex_search(logged, std::regex(std::string("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "
                                                                 "Table <b>MESA</b> unknown line ") +
                                                     (utf8 ? "\xC3\xA9" : "\xE9") + "\n")))
        << logged;
}

TEST(GeneralError, MessageBoxShowsPlainText) {
    Seen seen;
    closeMessageBoxWhenShown(seen);
    QtMessageBox().show("   Configura\xE7\xE3o Gravada ....     ");
    EXPECT_EQ(seen.text, QString::fromUtf8("   Configuração Gravada ....     "));
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.icon, QMessageBox::Information);
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
