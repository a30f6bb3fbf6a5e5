#pragma once
// Row bands of a box on a worker pool of their own, for kernels whose bands are independent:
// each band writes only its own rows, so any worker count gives the same bytes.

#include "geometry/Boxes.h"
#include "pool/ProcessorCount.h"
#include "pool/RowBands.h"
#include "pool/WorkerPool.h"
#include "progress/ProgressRange.h"

#include <algorithm>
#include <utility>

namespace sorvane {

/// Runs body(first, last, band) for every band of `bandRows` rows of box (cut as RowBands cuts
/// them; band numbers from 0) on min(processorCount(), bands) workers, and returns once every band is done. A
/// worker's exception ends the run as WorkerPool::run raises it; bands not yet taken then
/// stay undone. Starting thread: the body must not make or drop array views.
/// range gets the share of bands done as each band finishes, under the pool's lock (one
/// report at a time); SvExCancel from a report ends the run as a worker's cancel does, and
/// the bands not yet taken stay undone.
template <class Body> void runRowBands(const IntBox& box, int bandRows, Body&& body, ProgressRange range)
{
    const RowBands bands(box, bandRows);
    if (bands.count == 0)
        return;
    WorkerPool pool;
    pool.reset(bands.count - 1);
    int done = 0;
    pool.run(std::min(processorCount(), bands.count), [&](int) {
        return [&] {
            for (int band = pool.nextItem(); band != -1; band = pool.nextItem()) {
                body(bands.first(band), bands.last(band), band);
                if (range.target() != nullptr)
                    pool.locked([&] { range.progress(static_cast<float>(++done) / static_cast<float>(bands.count)); });
            }
        };
    });
}

/// As above, reporting nothing.
template <class Body> void runRowBands(const IntBox& box, int bandRows, Body&& body)
{
    runRowBands(box, bandRows, std::forward<Body>(body), ProgressRange());
}

} // namespace sorvane
