#pragma once

#include "pool/WorkerPool.h"
#include "progress/ProgressRange.h"

#include <cstdint>

namespace sorvane::classification {

/// The shared record of the histogram updaters: the queue of feature planes (5 down to 0)
/// with its mutex and flags, and the fields the queue and the workers share under that
/// mutex.
struct HistogramPool {
    WorkerPool queue;
    std::uint8_t changed = 0;   ///< some plane was recomputed
    ProgressRange range;        ///< reported to as planes are done
    int planesDone = 0;         ///< planes done so far in this run
};

} // namespace sorvane::classification
