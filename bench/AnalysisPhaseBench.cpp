// Analyse Image taken apart: the phases of a first analysis on a new session, each timed on
// its own, in the order the driver runs them, once with one worker per pool and once with
// kManyWorkers. Shows where the time goes and which phases the cores shorten. Sizes 0..2 are
// the standard photographs, size 3 the 48 MP two-by-two mosaic of the 12 MP one.
//
// BM_AnalysisGrowth times the phases with one worker on the 12 MP photograph and on its
// two-by-two mosaic in the same process: "<phase>_x4" is the mosaic's wall time over the
// photograph's, 4 for a phase whose cost follows the pixels, and "<phase>_cpu_x4" the same
// for the process's CPU seconds, which other programs on a busy machine move far less.
// The default in-focus edge width follows the longer side, and with it the classification's
// window and the edge widths' limits, so the mosaic's analysis is also a wider-window one:
// "<phase>_cpu_x4_sameWidth" times the mosaic with the photograph's edge width instead, the
// cost of four times the pixels alone.
//
// Counters: "<phase>_ms1" and "<phase>_ms8" are a phase's times with one and with eight
// workers, "<phase>_x" the first over the second (the speed-up), "<phase>_pct" its share of
// the eight-worker whole; "totalXRead" the eight-worker whole over the best of five passes
// that read every byte of the client image, measured in this process; "cpuPerWall" the
// process's CPU time over the wall time of the eight-worker analysis.
#include "BenchTiming.h"
#include "MosaicPhoto.h"
#include "WorkerRuns.h"
#include "support/Photos.h"

#include "classification/ClassificationState.h"
#include "classification/GlobalClassification.h"
#include "classification/HistogramUpdaters.h"
#include "classification/Rancour.h"
#include "classification/StatePartition.h"
#include "outline/RegionOutlines.h"
#include "segmentation/EdgeWidths.h"
#include "segmentation/GradientUpdaters.h"
#include "segmentation/SegmentLabelCleanup.h"
#include "segmentation/SegmentLabels.h"
#include "segmentation/Segmentation.h"
#include "session/SvInSession.h"

#include <Sorvane.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace benchtiming;

namespace {

using namespace sorvane;
using tessaro::testsupport::Photo;
using tessaro::testsupport::PhotoSize;

using benchphotos::kMosaicSize;

double readSecondsOf(const Photo& photo)
{
    double best = 1e30;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = Clock::now();
        std::uint64_t sum = 0;
        for (const std::uint8_t byte : photo.rgba)
            sum += byte;
        benchmark::DoNotOptimize(sum);
        best = std::min(best, elapsedSince(t0));
    }
    return best;
}

constexpr std::array<const char*, 12> kPhases = {"classify", "featureHistograms", "flood", "histograms", "modes", "gradients",
    "edgeWidths", "segments", "cleanup", "partition", "outlines", "total"};

using PhaseTimes = std::array<double, kPhases.size()>;

// Wall seconds, the clock the phase times take unless told otherwise.
double wallSeconds() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

// The in-focus edge width a new session on the photograph takes.
int defaultEdgeWidthOf(const Photo& photo)
{
    SvLibrary* library = SvInit();
    SvSession* session = SvBeginSession(library, photo.width, photo.height, photo.rowBytes(), 1,
                                        const_cast<std::uint8_t*>(photo.data()));
    const int width = static_cast<SvInSession*>(session)->variables().inFocusEdgeWidth.value();
    SvFinish(library);
    return width;
}

// One first analysis, phase by phase as runImageAnalysis and analyseImage order them, each
// phase timed by seconds() (wall or CPU seconds); edgeWidth, when not 0, replaces the
// session's default in-focus edge width.
PhaseTimes timePhases(const Photo& photo, double (*seconds)() = wallSeconds, int edgeWidth = 0)
{
    PhaseTimes t{};
    SvLibrary* library = SvInit();
    SvSession* session = SvBeginSession(library, photo.width, photo.height, photo.rowBytes(), 1,
                                        const_cast<std::uint8_t*>(photo.data()));
    auto& s = *static_cast<SvInSession*>(session);
    if (edgeWidth != 0)
        s.variables().inFocusEdgeWidth.setStored(static_cast<float>(edgeWidth));
    ClassificationState& st = s.state();
    loadClassificationParameters(st, s.variables());
    st.featureImage.free();
    st.featureImageState = 0;
    std::size_t i = 0;
    auto timed = [&](auto&& work) {
        const double t0 = seconds();
        work();
        t[i++] = seconds() - t0;
    };
    bool changed = false;
    timed([&] { runClassificationPhase(st, ProgressRange()); });
    timed([&] { classification::buildWatershedHistograms(st.globalClassification, ProgressRange()); });
    timed([&] { classification::runWatershedPool(st.globalClassification, ProgressRange()); });
    timed([&] { changed = classification::runHistogramUpdaters(st, ProgressRange()); });
    timed([&] { changed = classification::watershedFirstAllPlanes(st, changed, ProgressRange()) || changed; });
    timed([&] { changed = classification::runGradientUpdaters(st, changed, ProgressRange()) || changed; });
    timed([&] { changed = classification::estimateEdgeWidths(st, changed, ProgressRange()) || changed; });
    timed([&] { changed = classification::buildSegmentLabels(st, changed, ProgressRange()) || changed; });
    st.planeSnapshots.fill(st.params);
    st.segmentationSnapshot = st.params;
    timed([&] { cleanSegmentLabels(st.params.imageTol, st.imageBox, st.segmentLabelFrame, st.segmentCount); });
    // What the analysis runs: the levels' labels made, then the partition with every level's votes.
    timed([&] { buildAnalysisPartition(st, ProgressRange()); });
    timed([&] {
        loadOutlineParameters(st, s.variables());
        std::vector<OutlineRecord> outlines;
        collectRegionOutlines(st.params.imageTol, st.imageBox, st.segmentLabelFrame, st.outlineShaping, outlines,
                              ProgressRange());
        benchmark::DoNotOptimize(outlines.data());
    });
    for (std::size_t k = 0; k + 1 < kPhases.size(); ++k)
        t.back() += t[k];
    SvFinish(library);
    return t;
}

