#include "classification/HistogramUpdaters.h"

#include "classification/AnalysisState.h"
#include "classification/CellAccumulators.h"
#include "core/FaultInjection.h"
#include "image/ArrayBoxes.h"
#include "morphology/LineFilters.h"
#include "pool/ProcessorCount.h"
#include "progress/NxUI.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace sorvane::classification {

namespace {

constexpr int kFirstPlane = kHistogramPlanes - 1;

// The image box with every coordinate divided by the cell size (C division); an empty
// image has no cells.
IntBox cellGridBox(const IntBox& image, int s)
{
    return isBoxEmpty(image) ? IntBox() : boxDivide(image, s);
}

// min(2 * overlap + 1, cells), at least 1: an odd window centred on its cell.
int windowFor(int overlap, int cells)
{
    const std::int64_t c = 2 * std::int64_t{overlap} + 1;
    return static_cast<int>(std::clamp<std::int64_t>(c, 1, cells));
}

int cellStart(int imageLower, int s, int f) { return static_cast<int>(std::max<std::int64_t>(imageLower, std::int64_t{s} * f)); }

// One past the cell's last pixel, but never past the image's inclusive upper corner: the
// blocks of the cell's last pixels reach one further.
int cellEnd(int imageUpper, int s, int f)
{
    return static_cast<int>(std::min<std::int64_t>(imageUpper, std::int64_t{s} * (std::int64_t{f} + 1)));
}

// Rows of cells counted between two reports of a plane in hand: at 48 MP a plane's count
// takes about half a second, and the six planes, counted side by side, finish together.
constexpr int kCellRowsPerReport = 16;

// Counts the pixels of plane k into its cells; range gets the rows of cells done every
// kCellRowsPerReport rows (none before the first such batch, so a small grid reports nothing).
void accumulateCells(HistogramPlane& cells, const AnalysisState& state, int k, ProgressRange range)
{
    const IntBox grid = arrayDomain(cells);
    const IntBox& image = state.imageBox;
    const int s = state.params.resolution;
    const int bits = state.params.colourBits;
    const int mode = state.params.interpolation;
    if (mode < 0 || mode > 3)
        return;   // the cells keep their default histograms
    const FeaturePlane plane = featurePlane(state.featureImage, k);
    BlockRanges ranges;   // of one row of cells at a time: the rows its blocks start on
    CellBins work;
    for (int f = grid.lower[0]; f <= grid.upper[0]; ++f) {
        const int top = cellStart(image.lower[0], s, f);
        const int end = cellEnd(image.upper[0], s, f);
        if (mode <= 1)
            buildBlockRanges(plane, top, std::min(std::max(top, end - 1), image.upper[0]), ranges);
        for (int g = grid.lower[1]; g <= grid.upper[1]; ++g) {
            const IntPoint l(top, cellStart(image.lower[1], s, g));
            const IntPoint u(end, cellEnd(image.upper[1], s, g));
            Histogram1D& h = cells(f, g);
            switch (mode) {
            case 0: accumulateRange(h, l, u, ranges, bits, work); break;
            case 1: accumulateRangeFast(h, l, u, ranges, bits, work); break;
            case 2: accumulateMedian(h, l, u, plane, bits, work); break;
            default: accumulateMedianFast(h, l, u, plane, bits, work); break;
            }
        }
        const int rowsDone = f - grid.lower[0] + 1;
        if (rowsDone % kCellRowsPerReport == 0)
            range.progress(static_cast<float>(rowsDone) / static_cast<float>(grid.upper[0] - grid.lower[0] + 1));
    }
}

// Bins to the density per value, with the two end bins kept above 0.
void normalise(HistogramPlane& plane)
{
    for (auto it = plane.begin(); it != plane.end(); ++it) {
        Histogram1D& h = *it;
        for (std::int32_t& c : h.counts)
            c >>= h.shift;
        h.counts.front() = std::max(h.counts.front(), 1);
        h.counts.back() = std::max(h.counts.back(), 1);
    }
}

} // namespace

bool planeHistogramsStale(const AnalysisState& state, int k)
{
    const ClassificationParameters& p = state.params;
    const ParameterSnapshot& s = state.planeSnapshots[static_cast<std::size_t>(k)];
    return p.colourBits != s.colourBits || p.interpolation != s.interpolation || p.resolution != s.resolution
        || p.overlap != s.overlap || (p.parameterVersion != s.parameterVersion && s.parameterVersion <= 2);
}

