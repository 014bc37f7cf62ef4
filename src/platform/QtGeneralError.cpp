#include "platform/QtGeneralError.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/Log.h"
#include "platform/QtCodec.h"

namespace gustel {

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

bool askOperator(const std::string& text, const std::string& yes, const std::string& no) {
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), toQString(text),
                    QMessageBox::NoButton, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    QPushButton* yesButton = box.addButton(toQString(yes), QMessageBox::AcceptRole);
    QPushButton* noButton = box.addButton(toQString(no), QMessageBox::RejectRole);
    box.setDefaultButton(noButton);
    box.setEscapeButton(noButton);
    box.exec();
    return box.clickedButton() == yesButton;
}

void QtMessageBox::show(const std::string& text) { messageBox(QMessageBox::Information, text); }

void showGeneralError(const std::string& text) {
    logLine(text);
    messageBox(QMessageBox::Critical, text);
}

}  // namespace gustel
