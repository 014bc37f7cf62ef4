#include "platform/QtGeneralError.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <ctime>

#include "platform/QtCodec.h"

namespace gustel {

void logErrorLine(const std::string& text) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::string line = std::string(stamp) + " " + text;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

namespace {
// A modal message box captioned with the application title. Its text is shown
// as written: a text that happens to look like markup is not rendered as such.
void messageBox(QMessageBox::Icon icon, const std::string& text) {
    QMessageBox box(icon, QApplication::applicationDisplayName(), toQString(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
}  // namespace

void QtMessageBox::show(const std::string& text) { messageBox(QMessageBox::Information, text); }

void showGeneralError(const std::string& text) {
    logErrorLine(text);
    messageBox(QMessageBox::Critical, text);
}

}  // namespace gustel
