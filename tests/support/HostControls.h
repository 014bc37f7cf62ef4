#pragma once
// The relay's host as the GUI tests reach it: its timers live on its thread
// and are looked at there; a cycle asked for is waited for, with the
// window's news of it handled.
#include <QTest>
#include <QTimer>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "windows/UnitPalms.h"

namespace gustel::test {

struct TimerState {
    bool active = false;
    int interval = 0;
};

// Runs f with the relay's timer of that name (Timer2, Timer3), on the
// relay's thread.
inline void onRelayTimer(TFormPalms& w, const char* name, const std::function<void(QTimer&)>& f) {
    w.host().call([&] {
        QTimer* t = w.host().findChild<QTimer*>(QString::fromLatin1(name));
        if (!t) throw std::runtime_error(std::string("no relay timer named ") + name);
        f(*t);
    });
}

inline TimerState relayTimer(TFormPalms& w, const char* name) {
    TimerState s;
    onRelayTimer(w, name, [&](QTimer& t) { s = {t.isActive(), t.interval()}; });
    return s;
}

// A relay cycle now (Timer2Timer); returns once it has ended and the window
// has shown its end. False when it did not end within the time given.
inline bool cycle(TFormPalms& w, int timeoutMs = 120000) {
    bool done = false;
    w.host().requestCycle(&w, [&] { done = true; });
    return QTest::qWaitFor([&] { return done; }, timeoutMs);
}

// The window has handled the relay's news sent so far (a view change).
inline void settle(TFormPalms& w) {
    w.host().call([] {});
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// What the relay's sendings report, as a sending would (on the relay's
// thread); returns once the window shows it.
inline void sendingFailed(TFormPalms& w, const std::string& destination, const std::string& error) {
    w.host().call([&] { w.host().sendingFailed(destination, error); });
    settle(w);
}
inline void sendingSucceeded(TFormPalms& w, const std::string& destination) {
    w.host().call([&] { w.host().sendingSucceeded(destination); });
    settle(w);
}
inline void sendingNoted(TFormPalms& w, const std::string& destination, const std::string& note) {
    w.host().call([&] { w.host().sendingNoted(destination, note); });
    settle(w);
}

// The relay's copy of ImpPalm.INI.
inline std::vector<std::string> relayMemo2(TFormPalms& w) {
    std::vector<std::string> lines;
    w.host().call([&] { lines = w.host().relay().memo2; });
    return lines;
}

}  // namespace gustel::test
