#pragma once

#include "pool/WorkerPool.h"
#include "progress/ProgressRange.h"

namespace sorvane::classification {

/// The shared record of the gradient updaters: bands of block rows handed out from the
/// first index's first value to its last, in steps of bandHeight. Everything but
/// bandHeight is guarded by the queue's mutex while workers run.
struct GradientPool {
    WorkerPool queue;
    int bandHeight = 64;
    int first = 0;
    int next = 0;
    int last = -1;
    int columnFirst = 0;
    int columnLast = -1;
    ProgressRange range;
};

} // namespace sorvane::classification
