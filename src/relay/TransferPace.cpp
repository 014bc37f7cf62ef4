/*
 * Takes printed row ids off the transfer queue, and sizes the next transfer piece from the pace of
 * the last one.
 */
#include "relay/TransferPace.h"

#include <algorithm>

namespace gustel {

std::vector<int32_t> TransferQueue::take(size_t count) {
    std::vector<int32_t> ids;
    while (ids.size() < count && !empty()) {
        // The ids of earlier cycles go out first: the current cycle's ids start only once earlier
        // is empty.
        std::deque<int32_t>& from = earlier.empty() ? now : earlier;
        ids.push_back(from.front());
        from.pop_front();
    }
    return ids;
}

void queueTransfer(std::deque<int32_t>& queue, const OrderBatch& rows) {
    for (const OrderRow& row : rows) queue.push_back(row.id);
}

size_t nextTransferRows(size_t rows, size_t taken, std::chrono::steady_clock::duration took) {
    // The duration is counted as at least 1 ms, so that a piece that took no time does not divide
    // by zero.
    const double ms = std::max(1.0, std::chrono::duration<double, std::milli>(took).count());
    const double paced = static_cast<double>(taken) * static_cast<double>(kTransferPiece.count()) / ms;
    // With rows 20, taken 20 and 50 ms, paced is 20·100/50 = 40, which is clamped to 30 (1.5·20).
    // A short piece of 8 rows in 200 ms gives paced 4, which is raised to 10 (20/2).
    if (taken == rows || paced < static_cast<double>(rows))
        rows = std::clamp(static_cast<size_t>(std::clamp(paced, static_cast<double>(rows) / 2,
                                                         static_cast<double>(rows) * 1.5)),
                          kLeastTransferRows, kMostTransferRows);
    return rows;
}

}  // namespace gustel
