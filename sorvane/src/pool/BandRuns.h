#pragma once
// Row bands of a box on a worker pool of their own, for kernels whose bands are independent
// and report nothing: each band writes only its own rows, so any worker count gives the same
// bytes.

#include "geometry/Boxes.h"
#include "pool/ProcessorCount.h"
#include "pool/RowBands.h"
#include "pool/WorkerPool.h"

#include <algorithm>

namespace sorvane {

/// Runs body(first, last, band) for every band of `bandRows` rows of box (cut as RowBands cuts
/// them; band numbers from 0) on min(processorCount(), bands) workers, and returns once every band is done. A
/// worker's exception ends the run as WorkerPool::run raises it; bands not yet taken then
/// stay undone. Starting thread: the body must not make or drop array views.
template <class Body> void runRowBands(const IntBox& box, int bandRows, Body&& body)
{
    const RowBands bands(box, bandRows);
    if (bands.count == 0)
        return;
    WorkerPool pool;
    pool.reset(bands.count - 1);
    pool.run(std::min(processorCount(), bands.count), [&](int) {
        return [&] {
            for (int band = pool.nextItem(); band != -1; band = pool.nextItem())
                body(bands.first(band), bands.last(band), band);
        };
    });
}

} // namespace sorvane
