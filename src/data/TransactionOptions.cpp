/*
 * Writes TransactionOptions as a Firebird transaction parameter block, in a fixed order: the
 * version byte, the access mode, the isolation items, wait or nowait, and, with wait, an optional
 * lock timeout item. Each option maps to one or two isc_tpb constants from the Firebird client
 * header.
 */
#include "data/TransactionOptions.h"

#include <firebird/Interface.h>

#include <cstdint>

namespace gustel::db {

std::vector<unsigned char> transactionParameters(const TransactionOptions& options) {
    using O = TransactionOptions;
    std::vector<unsigned char> tpb = {isc_tpb_version3};
    tpb.push_back(options.access == O::Access::ReadWrite ? isc_tpb_write : isc_tpb_read);
    switch (options.isolation) {
        case O::Isolation::Consistency: tpb.push_back(isc_tpb_consistency); break;
        case O::Isolation::Concurrency: tpb.push_back(isc_tpb_concurrency); break;
        case O::Isolation::ReadCommitted:
            // Read committed is always followed by a record-version item saying whether committed
            // record versions are read as they are or the newest one is waited for.
            tpb.insert(tpb.end(), {isc_tpb_read_committed, isc_tpb_rec_version});
            break;
        case O::Isolation::ReadCommittedNoRecordVersion:
            tpb.insert(tpb.end(), {isc_tpb_read_committed, isc_tpb_no_rec_version});
            break;
    }
    tpb.push_back(options.wait ? isc_tpb_wait : isc_tpb_nowait);
    // The timeout is written only with wait; with nowait it is dropped, and a zero duration still
    // counts as set and is written as one zero byte.
    if (options.wait && options.lockTimeout) {
        // A whole number of seconds, in as few bytes as it takes, lowest first.
        auto seconds = static_cast<uint32_t>(options.lockTimeout->count());
        std::vector<unsigned char> value;
        do {
            value.push_back(static_cast<unsigned char>(seconds & 0xFF));
            seconds >>= 8;
        } while (seconds);
        // Example: 300 s is 0x012C, giving bytes 2C 01 with length 2; 70000 s is 0x011170, three
        // bytes 70 11 01, which this widens to four with a zero high byte.
        if (value.size() == 3) value.push_back(0);
        tpb.push_back(isc_tpb_lock_timeout);
        tpb.push_back(static_cast<unsigned char>(value.size()));
        tpb.insert(tpb.end(), value.begin(), value.end());
    }
    return tpb;
}

}  // namespace gustel::db