void BM_AnalysisPhases(benchmark::State& state)
{
    const auto size = static_cast<int>(state.range(0));
    const auto& photo = benchphotos::cachedPhotoOfSize(size);
    if (!photo) {
        state.SkipWithError(tessaro::testsupport::kPhotoNotInstalled);
        return;
    }
    state.SetLabel(benchphotos::sizeName(size));
    const double readSeconds = readSecondsOf(*photo);
    PhaseTimes one{}, many{};
    double cpu = 0.0;
    for (auto _ : state) {
        // One worker first, then many, in the same iteration: both meet the same load.
        const PhaseTimes t1 = workerruns::withWorkers(1, [&] { return timePhases(*photo); });
        const double cpu0 = workerruns::processCpuSeconds();
        const PhaseTimes t8 = workerruns::withWorkers(workerruns::kManyWorkers, [&] { return timePhases(*photo); });
        cpu += workerruns::processCpuSeconds() - cpu0;
        for (std::size_t k = 0; k < kPhases.size(); ++k) {
            one[k] += t1[k];
            many[k] += t8[k];
        }
        state.SetIterationTime(t8.back());
    }
    const double n = static_cast<double>(state.iterations());
    for (std::size_t k = 0; k < kPhases.size(); ++k) {
        const std::string phase(kPhases[k]);
        state.counters[phase + "_ms1"] = 1e3 * one[k] / n;
        state.counters[phase + "_ms8"] = 1e3 * many[k] / n;
        state.counters[phase + "_x"] = one[k] / many[k];
        if (k + 1 < kPhases.size())
            state.counters[phase + "_pct"] = 100.0 * many[k] / many.back();
    }
    state.counters["totalXRead"] = many.back() / n / readSeconds;
    state.counters["cpuPerWall"] = cpu / many.back();
}
BENCHMARK(BM_AnalysisPhases)
    ->ArgName("size")
    ->Arg(static_cast<int>(PhotoSize::Small))
    ->Arg(static_cast<int>(PhotoSize::Medium))
    ->Arg(static_cast<int>(PhotoSize::Large))
    ->Arg(kMosaicSize)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_AnalysisGrowth(benchmark::State& state)
{
    const int photoSize = static_cast<int>(PhotoSize::Large);
    const auto& photo = benchphotos::cachedPhotoOfSize(photoSize);
    const auto& mosaic = benchphotos::cachedPhotoOfSize(kMosaicSize);
    if (!photo || !mosaic) {
        state.SkipWithError(tessaro::testsupport::kPhotoNotInstalled);
        return;
    }
    const int photoWidth = defaultEdgeWidthOf(*photo);
    state.SetLabel("12 MP and its two-by-two mosaic, one worker, edge widths " + std::to_string(photoWidth) + " and " +
                   std::to_string(defaultEdgeWidthOf(*mosaic)));
    PhaseTimes small{}, large{}, smallCpu{}, largeCpu{}, sameWidthCpu{};
    const auto add = [](PhaseTimes& sum, const PhaseTimes& t) {
        for (std::size_t k = 0; k < kPhases.size(); ++k)
            sum[k] += t[k];
    };
    for (auto _ : state) {
        add(small, workerruns::withWorkers(1, [&] { return timePhases(*photo); }));
        add(smallCpu, workerruns::withWorkers(1, [&] { return timePhases(*photo, workerruns::processCpuSeconds); }));
        const PhaseTimes t48 = workerruns::withWorkers(1, [&] { return timePhases(*mosaic); });
        add(large, t48);
        add(largeCpu, workerruns::withWorkers(1, [&] { return timePhases(*mosaic, workerruns::processCpuSeconds); }));
        add(sameWidthCpu, workerruns::withWorkers(
                              1, [&] { return timePhases(*mosaic, workerruns::processCpuSeconds, photoWidth); }));
        state.SetIterationTime(t48.back());
    }
    for (std::size_t k = 0; k < kPhases.size(); ++k) {
        state.counters[std::string(kPhases[k]) + "_x4"] = large[k] / small[k];
        state.counters[std::string(kPhases[k]) + "_cpu_x4"] = largeCpu[k] / smallCpu[k];
        state.counters[std::string(kPhases[k]) + "_cpu_x4_sameWidth"] = sameWidthCpu[k] / smallCpu[k];
    }
}
BENCHMARK(BM_AnalysisGrowth)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
