/*
 * Keeps one relay active per tablet database through a lease row whose token names its holder.
 * check runs between cycles: the active relay renews, and others try to take the lease, else go to
 * standby and read who holds it. fence runs before each write of a cycle. It either trusts a
 * recent confirmation, renews inside the caller's transaction, or reads and renews the lease,
 * throwing LeaseLost when it is gone. role_, holder_ and the confirmed and renewed time points are
 * the state these calls share. release gives the lease up.
 */
#include "relay/Lease.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <random>

#include "data/Tables.h"
#include "platform/Log.h"

namespace gustel {

namespace {

std::string twoDigits(int n) {
    const char s[3] = {static_cast<char>('0' + (n / 10) % 10), static_cast<char>('0' + n % 10), 0};
    return s;
}

// The holder as computer, process and start time, for the standby log line.
std::string describe(const sql::LeaseHolder& h) {
    return h.computer + " (processo " + std::to_string(h.pid) + ", desde " + twoDigits(h.sinceHour) + ":" +
           twoDigits(h.sinceMinute) + ")";
}

}  // namespace

RelayLease::RelayLease(std::string computer, int64_t pid, bool enabled)
    : computer_(std::move(computer)), pid_(pid), enabled_(enabled) {
    // Two starts of the program never share a token, even with one pid.
    std::random_device rd;
    token_ = computer_ + ":" + std::to_string(pid_) + ":" + std::to_string(rd());
    // A disabled lease starts Active; check and fence return at once for it, so no table is
    // touched.
    if (!enabled_) role_ = RelayRole::Active;
}

// A write conflict on the row insert means another relay is inserting it at that moment, and
// counts as done. Other errors propagate with tableReady_ still false, so the next check tries
// again.
void RelayLease::ensureTable(db::Connection& tablet) {
    if (tableReady_) return;
    sql::ensureLeaseTable(tablet);
    try {
        db::exec(tablet, sql::kLeaseRow);
    } catch (const db::DatabaseError& e) {
        if (!sql::isWriteConflict(e)) throw;
    }
    tableReady_ = true;
}

bool RelayLease::renewed(db::Connection& tablet) {
    return written(tablet, sql::leaseRenew(token_, kLeaseSeconds));
}

bool RelayLease::taken(db::Connection& tablet) {
    return written(tablet, sql::leaseTake(token_, computer_, pid_, kLeaseSeconds));
}

bool RelayLease::written(db::Connection& tablet, const db::Statement& write) {
    // Both clocks are read before the write, so the confirmation time is never later than the
    // write itself.
    const auto steady = std::chrono::steady_clock::now();
    const auto wall = std::chrono::system_clock::now();
    bool held = false;
    try {
        db::Transaction tx(tablet);
        tx.exec(write);
        // Whether the write took hold is judged by reading the token back in the same transaction,
        // not by the write's success.
        held = tx.query(sql::leaseHeld(token_)).at(0, "N").asInteger() > 0;
        tx.commit();
    } catch (const db::DatabaseError& e) {
        // The other relay writing the lease at this moment.
        if (!sql::isWriteConflict(e)) throw;
        held = false;
    }
    if (held) {
        confirmed(steady, wall);
        renewedSteady_ = steady;
    }
    return held;
}

void RelayLease::becomeActive() {
    if (role_ == RelayRole::Active) return;
    std::string text =
        "Repasse ativo neste computador (" + computer_ + ", processo " + std::to_string(pid_) + ")";
    // The relay replaced is named only when coming from standby with a known holder. From Unknown
    // the line only says active here.
    if (role_ == RelayRole::Standby && !holder_.token.empty())
        text += ", no lugar de " + holder_.computer + " (processo " + std::to_string(holder_.pid) + ")";
    logLine(text);
    role_ = RelayRole::Active;
    holder_ = {};
}

void RelayLease::becomeStandby(db::Connection& tablet) {
    // Marks this token as standing by; release counts such marks to report a handover.
    db::query(tablet, sql::standbyMark(token_));
    sql::LeaseHolder other = sql::readLease(tablet);
    // Logs only on entering standby or when the holder's token changes, so repeated checks stay
    // quiet.
    const bool changed = role_ != RelayRole::Standby || other.token != holder_.token;
    holder_ = std::move(other);
    role_ = RelayRole::Standby;
    if (changed)
        logLine(holder_.token.empty() ? std::string("Repasse em espera")
                                      : "Repasse em espera: ativo em " + describe(holder_));
}

RelayRole RelayLease::check(db::Connection& tablet) {
    if (!enabled_) return role_;
    ensureTable(tablet);
    if (role_ == RelayRole::Active) {
        if (!renewed(tablet)) becomeStandby(tablet);
    } else if (taken(tablet)) {
        becomeActive();
    } else {
        becomeStandby(tablet);
    }
    return role_;
}

void RelayLease::confirmed(std::chrono::steady_clock::time_point steady,
                           std::chrono::system_clock::time_point wall) {
    confirmedSteady_ = steady;
    confirmedWall_ = wall;
}

void RelayLease::lost(db::Connection& tablet) {
    becomeStandby(tablet);
    throw LeaseLost("Repasse em espera: outro computador ativo");
}

void RelayLease::fence(db::Connection& tablet, db::Transaction* within) {
    if (!enabled_) return;
    // A relay that never reached the lease checks first; that check may take it.
    if (role_ == RelayRole::Unknown) check(tablet);
    if (role_ != RelayRole::Active) throw LeaseLost("Repasse em espera");
    using std::chrono::milliseconds;
    const auto steady = std::chrono::steady_clock::now();
    const auto wall = std::chrono::system_clock::now();
    // For example, renewed 3000 ms ago with a transaction given: the renewal goes into that
    // transaction. If it updates no row, lost switches to standby and throws.
    if (within && steady - renewedSteady_ >= milliseconds(kLeaseRenewMs)) {
        if (within->execReturning(sql::leaseRenewReturning(token_, kLeaseSeconds), 1).at(0) == 0)
            lost(tablet);
        confirmed(steady, wall);
        renewedSteady_ = steady;
        return;
    }
    // A paused process or a computer that slept sees the time pass on one
    // clock or the other.
    const auto sinceSteady = steady - confirmedSteady_;
    const auto sinceWall = wall - confirmedWall_;
    // The last bound catches a wall clock set back. Confirmed 400 ms ago on both clocks returns
    // without a query; a clock moved back 2 s reads the lease again.
    if (sinceSteady < milliseconds(kLeaseTrustMs) && sinceWall < milliseconds(kLeaseTrustMs) &&
        sinceWall > milliseconds(-kLeaseTrustMs))
        return;
    // A look is enough while the lease runs well beyond the trust: reading
    // writes nothing to the disk.
    const db::Rows left = db::query(tablet, sql::leaseLeft(token_));
    // With, say, 9000 ms left (more than 2000), the lease is trusted again without a write.
    if (!left.empty() && !left.at(0, "LEFT_MS").isNull() &&
        left.at(0, "LEFT_MS").asInteger() > 2 * kLeaseTrustMs) {
        confirmed(steady, wall);
        return;
    }
    if (!renewed(tablet)) lost(tablet);
}

void RelayLease::release(db::Connection& tablet) {
    if (!enabled_ || role_ != RelayRole::Active) return;
    try {
        db::exec(tablet, sql::leaseRelease(token_));
        // Handed over only when another relay stands by to take it.
        const bool standby = db::query(tablet, sql::standbyOthers(token_)).at(0, "N").asInteger() > 0;
        logLine(standby ? "Repasse liberado para outro computador" : "Repasse encerrado");
    } catch (const std::exception& e) {
        // The lease runs out by itself.
        logLine(std::string("Repasse n\xE3o liberado (o outro computador assume em at\xE9 15 s): ") +
                e.what());
    }
    // Set even when the release failed, so a later check starts afresh.
    role_ = RelayRole::Unknown;
}

int RelayLease::nextCheckMs() const {
    if (role_ != RelayRole::Standby || holder_.token.empty()) return kLeaseCheckMs;
    // Holder with 1200 ms left gives 1300. With −500 it gives the floor of 50. With 9000 it is
    // capped at 5000.
    const long left = std::max(50L, holder_.leftMs + 100);
    return static_cast<int>(std::min<long>(kLeaseCheckMs, left));
}

std::string RelayLease::roleText() const {
    if (role_ == RelayRole::Active) return "Ativo";
    if (role_ == RelayRole::Standby)
        return holder_.token.empty()
                   ? std::string("Em espera")
                   : "Em espera (ativo: " + holder_.computer + ", desde " + twoDigits(holder_.sinceHour) +
                         ":" + twoDigits(holder_.sinceMinute) + ")";
    // Unknown has no status text.
    return "";
}

}  // namespace gustel
