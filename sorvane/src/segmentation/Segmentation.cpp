#include "segmentation/Segmentation.h"

#include "classification/AnalysisState.h"
#include "classification/HistogramUpdaters.h"
#include "segmentation/EdgeWidths.h"
#include "segmentation/GradientUpdaters.h"
#include "segmentation/SegmentLabels.h"

#include "pool/ProcessorCount.h"
#include "pool/WorkerPool.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace sorvane::classification {

namespace {

constexpr int kWatershedFirstLine = 1371;

bool anyPlaneFlag(const AnalysisState& state)
{
    return std::any_of(state.planeFlags.begin(), state.planeFlags.end(), [](std::uint8_t f) { return f != 0; });
}

// Step 1 is run here unless cellsChanged holds what it returned when run beforehand (its
// share of the range then passes unreported).
bool runSteps(AnalysisState& state, ProgressRange& range, std::optional<bool> cellsChanged)
{
    // Each step ends at a fixed share of the phase and starts where the previous one ended.
    ProgressRange cells = range.split(0.14285715f);
    bool changed = cellsChanged ? *cellsChanged : runHistogramUpdaters(state, cells);
    changed = watershedFirstAllPlanes(state, changed, range.split(0.2857143f)) || changed;
    changed = runGradientUpdaters(state, changed, range.split(0.42857143f)) || changed;
    changed = estimateEdgeWidths(state, changed, range.split(0.44285715f)) || changed;
    changed = buildSegmentLabels(state, changed, range.split(1.0f)) || changed;
    return changed;
}

// Calls mode(peakBin, valleyBin) for each of h's modes in order, as findHistogramModes
// records them.
template <class OnMode> void forEachHistogramMode(const Histogram1D& h, float tolerance, OnMode&& mode)
{
    const double t = tolerance;
    const int b0 = h.firstBin();
    const int b1 = h.lastBin();
    int peak = b0;
    int valley = -1;
    for (int i = b0 + 1; i <= b1; ++i) {
        const std::int32_t c = h.bin(i);
        if (valley == -1) {
            if (c > h.bin(peak))
                peak = i;
            else if (h.bin(peak) > t * c)
                valley = i;
        } else {
            if (h.bin(valley) > c) {
                valley = i;
            } else if (c > t * h.bin(valley)) {
                mode(peak, valley);
                peak = i;
                valley = -1;
            }
        }
    }
    mode(peak, -1);
}

// The number of records plane's histograms give, the sentinel included.
std::size_t modeRecords(const HistogramPlane& plane, float tolerance)
{
    std::size_t n = 1;
    for (auto it = plane.begin(); it != plane.end(); ++it)
        forEachHistogramMode(*it, tolerance, [&n](int, int) { ++n; });
    return n;
}

bool planeModesStale(const AnalysisState& state, bool force, int k)
{
    // == is false when either side is NaN, so an unordered pair counts as a change.
    return force || !(state.params.featureTol == state.planeSnapshots[static_cast<std::size_t>(k)].featureTol);
}

void rebuildPlaneModes(AnalysisState& state, int k, HistogramPlane& plane)
{
    const float tolerance = state.params.featureTol;
    ModeList& list = state.modeLists[static_cast<std::size_t>(k)];
    // Sized once: a camera photo's list is megabytes long, and each step of a doubling
    // growth (and a shrink to fit after it) would be fresh memory to touch. Counting the
    // modes first costs less than touching that memory.
    ModeList().swap(list);
    list.reserve(modeRecords(plane, tolerance));
    pushSentinelMode(state, k);
    for (auto it = plane.begin(); it != plane.end(); ++it) {
        Histogram1D& h = *it;
        const std::size_t begin = list.size();
        h.firstMode = static_cast<std::int32_t>(begin);
        findHistogramModes(h, list, tolerance);
        h.endMode = static_cast<std::int32_t>(list.size());
        for (std::size_t r = begin; r < list.size(); ++r) {
            list[r].histogram = &h;
            list[r].peakCount = h.bin(list[r].peakBin);
        }
    }
    for (HistogramMode& r : list) {
        if (r.valleyBin == -1) {
            r.valleyBin = 256;
            r.valleyCount = 0;
        } else {
            r.valleyCount = r.histogram->bin(r.valleyBin);
        }
    }
    for (auto it = plane.begin(); it != plane.end(); ++it)
        chooseBestSplit(*it, list);
}

} // namespace

bool segmentationRuns(const AnalysisState& state) { return anyPlaneFlag(state); }

bool runCellHistogramStep(AnalysisState& state, ProgressRange range)
{
    try {
        return runHistogramUpdaters(state, range);
    } catch (...) {
        storeSnapshots(kInvalidSnapshot, state);
        throw;
    }
}

