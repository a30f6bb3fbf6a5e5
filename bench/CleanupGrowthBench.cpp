// The segment-label clean-up alone, one worker, on the segment labels of the 12 MP standard
// photograph and of its two-by-two mosaic (bench/MosaicPhoto.h), in the same process: a
// clean-up whose cost follows the pixels takes four times as long on the mosaic.
//
// The labels are made once per photograph (edge image with kManyWorkers, then the segment
// labels' flood) and kept for the process; each timed run cleans a fresh copy of them.
//
// Counters, mosaic over photograph, from the fastest of the runs of each: "cleanup_x4" and
// "cleanup_cpu_x4" the whole clean-up's wall and CPU time; "keep_cpu_x4", "gaps_cpu_x4" and
// "relabel_cpu_x4" its three steps' CPU times, each step run on its own; "segments_x4", "holes_x4" and "components_x4" the
// segmentation's label count, the pixels the first step leaves 0 and the segments after the
// clean-up. "fresh_bpp12" and "fresh_bpp48" are the bytes per pixel of storage the whole
// clean-up touches for the first time (the rise of the peak resident size): on a virtual
// machine a first touch can cost more than the work done in the memory, and what it costs
// follows the state the machine's free memory is in, not the clean-up. "cleanup_ms12" and
// "cleanup_ms48" are the whole clean-up's wall times.
#include "BenchTiming.h"
#include "EdgeImagePrep.h"
#include "MosaicPhoto.h"
#include "WorkerRuns.h"

#include "classification/ClassificationState.h"
#include "image/ArrayBoxes.h"
#include "segmentation/SegmentLabelCleanup.h"
#include "segmentation/SegmentLabels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

namespace {

using namespace sorvane;
using tessaro::testsupport::PhotoSize;

// The segment labels as the clean-up receives them in an analysis.
struct CleanupInput {
    blitz::Array<std::int32_t, 2> frame;
    std::int32_t count = 0;
    float imageTol = 0.0f;
    IntBox box;
};

std::optional<CleanupInput> makeCleanupInput(int size)
{
    const auto photo = benchphotos::photoOfSize(size);
    if (!photo)
        return std::nullopt;
    benchprep::EdgeImageSession session(*photo);
    ClassificationState& st = session.state();
    workerruns::withWorkers(workerruns::kManyWorkers,
                            [&] { classification::buildSegmentLabels(st, true, ProgressRange()); });
    CleanupInput in;
    in.frame.reference(st.segmentLabelFrame.copy());
    in.count = st.segmentCount;
    in.imageTol = st.params.imageTol;
    in.box = st.imageBox;
    return in;
}

// 0: the 12 MP photograph, 1: its mosaic.
const std::optional<CleanupInput>& cleanupInputOf(int which)
{
    static std::array<std::optional<std::optional<CleanupInput>>, 2> cache;
    auto& slot = cache[static_cast<std::size_t>(which)];
    if (!slot)
        slot = makeCleanupInput(which == 0 ? static_cast<int>(PhotoSize::Large) : benchphotos::kMosaicSize);
    return *slot;
}

// The fastest run so far of each figure, and the counts, of one photograph.
struct CleanupFigures {
    double wall = 1e30, cpu = 1e30, keep = 1e30, gaps = 1e30, relabel = 1e30;
    double fresh = 0.0;   // bytes per pixel first touched by the last whole clean-up
    std::int64_t holes = 0, components = 0;
};

double cpuSecondsOf(auto&& work)
{
    const double t0 = workerruns::processCpuSeconds();
    work();
    return workerruns::processCpuSeconds() - t0;
}

double pixelsOf(const IntBox& box)
{
    return static_cast<double>(box.upper[0] - box.lower[0] + 1) * static_cast<double>(box.upper[1] - box.lower[1] + 1);
}

// A figure of /proc/self/status in kB (0 where it cannot be read).
long statusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(key);
    while (std::getline(status, line))
        if (line.compare(0, length, key) == 0)
            return std::atol(line.c_str() + length);
    return 0;
}

void timeWholeCleanup(const CleanupInput& in, CleanupFigures& f)
{
    blitz::Array<std::int32_t, 2> frame = in.frame.copy();
    std::int32_t count = in.count;
    // The peak resident size starts again from the present one ("5" to clear_refs), so the
    // peak's rise is the storage the clean-up touches for the first time.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long resident = statusKb("VmRSS:");
    const double t0 = workerruns::processCpuSeconds();
    const double wall = benchtiming::secondsOf([&] { cleanSegmentLabels(in.imageTol, in.box, frame, count); });
    f.cpu = std::min(f.cpu, workerruns::processCpuSeconds() - t0);
    f.wall = std::min(f.wall, wall);
    f.fresh = 1024.0 * static_cast<double>(statusKb("VmHWM:") - resident) / pixelsOf(in.box);
    f.components = count;
}

// The three steps as cleanSegmentLabels runs them, each timed on its own.
void timeCleanupSteps(const CleanupInput& in, CleanupFigures& f)
{
    blitz::Array<std::int32_t, 2> frame = in.frame.copy();
    fillOutsideBox(frame, in.box, 0);
    f.keep = std::min(f.keep, cpuSecondsOf([&] { keepSharedLabels(in.box, frame); }));
    f.holes = blitz::count(viewOverBox(frame, in.box) == 0);
    f.gaps = std::min(f.gaps, cpuSecondsOf([&] { fillLabelGaps(in.box, frame, in.count); }));
    fillOutsideBox(frame, in.box, -2);
    std::int32_t count = 0;
    f.relabel = std::min(f.relabel, cpuSecondsOf([&] { relabelComponents(in.box, frame, count); }));
}

void BM_CleanupGrowth(benchmark::State& state)
{
    const auto& small = cleanupInputOf(0);
    const auto& large = cleanupInputOf(1);
    if (!small || !large) {
        state.SkipWithError(tessaro::testsupport::kPhotoNotInstalled);
        return;
    }
    state.SetLabel("12 MP and its two-by-two mosaic, one worker");
    CleanupFigures s, l;
    for (auto _ : state) {
        // The two photographs alternate, so both meet the same load.
        workerruns::withWorkers(1, [&] {
            timeWholeCleanup(*small, s);
            timeWholeCleanup(*large, l);
            timeCleanupSteps(*small, s);
            timeCleanupSteps(*large, l);
        });
        state.SetIterationTime(l.wall);
    }
    state.counters["cleanup_x4"] = l.wall / s.wall;
    state.counters["cleanup_cpu_x4"] = l.cpu / s.cpu;
    state.counters["keep_cpu_x4"] = l.keep / s.keep;
    state.counters["gaps_cpu_x4"] = l.gaps / s.gaps;
    state.counters["relabel_cpu_x4"] = l.relabel / s.relabel;
    state.counters["segments_x4"] = static_cast<double>(large->count) / small->count;
    state.counters["holes_x4"] = static_cast<double>(l.holes) / static_cast<double>(s.holes);
    state.counters["components_x4"] = static_cast<double>(l.components) / static_cast<double>(s.components);
    state.counters["fresh_bpp12"] = s.fresh;
    state.counters["fresh_bpp48"] = l.fresh;
    state.counters["cleanup_ms12"] = 1e3 * s.wall;
    state.counters["cleanup_ms48"] = 1e3 * l.wall;
}
BENCHMARK(BM_CleanupGrowth)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
