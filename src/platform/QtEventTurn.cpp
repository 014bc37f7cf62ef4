#include "platform/QtEventTurn.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace gustel {

void turnEventLoop() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace gustel
