/*
 * Turns a cycle's outcome into error text and a failure count that sets the pause before the next
 * cycle. runCycle runs the cycle through cycleError, which catches every exception as text.
 * cycleEnded then compares that text with the last error: the same text counts up, a different one
 * restarts at 1, and none resets the count.
 */
#include "relay/Relay.h"

#include <exception>

#include "platform/Log.h"

namespace gustel {

int cyclePauseMs(int consecutiveFailures) {
    constexpr int kPause = 5000, kLongest = 60000;
    int pause = kPause;
    // Doubles from 5 s once per repeat after the first, with a cap. Failures 0 or 1 give 5000; 3
    // give 20000; 5 reach 80000, which is cut to 60000.
    for (int n = 1; n < consecutiveFailures && pause < kLongest; ++n) pause *= 2;
    return pause < kLongest ? pause : kLongest;
}

int RelayState::pauseMs() const { return cyclePauseMs(failures_); }

std::string RelayState::databaseErrorText(const db::Connection& c, const std::string& which,
                                          const std::string& error) {
    return "Banco de dados " + which + " (" + c.databaseText() + "): " + error;
}

std::string RelayState::runCycle(const std::function<void()>& cycle, const db::Connection& mainDb,
                                 const db::Connection& tabletDb) {
    const std::string error = cycleError(cycle, mainDb, tabletDb);
    cycleEnded(error);
    return error;
}

std::string RelayState::cycleError(const std::function<void()>& step, const db::Connection& mainDb,
                                   const db::Connection& tabletDb) {
    std::string error;
    try {
        step();
    } catch (const db::DatabaseError& e) {
        // A database that cannot be reached is named, as at start.
        error = e.what();
        // The lost database is found by which connection is no longer connected, the tablet first.
        // If both still report connected, the plain error text stays.
        if (e.connectionLost() && !tabletDb.connected()) {
            error = databaseErrorText(tabletDb, "do tablet", error);
            // The database that comes back may be another file (a restored
            // copy): its tables are checked again.
            status.journalReady = false;
        } else if (e.connectionLost() && !mainDb.connected()) {
            error = databaseErrorText(mainDb, "principal", error);
        }
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "Unknown error in the relay cycle";
    }
    return error;
}

void RelayState::cycleEnded(const std::string& error) {
    if (error.empty()) {
        // A recovery is logged with the number of failing cycles before it and their error.
        if (failures_ > 0)
            logLine("Repasse retomado ap\xF3s " + std::to_string(failures_) +
                    (failures_ == 1 ? " ciclo com falha: " : " ciclos com falha: ") + lastError_);
        failures_ = 0;
        lastError_.clear();
    } else if (error == lastError_) {
        ++failures_;
    } else {
        failures_ = 1;
        lastError_ = error;
    }
}

}  // namespace gustel
