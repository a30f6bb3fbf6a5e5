#pragma once
// Items, or row bands of a box, on a worker pool of their own, for kernels whose items are
// independent: each item writes only its own part, so any worker count gives the same bytes.

#include "geometry/Boxes.h"
#include "pool/ProcessorCount.h"
#include "pool/RowBands.h"
#include "pool/WorkerPool.h"
#include "progress/ProgressRange.h"

#include <algorithm>
#include <cstddef>

namespace sorvane {

/// Runs body(item) for items count - 1 down to 0 on min(processorCount(), count) workers of a
/// pool of its own, and returns once every item is done. A worker's exception ends the run as
/// WorkerPool::run raises it; items not yet taken then stay undone. Starting thread: the body
/// must not make or drop array views.
/// range gets the share of items done as each item finishes, under the pool's lock (one
/// report at a time); SvExCancel from a report ends the run as a worker's cancel does, and
/// the items not yet taken stay undone.
template <class Body> void runPoolItems(int count, Body&& body, ProgressRange range = ProgressRange())
{
    if (count <= 0)
        return;
    WorkerPool pool;
    pool.reset(count - 1);
    int done = 0;
    pool.run(std::min(processorCount(), count), [&](int) {
        return [&] {
            for (int item = pool.nextItem(); item != -1; item = pool.nextItem()) {
                body(item);
                if (range.target() != nullptr)
                    pool.locked([&] { range.progress(static_cast<float>(++done) / static_cast<float>(count)); });
            }
        };
    });
}

/// Runs work(first, last) over the parts of `part` elements (the last may be shorter) of 0 .. n
/// as runPoolItems runs its items; a single part runs on the calling thread.
template <class Work> void runPoolParts(std::size_t n, std::size_t part, Work&& work)
{
    if (n <= part) {
        work(std::size_t{0}, n);
        return;
    }
    runPoolItems(static_cast<int>((n + part - 1) / part), [&](int item) {
        const std::size_t first = static_cast<std::size_t>(item) * part;
        work(first, std::min(n, first + part));
    });
}

/// Runs body(first, last, band) for every band of `bandRows` rows of box (cut as RowBands cuts
/// them; band numbers from 0) as runPoolItems runs its items, reporting to range as it does.
template <class Body> void runRowBands(const IntBox& box, int bandRows, Body&& body, ProgressRange range = ProgressRange())
{
    const RowBands bands(box, bandRows);
    runPoolItems(bands.count, [&](int band) { body(bands.first(band), bands.last(band), band); }, range);
}

} // namespace sorvane
