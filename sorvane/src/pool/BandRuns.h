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
#include <vector>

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

/// Runs body(band) for bands 0 .. count - 1, handed out lowest first, on processorCount()
/// workers of a pool of its own, the calling thread one of them, and returns once every band
/// is done. Only the calling thread reports: reportDone(n) says bands 0 .. n - 1 are all
/// done, after each band it finished itself and once more with n = count after the join.
/// SvExCancel from reportDone stops the run as a worker's cancel does (see WorkerPool::run:
/// a worker's exception ends the run after the join, bands not yet taken stay undone).
/// The body must not make or drop array views (it runs on several threads).
template <class Body, class Report> void runBandsInOrder(int count, Body&& body, Report&& reportDone)
{
    if (count <= 0)
        return;
    WorkerPool pool;
    pool.reset(count - 1);
    std::vector<char> done(static_cast<std::size_t>(count), 0);
    int prefix = 0;   // bands 0 .. prefix - 1 are done; guarded by the pool's mutex
    auto bands = [&](bool reports) {
        for (int item = pool.nextItem(); item != -1; item = pool.nextItem()) {
            const int band = count - 1 - item;
            body(band);
            int n = 0;
            pool.locked([&] {
                done[static_cast<std::size_t>(band)] = 1;
                while (prefix < count && done[static_cast<std::size_t>(prefix)] != 0)
                    ++prefix;
                n = prefix;
            });
            if (reports)
                reportDone(n);
        }
    };
    auto own = [&] { bands(true); };
    pool.runWithCaller(std::min(processorCount(), count), [&](int) { return [&] { bands(false); }; }, own);
    reportDone(count);
}

} // namespace sorvane
