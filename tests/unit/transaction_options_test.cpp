// The transaction parameter block written from typed options.
#include <gtest/gtest.h>
#include <ibase.h>

#include <chrono>
#include <vector>

#include "data/TransactionOptions.h"

namespace gustel::db {
namespace {

using Bytes = std::vector<unsigned char>;
using O = TransactionOptions;
using std::chrono::seconds;

// Access, isolation, waiting and lock timeout are turned into a parameter block, checked byte for
// byte. A wait without end omits the timeout, and no wait drops it even when one is given.
TEST(TransactionOptions, ParameterBlock) {
    struct Case {
        const char* what;
        O options;
        // After the access and isolation tags the timeout follows as a length byte and then its
        // little-endian bytes. 10 gives 1, 10 and 300 (0x012C) gives 2, 44, 1, while 70000
        // (0x011170) is written in four bytes.
        Bytes tpb;
    };
    const Case cases[] = {
        // The connection's writing and reading transactions, as they always were.
        {"read-committed write, 10 s lock wait",
         {O::Access::ReadWrite, O::Isolation::ReadCommitted, true, seconds(10)},
         {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait,
          isc_tpb_lock_timeout, 1, 10}},
        {"read-committed read, 10 s lock wait",
         {O::Access::ReadOnly, O::Isolation::ReadCommitted, true, seconds(10)},
         {3, 8, 15, 17, 6, 21, 1, 10}},
        {"lock wait of 1 s",
         {O::Access::ReadWrite, O::Isolation::ReadCommitted, true, seconds(1)},
         {3, 9, 15, 17, 6, 21, 1, 1}},
        {"lock wait without end",
         {O::Access::ReadWrite, O::Isolation::ReadCommitted, true, std::nullopt},
         {3, 9, 15, 17, 6}},
        {"no wait (a timeout means nothing)",
         {O::Access::ReadWrite, O::Isolation::ReadCommittedNoRecordVersion, false, seconds(5)},
         {3, 9, 15, 18, 7}},
        {"snapshot", {O::Access::ReadOnly, O::Isolation::Concurrency, true, std::nullopt}, {3, 8, 2, 6}},
        {"table stability",
         {O::Access::ReadWrite, O::Isolation::Consistency, false, std::nullopt},
         {3, 9, 1, 7}},
        {"lock wait of 300 s",
         {O::Access::ReadWrite, O::Isolation::ReadCommitted, true, seconds(300)},
         {3, 9, 15, 17, 6, 21, 2, 44, 1}},
        {"lock wait of 70000 s",
         {O::Access::ReadWrite, O::Isolation::ReadCommitted, true, seconds(70000)},
         {3, 9, 15, 17, 6, 21, 4, 0x70, 0x11, 0x01, 0}},
    };
    // The final check shows that default options equal the read-committed, waiting, write case
    // with no timeout.
    for (const Case& c : cases) EXPECT_EQ(transactionParameters(c.options), c.tpb) << c.what;
    // The defaults: a read-committed writing transaction that waits.
    EXPECT_EQ(transactionParameters({}), (Bytes{3, 9, 15, 17, 6}));
}

}  // namespace
}  // namespace gustel::db
