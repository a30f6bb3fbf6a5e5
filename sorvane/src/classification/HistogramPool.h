#pragma once

#include "classification/CellHistograms.h"
#include "pool/WorkerPool.h"
#include "progress/ProgressRange.h"

#include <array>
#include <cstdint>

namespace sorvane::classification {

/// The shared record of the histogram updaters: the queue of feature planes (5 down to 0)
/// with its mutex and flags, and the fields the queue and the workers share under that
/// mutex.
struct HistogramPool {
    WorkerPool queue;
    std::uint8_t changed = 0;   ///< some plane was recomputed
    ProgressRange range;        ///< reported to as planes are done and as their cells are counted
    int planesDone = 0;         ///< planes done so far in this run
    /// Per plane in hand, the share of it done (0 for the others), so that the workers'
    /// reports add up to one fraction.
    std::array<float, kHistogramPlanes> inHand{};
    float reported = 0.0f;      ///< the highest fraction reported to range in this run
};

} // namespace sorvane::classification
