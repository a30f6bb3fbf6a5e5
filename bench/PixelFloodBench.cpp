// The segment labels' flood alone (buildSegmentLabels: seeds, frame fill and flood) on the
// standard photographs, the edge image made once by the phases before it. Each iteration
// floods with one worker, then with kManyWorkers, on the same edge image.
//
// Counters: "flood_ms1" and "flood_ms8", the mean wall times; "flood_x" their ratio;
// "segments", the labels handed out (the same for both, or the run fails).
#include "BenchTiming.h"
#include "EdgeImagePrep.h"
#include "WorkerRuns.h"
#include "support/Photos.h"

#include "classification/ClassificationState.h"
#include "segmentation/SegmentLabels.h"
#include "session/SvInSession.h"

#include <Sorvane.h>

#include <benchmark/benchmark.h>

#include <string>

using namespace benchtiming;

namespace {

using namespace sorvane;
using tessaro::testsupport::loadStandardPhoto;
using tessaro::testsupport::PhotoSize;

// Wall seconds of one flood from scratch; segments gets the label count.
double floodSeconds(ClassificationState& st, int& segments)
{
    const auto t0 = Clock::now();
    classification::buildSegmentLabels(st, true, ProgressRange());
    const double seconds = elapsedSince(t0);
    segments = st.segmentCount;
    return seconds;
}

void BM_SegmentLabelFlood(benchmark::State& state)
{
    const auto size = static_cast<PhotoSize>(state.range(0));
    const auto photo = loadStandardPhoto(size);
    if (!photo) {
        state.SkipWithError(tessaro::testsupport::kPhotoNotInstalled);
        return;
    }
    state.SetLabel(tessaro::testsupport::photoSizeName(size));
    benchprep::EdgeImageSession session(*photo);
    ClassificationState& st = session.state();
    double one = 0.0, many = 0.0;
    int segments1 = 0, segments8 = 0;
    for (auto _ : state) {
        one += workerruns::withWorkers(1, [&] { return floodSeconds(st, segments1); });
        const double t8 = workerruns::withWorkers(workerruns::kManyWorkers, [&] { return floodSeconds(st, segments8); });
        many += t8;
        state.SetIterationTime(t8);
        if (segments1 != segments8)
            state.SkipWithError("the label counts of one and many workers differ");
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["flood_ms1"] = 1e3 * one / n;
    state.counters["flood_ms8"] = 1e3 * many / n;
    state.counters["flood_x"] = one / many;
    state.counters["segments"] = segments8;
}
BENCHMARK(BM_SegmentLabelFlood)
    ->Arg(static_cast<int>(PhotoSize::Medium))
    ->Arg(static_cast<int>(PhotoSize::Large))
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