bool updatePlaneHistogram(AnalysisState& state, int k, ProgressRange range)
{
    if (!planeHistogramsStale(state, k))
        return false;
    HistogramPlane cells;
    const IntBox grid = arrayDomain(state.cellHistograms);
    resizeArrayToBox(grid, cells);
    if (cells.numElements() == 0)
        return true;
    // The count takes nine tenths of a plane's time; the window sums (in cells, far fewer
    // than the pixels) report nothing.
    accumulateCells(cells, state, k, range.split(0.9f));

    // The window sum, one direction at a time, in place along the first index; cells the
    // centred window does not fit copy the nearest cell it fits.
    const HistogramMerge merge{state.params.colourBits};
    const int c0 = windowFor(state.params.overlap, cells.extent(0));
    const int c1 = windowFor(state.params.overlap, cells.extent(1));
    const IntBox v0 = placedLineFilter(cells, grid, cells, c0, IntPoint(-(c0 / 2), 0), merge, ProgressRange());
    extendBoxEdges(cells, v0, HistogramCopy());
    HistogramPlane out = cellPlane(state.cellHistograms, k);
    const IntBox v1 = placedLineFilterAcross(cells, grid, out, c1, IntPoint(0, -(c1 / 2)), merge, ProgressRange());
    extendBoxEdges(out, v1, HistogramCopy());
    normalise(out);
    return true;
}

int nextHistogramPlane(AnalysisState& state)
{
    return state.histogramPool.queue.nextItem();
}

namespace {

// The planes done and the shares of the planes in hand as one fraction of the run, reported
// when it moved forward. Under the queue's lock.
void reportPlanes(HistogramPool& pool)
{
    if (pool.range.target() == nullptr)
        return;
    float f = 1.0f;
    if (pool.planesDone < kHistogramPlanes) {
        float done = static_cast<float>(pool.planesDone);
        for (const float share : pool.inHand)
            done += share;
        f = std::min(done / static_cast<float>(kHistogramPlanes), 1.0f);
    }
    if (f > pool.reported) {
        pool.reported = f;
        pool.range.progress(f);
    }
}

// A worker's reports of the plane in hand, into the pool's fraction under the queue's lock.
// A stop there leaves the plane before it writes the state's cells.
class PlaneReports final : public dravik::utility::NxUI {
public:
    PlaneReports(HistogramPool& pool, int plane) : pool_(pool), plane_(static_cast<std::size_t>(plane)) {}

    void progress(float fraction, const std::string&) override
    {
        pool_.queue.locked([&] {
            pool_.inHand[plane_] = fraction;
            reportPlanes(pool_);
        });
    }

private:
    HistogramPool& pool_;
    std::size_t plane_;
};

} // namespace

template <int Planes, int Variant>
void HistogramUpdater<Planes, Variant>::operator()()
{
    HistogramPool& pool = state->histogramPool;
    for (int k = plane; k != -1; k = nextHistogramPlane(*state)) {
        faultPoint("histogramPlane");
        PlaneReports reports(pool, k);
        const bool recomputed =
            updatePlaneHistogram(*state, k, pool.range.target() != nullptr ? ProgressRange(&reports) : ProgressRange());
        // Reported as each plane is done, and within a large plane as its cells are counted:
        // the six are handed out at once, so a report as a plane is taken would say "done"
        // at the start. A stop at a plane's end ends the run after the planes in hand.
        pool.queue.locked([&] {
            pool.changed |= recomputed ? 1 : 0;
            pool.inHand[static_cast<std::size_t>(k)] = 0.0f;
            ++pool.planesDone;
            reportPlanes(pool);
        });
    }
}

template struct HistogramUpdater<kHistogramPlanes, 0>;

bool runHistogramUpdaters(AnalysisState& state, ProgressRange range)
{
    const int s = state.params.resolution;
    if (s < 1)
        throw std::invalid_argument("histogram cell size below 1");
    if (!isBoxEmpty(state.imageBox) && !boxEquals(arrayDomain(state.featureImage), state.imageBox))
        throw std::invalid_argument("feature image does not cover the image box");
    const IntBox grid = cellGridBox(state.imageBox, s);
    // Fresh default histograms whenever the extents change; the same cells rebased otherwise.
    resizeArrayToBox(grid, state.cellHistograms);

    HistogramPool& pool = state.histogramPool;
    pool.range = range.split(1.0f);
    pool.changed = 0;
    pool.planesDone = 0;
    pool.inHand.fill(0.0f);
    pool.reported = 0.0f;
    pool.queue.reset(kFirstPlane);
    // The planes are independent (each writes its own plane of the cells), so they run side
    // by side; no more workers than planes. The starter hands each worker its first plane.
    const int workers = std::min(processorCount(), kHistogramPlanes);
    pool.queue.run(workers, [&state](int) {
        const int first = nextHistogramPlane(state);
        return HistogramUpdater<kHistogramPlanes, 0>{&state, first};
    });
    return pool.changed != 0;
}

} // namespace sorvane::classification