bool runSegmentationPhase(AnalysisState& state, ProgressRange range, std::optional<bool> cellsChanged)
{
    if (!anyPlaneFlag(state)) {
        if (range.target() != nullptr)
            range.progress(1.0f);
        return false;
    }
    bool changed = false;
    try {
        changed = runSteps(state, range, cellsChanged);
    } catch (...) {
        // Half-written results stay; invalid snapshots make the next run redo every step.
        storeSnapshots(kInvalidSnapshot, state);
        throw;
    }
    state.planeSnapshots.fill(state.params);
    if (anyPlaneFlag(state))
        state.segmentationSnapshot = state.params;
    return changed;
}

bool watershedFirstAllPlanes(AnalysisState& state, bool force, ProgressRange range)
{
    // The planes are independent, so each is rebuilt on a worker of its own: on one thread
    // the six took longer than the count of the cells' modes on all of them.
    std::array<HistogramPlane, kHistogramPlanes> planes;   // views made here, never on a worker
    std::vector<int> stale;
    for (int k = 0; k < kHistogramPlanes; ++k) {
        if (planeModesStale(state, force, k)) {
            stale.push_back(k);
            planes[static_cast<std::size_t>(k)].reference(cellPlane(state.cellHistograms, k));
        }
    }
    if (stale.empty())
        return false;
    const auto count = static_cast<int>(stale.size());
    const bool reports = range.target() != nullptr;
    int done = 0;
    WorkerPool pool;
    pool.reset(count - 1);
    pool.run(std::min(processorCount(), count), [&](int) {
        return [&] {
            const auto started = [&](int item) {
                if (item != -1 && reports)
                    range.progress(static_cast<float>(done) / static_cast<float>(count),
                                   checkpointMessage(kSegmentationHeader, kWatershedFirstLine, "Watershed first"));
            };
            for (int item = pool.nextItem(started); item != -1; item = pool.nextItem(started)) {
                const int k = stale[static_cast<std::size_t>(item)];
                rebuildPlaneModes(state, k, planes[static_cast<std::size_t>(k)]);
                if (reports)
                    pool.locked([&] { range.progress(static_cast<float>(++done) / static_cast<float>(count)); });
            }
        };
    });
    return true;
}

void pushSentinelMode(AnalysisState& state, int k)
{
    HistogramMode m;
    m.peakBin = 0;
    m.valleyBin = -1;
    m.valleyCount = 0;
    m.histogram = &state.emptyHistogram;
    m.peakCount = state.emptyHistogram.bin(0);
    state.modeLists[static_cast<std::size_t>(k)].push_back(m);
}

bool watershedFirstPlane(AnalysisState& state, bool force, int k, ProgressRange range)
{
    if (!planeModesStale(state, force, k))
        return false;
    HistogramPlane plane = cellPlane(state.cellHistograms, k);
    range.progress(0.0f, range.target() != nullptr
                             ? checkpointMessage(kSegmentationHeader, kWatershedFirstLine, "Watershed first")
                             : std::string());
    rebuildPlaneModes(state, k, plane);
    range.progress(1.0f);
    return true;
}

void findHistogramModes(const Histogram1D& h, ModeList& list, float tolerance)
{
    forEachHistogramMode(h, tolerance, [&list](int peak, int valley) {
        HistogramMode m;
        m.peakBin = peak;
        m.valleyBin = valley;
        list.push_back(m);
    });
}

void chooseBestSplit(Histogram1D& h, ModeList& m)
{
    const int first = h.firstMode;
    const int last = h.endMode - 1;
    if (first >= last) {
        h.bestSplit = -1;
        return;
    }
    const auto at = [&m](int i) -> HistogramMode& { return m[static_cast<std::size_t>(i)]; };
    int best = first;
    for (int s = first; s < last; ++s) {
        HistogramMode& ms = at(s);
        int left = s;
        for (int j = s - 1; j >= first && at(j).valleyCount >= ms.valleyCount; --j)
            if (at(j).peakCount > at(left).peakCount)
                left = j;
        int right = s + 1;
        for (int k = s + 2; k <= last && at(left).peakCount > at(right).peakCount; ++k) {
            if (at(k).peakCount > at(right).peakCount)
                right = k;
            if (at(k).valleyCount < ms.valleyCount)
                break;
        }
        ms.sideCount = at(left).peakCount < at(right).peakCount ? at(left).peakCount : at(right).peakCount;
        ms.peakSpan = at(right).peakBin - at(left).peakBin;
        // A NaN ratio compares false on either side and never replaces.
        if (splitRatio(at(best)) < splitRatio(ms))
            best = s;
    }
    h.bestSplit = best;
}

} // namespace sorvane::classification
