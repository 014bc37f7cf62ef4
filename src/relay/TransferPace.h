#pragma once
// The copy into the main database, a piece at a time: the rows waiting for
// it, and how many the next piece takes.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "relay/OrderBatch.h"

namespace gustel {

// Rows printed and recorded, waiting for their transfer, by id: they are
// copied in the order they were printed (rows printed by earlier cycles
// first, in id order) once the kitchen's work of the moment is done. Their
// values are read again a piece at a time, so that a backlog is never held
// in memory.
struct TransferQueue {
    std::deque<int32_t> earlier, now;  // printed by earlier cycles; by this one
    bool empty() const { return earlier.empty() && now.empty(); }
    void clear() { earlier.clear(), now.clear(); }
    // The next count ids (fewer when fewer wait), taken off the queue.
    std::vector<int32_t> take(size_t count);
};

void queueTransfer(std::deque<int32_t>& queue, const OrderBatch& rows);

// How long a piece of transfer should take, and the rows it takes: the
// commits cost the same for one row or a hundred, so the next piece takes as
// many rows as would take kTransferPiece at the pace of the last one (at most
// half as many again, at least half as many). The commits' waits on the
// server count (the relay's thread is its own): a new order waits for at
// most one piece before its ticket.
inline constexpr std::chrono::milliseconds kTransferPiece{100};
inline constexpr size_t kFirstTransferRows = 20, kLeastTransferRows = 5, kMostTransferRows = 200;

// The rows the next piece takes, after a piece that asked for rows, took
// taken and lasted took. A piece that took fewer rows than it asked for
// (the queue's last) changes the count only when it was slower than the
// pace.
size_t nextTransferRows(size_t rows, size_t taken, std::chrono::steady_clock::duration took);

}  // namespace gustel
