#pragma once
// The lease between two relays on one tablet database: a second computer
// may keep the program running on standby. The lease (GUSTEL_LEASE) names
// the active relay and runs for kLeaseSeconds; the active relay renews it at
// cycle that writes (in the transaction of its first claim of rows) and every
// kLeaseCheckMs between cycles, and fences every write of a cycle with it
// (RelayState::fence). The standby runs no cycle: it
// watches the lease every kLeaseCheckMs and takes it once it has run out,
// or at once when the active relay's attachment to the tablet database is
// gone (its program ended or was killed). Closing the program gives the
// lease up at once.
//
// The lease keeps one relay relaying; the journal (claimBeingSent, and the
// hold of each entry around its insert) keeps every item single even when
// two relays run at once.
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "data/Firebird.h"
#include "data/Statements.h"

namespace gustel {

inline constexpr int kLeaseSeconds = 15;
inline constexpr int kLeaseCheckMs = 5000;
// A write of a cycle trusts the last renewal for this long; after it the
// lease is renewed first.
inline constexpr int kLeaseTrustMs = 1000;
// A write's transaction renews the lease when it was last renewed this long
// ago: once in a cycle, not in every batch's claim.
inline constexpr int kLeaseRenewMs = 2500;

// This relay is no longer the active one: the cycle ends where it is.
class LeaseLost : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class RelayRole {
    Unknown,  // the lease was never reached (tablet database away)
    Active,
    Standby,
};

class RelayLease {
public:
    // computer: this computer's name; pid: this process. A lease that is not
    // enabled leaves this relay always active and fences nothing.
    RelayLease(std::string computer, int64_t pid, bool enabled = true);

    bool enabled() const { return enabled_; }
    RelayRole role() const { return role_; }
    const std::string& token() const { return token_; }
    // The active relay as last read (while on standby).
    const sql::LeaseHolder& holder() const { return holder_; }

    // The step between cycles: the active relay renews its lease (and goes
    // to standby when another holds it or it has run out); the standby (and
    // a relay that never reached the lease) takes it when it can. Creates
    // the table and its row when missing. Database errors go to the caller,
    // the role unchanged. Returns the role.
    RelayRole check(db::Connection& tablet);
    // Before a write of a cycle. With a transaction of the tablet database,
    // the lease is renewed in it when its last renewal is kLeaseRenewMs old:
    // the write and the renewal commit together. Otherwise the last look at
    // the lease is trusted for kLeaseTrustMs; after it the lease is read
    // again (and renewed when it runs out within twice that). Throws
    // LeaseLost when this relay is not (or no longer) the active one;
    // database errors go to the caller.
    void fence(db::Connection& tablet, db::Transaction* within);
    // Forgets when the lease was last looked at and renewed: the next write
    // looks again and renews it (benchmarks measure the dearest cycle).
    void forgetLastLook() {
        confirmedSteady_ = renewedSteady_ = {};
        confirmedWall_ = {};
    }
    // Gives the lease up (the program ends); errors are ignored.
    void release(db::Connection& tablet);
    // When to check again, in ms: kLeaseCheckMs, or sooner on standby when
    // the active relay's lease runs out before.
    int nextCheckMs() const;
    // The role as the status line says it: "Ativo", or "Em espera (ativo:
    // COMPUTADOR, desde hh:mm)".
    std::string roleText() const;

private:
    bool renewed(db::Connection& tablet);
    void confirmed(std::chrono::steady_clock::time_point steady, std::chrono::system_clock::time_point wall);
    void lost(db::Connection& tablet);
    bool taken(db::Connection& tablet);
    // Renews or takes the lease by the statement; whether this relay holds
    // it afterwards.
    bool written(db::Connection& tablet, const db::Statement& write);
    void becomeActive();
    void becomeStandby(db::Connection& tablet);
    void ensureTable(db::Connection& tablet);

    std::string computer_;
    int64_t pid_ = 0;
    bool enabled_ = true;
    std::string token_;
    RelayRole role_ = RelayRole::Unknown;
    bool tableReady_ = false;
    sql::LeaseHolder holder_;
    std::chrono::steady_clock::time_point confirmedSteady_{};
    std::chrono::system_clock::time_point confirmedWall_{};
    std::chrono::steady_clock::time_point renewedSteady_{};
};

}  // namespace gustel
