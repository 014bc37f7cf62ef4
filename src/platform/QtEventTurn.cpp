#include "platform/QtEventTurn.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace gustel {

namespace {
int turnDepth = 0;  // on the main thread only
}

void turnEventLoop() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    ++turnDepth;
    struct Done {
        ~Done() { --turnDepth; }
    } done;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool insideEventTurn() { return turnDepth > 0; }

bool putOffWhileTurning(QObject* context, std::function<void()> later) {
    if (!insideEventTurn()) return false;
    // Tried again a few milliseconds on: still inside the turn, put off again.
    QTimer::singleShot(5, context, std::move(later));
    return true;
}

}  // namespace gustel
