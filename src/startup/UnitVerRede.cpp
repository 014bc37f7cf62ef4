/*
 * The network check window does its work while it is being constructed. FormCreate takes the
 * injected answer, or the client library's answer to question 6, and networkCheck turns it into
 * the server address. The 1 ms timer fires only once exec runs its loop, so runCheck reads the
 * address after the window has closed itself.
 */
#include "startup/UnitVerRede.h"

#include <QTimer>

#include "platform/ClientLibrary.h"
#include "platform/QtGeneralError.h"
#include "startup/NetworkCheck.h"

namespace gustel {

void GeneralErrorMessages::show(const std::string& text) { showGeneralError(text); }

TFormVerRede::TFormVerRede(MessageBox& errors, QWidget* parent, Answer answer6) : QDialog(parent) {
    setWindowTitle(QStringLiteral("FormVerRede"));
    setWindowState(Qt::WindowMinimized);
    Timer1 = new QTimer(this);
    Timer1->setInterval(1);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    FormCreate(errors, answer6);
    Timer1->start();
}

void TFormVerRede::FormCreate(MessageBox& errors, const Answer& answer6) {
    std::optional<std::string> answer = answer6 ? answer6() : clientlib::ask(6);
    serverAddress_ = networkCheck(answer, errors);
}

void TFormVerRede::Timer1Timer() {
    // Stopped first, so a later tick cannot close the window again.
    Timer1->stop();
    close();
}

std::string TFormVerRede::runCheck(MessageBox& errors, QWidget* parent) {
    TFormVerRede window(errors, parent);
    window.exec();
    return window.serverAddress();
}

}  // namespace gustel
