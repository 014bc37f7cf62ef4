#pragma once
// The relay between its cycles, as the main window owns it and asks it: what
// the cycles did and what waits, the copies of setup.INI and ImpPalm.INI in
// use, and the failures of the cycles that ended by an error. And the parts
// a cycle works with, each step taking the ones it uses.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/Firebird.h"
#include "data/Statements.h"
#include "relay/Destinations.h"
#include "relay/FailOver.h"
#include "relay/ItemCheck.h"
#include "relay/Outputs.h"

namespace gustel {

// What the relay tells the main window after each cycle.
struct RelayStatus {
    bool journalReady = false;  // the journal and ticket tables exist in the tablet database
    size_t rowsSetAside = 0;    // tablet rows set aside, waiting for the operator
    size_t ticketsWaiting = 0;  // kitchen tickets waiting to be sent again
    size_t ticketsFailed = 0;   // kitchen tickets that waited too long
    std::time_t lastPurge = 0;  // when old ticket records were last removed

    // What the last cycle that ran to its end did.
    struct Cycle {
        std::tm end{};
        int items = 0;    // tablet rows copied into the main database
        int tickets = 0;  // kitchen tickets sent
        int bills = 0;    // bill checks sent
        long ms = 0;      // time taken
    };
    bool cycleDone = false;  // a cycle ran to its end
    Cycle lastCycle;
    Cycle current;  // the cycle running
    // Bill requests that wait for items of their table still on their way,
    // by table.
    std::vector<std::string> billsWaiting;
    // Bill checks whose destination failed: "Conta da mesa T: error". They
    // are tried again at every cycle.
    std::vector<std::string> billsFailing;
    // Every bill request held at the last cycle, as the tickets window lists
    // it: the table, whether its destination failed (or it waits for items),
    // the destination as the operator knows it, and why.
    struct HeldBill {
        std::string mesa;
        bool failing = false;
        std::string destination;
        std::string reason;
    };
    std::vector<HeldBill> billsHeld;
    // Batches the last cycle left for the next one, their order still coming.
    int batchesDeferred = 0;
    // While the main database fails: what the status line says (tickets go
    // on, how many items wait); empty otherwise.
    std::string mainWaiting;
    // A backlog being relayed: the rows pending when the cycle started (more
    // than kBacklogRows, otherwise 0) and how many of them are done.
    static constexpr size_t kBacklogRows = 100;
    struct Backlog {
        size_t total = 0;
        size_t done = 0;
    };
    Backlog backlog;
};

// A batch whose kitchen ticket went out but whose records (the ticket's,
// the journal's) could not be written: its rows are not printed again, and
// every cycle tries to record and transfer them until it can.
struct UnrecordedBatch {
    std::vector<sql::OrderRow> rows;
    std::vector<int32_t> ids;  // their main ids, drawn before the ticket
    std::vector<sql::TicketInsert> tickets;
};

// Everything a cycle works with: both connections, the destinations as the
// screen names them, the outputs, the establishment name.
struct RelayParts {
    db::Connection& mainDb;    // Logon
    db::Connection& tabletDb;  // LogonP
    const Destinations& destinations;
    Outputs outputs;
    std::string establishmentName;
};

class RelayState {
public:
    RelayStatus status;
    std::vector<std::string> memo1;  // copy of setup.INI, read by bill checks
    std::vector<std::string> memo2;  // copy of ImpPalm.INI, as last loaded, saved or read
    // Batches printed but not recorded, oldest first (kept while the program
    // runs).
    std::vector<UnrecordedBatch> unrecorded;
    // When each waiting ticket began to wait, by this program's steady
    // clock: a jump of the server's clock does not age it.
    std::map<int32_t, std::chrono::steady_clock::time_point> waitingSince;
    // The kitchen destinations down, and when they were last checked idle.
    FailOverState failOver;
    // The rows without a usable key last reported (null ids, shared ids).
    size_t keylessReported = 0;
    // The open tables and the waiters last read from the main database,
    // used while it cannot be read.
    std::optional<std::vector<std::string>> openTablesKept;
    std::optional<std::vector<sql::Waiter>> waitersKept;
    // The same lists as the tablet database holds them (GUSTEL_LISTAS), as
    // (code, name) pairs; unknown until first read or written.
    using KeptList = std::set<std::pair<std::string, std::string>>;
    std::optional<KeptList> tablesSaved, waitersSaved;
    // The main mesa table's columns, read once and kept until the main
    // database comes back from a failure: every row is checked against them
    // before its ticket.
    std::optional<MainColumns> mainColumnsKept;
    // Each order on one ticket: while order notifications come, a cycle
    // leaves for the next one a batch that may still be growing (see
    // RelayCycle). lastNotice: when the last notification came, as the
    // listener heard it (read during the cycle; may be empty: no
    // notifications); looks: the cycles' looks at the pending rows (when,
    // highest id).
    static constexpr std::chrono::milliseconds kSettle{150};
    struct Settling {
        std::function<std::optional<std::chrono::steady_clock::time_point>()> lastNotice;
        std::vector<std::pair<std::chrono::steady_clock::time_point, int32_t>> looks;
    };
    Settling settle;
    // Called in the cycle as soon as a batch's kitchen tickets are recorded
    // (the kitchen screen shows them); may be empty. Must not throw.
    std::function<void()> ticketsRecorded;
    // Called at the start of a cycle and before each of its writes, with the
    // tablet transaction of the write when there is one (the lease is renewed
    // in it): throws when this relay is no longer the active one
    // (relay/Lease.h). Empty: one relay only, nothing to fence.
    std::function<void(db::Transaction* within)> fence;

    // Runs one cycle and keeps how it ended. Returns "" when it ended
    // cleanly, otherwise its error text (a database that cannot be reached
    // named with its text, as at start). While the same error repeats the
    // failures count up, and the pause before the next cycle grows.
    std::string runCycle(const std::function<void()>& cycle, const db::Connection& mainDb,
                         const db::Connection& tabletDb);
    // The same in two halves, for a cycle worked in steps: a step's error
    // text ("" when none), and the end of the cycle with it.
    std::string cycleError(const std::function<void()>& step, const db::Connection& mainDb,
                           const db::Connection& tabletDb);
    void cycleEnded(const std::string& error);
    int failures() const { return failures_; }
    const std::string& lastError() const { return lastError_; }
    int pauseMs() const;

    // "Banco de dados <which> (<database text>): <error>".
    static std::string databaseErrorText(const db::Connection& c, const std::string& which,
                                         const std::string& error);

private:
    int failures_ = 0;
    std::string lastError_;
};

// The pause before the next cycle, in milliseconds: 5 s after a cycle that
// ended cleanly (failures 0) or at its first failure; while the same error
// repeats, 10 s, 20 s, 40 s, then 60 s at most.
int cyclePauseMs(int consecutiveFailures);

}  // namespace gustel
