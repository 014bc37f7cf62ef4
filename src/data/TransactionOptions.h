#pragma once
// How a transaction of the server runs, as typed options: whether it may
// write, its isolation, and whether a statement waits for a row another
// transaction holds (and for how long at most). transactionParameters
// writes them as the transaction parameter block the client sends.
#include <chrono>
#include <optional>
#include <vector>

namespace gustel::db {

struct TransactionOptions {
    enum class Access { ReadWrite, ReadOnly };
    enum class Isolation {
        Consistency,    // table stability
        Concurrency,    // snapshot
        ReadCommitted,  // each statement sees what is committed, record versions read as they are
        ReadCommittedNoRecordVersion,  // ... waiting for a record's newest version to be committed
    };
    Access access = Access::ReadWrite;
    Isolation isolation = Isolation::ReadCommitted;
    // Wait for a row another transaction holds (false: fail at once).
    bool wait = true;
    // With wait: fail after this long (whole seconds) as an update conflict;
    // none: wait as long as it takes.
    std::optional<std::chrono::seconds> lockTimeout;
};

// The transaction parameter block of the options (version 3).
std::vector<unsigned char> transactionParameters(const TransactionOptions& options);

}  // namespace gustel::db
