// The whole of Analyse Image through Sorvane.h on the three standard photographs (about
// 0.75, 4 and 12 megapixels) and the 48 MP mosaic of the 12 MP one: a new session's first call (a full analysis) and an unchanged
// second call (the gate skips the work; the outlines are rebuilt), with kManyWorkers per
// pool; the benchmark's time is the first call's. Each iteration also times a first call
// with one worker per pool, just before, so both meet the same load.
//
// Counters: "first_s" and "second_s" are the two calls' times, "secondXFirst" their ratio,
// "first1_s" the one-worker first call's and "firstX1" the one-worker time over the
// many-worker time (the speed-up), "cpuPerWall" the process's CPU time over the wall time of
// the many-worker first call, and "firstXRead" the first call's time over the best of five passes that read every byte of
// the client image, measured in this process; "peakMB" is the largest heap the session held from its beginning to the end of the
// first call, "peakXImage" the same over the client image's byte size (4 bytes a pixel);
// "keptXImage" is what the session still holds after the second call, over the same size.
// Heap bytes come from the counting operator new of HeapCounter.cpp.
#include "BenchTiming.h"
#include "HeapCounter.h"
#include "MosaicPhoto.h"
#include "WorkerRuns.h"
#include "support/Photos.h"

#include <Sorvane.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

using namespace benchtiming;

namespace {

using tessaro::testsupport::Photo;
using tessaro::testsupport::PhotoSize;

int ignoreProgress(std::uint8_t, int)
{
    return 0;
}

double readPassSeconds(const Photo& photo)
{
    double best = 1e30;
    for (int i = 0; i < 5; ++i)
        best = std::min(best, secondsOf([&] {
            std::uint64_t sum = 0;
            for (const std::uint8_t byte : photo.rgba)
                sum += byte;
            benchmark::DoNotOptimize(sum);
        }));
    return best;
}

void BM_AnalyseImage(benchmark::State& state)
{
    const auto size = static_cast<int>(state.range(0));
    const auto& photo = benchphotos::cachedPhotoOfSize(size);
    if (!photo) {
        state.SkipWithError(tessaro::testsupport::kPhotoNotInstalled);
        return;
    }
    state.SetLabel(benchphotos::sizeName(size));
    const double imageBytes = 4.0 * photo->width * photo->height;
    const double readSeconds = readPassSeconds(*photo);
    double first = 0.0, second = 0.0, peak = 0.0, kept = 0.0, firstOne = 0.0, cpu = 0.0;
    int outlines = 0;
    for (auto _ : state) {
        int r0 = -1;
        firstOne += workerruns::withWorkers(1, [&] {
            SvLibrary* library = SvInit();
            SvSession* session = SvBeginSession(library, photo->width, photo->height, photo->rowBytes(), 1, photo->data());
            const double t = secondsOf([&] { r0 = SvAnalyseImage(session, &ignoreProgress); });
            SvFinish(library);
            return t;
        });
        const tessaro::testsupport::ForcedProcessors many(workerruns::kManyWorkers);
        const std::size_t before = benchheap::liveBytes();
        benchheap::resetPeak();
        SvLibrary* library = SvInit();
        SvSession* session = SvBeginSession(library, photo->width, photo->height, photo->rowBytes(), 1, photo->data());
        int r1 = -1, r2 = -1;
        const double cpu0 = workerruns::processCpuSeconds();
        const double t1 = secondsOf([&] { r1 = SvAnalyseImage(session, &ignoreProgress); });
        cpu += workerruns::processCpuSeconds() - cpu0;
        const double firstPeak = static_cast<double>(benchheap::peakBytes() - before);
        const double t2 = secondsOf([&] { r2 = SvAnalyseImage(session, &ignoreProgress); });
        const double keptBytes = static_cast<double>(benchheap::liveBytes() - before);
        outlines = session ? session->outlineCount : 0;
        SvFinish(library);
        if (r0 != SvResult::Ok || r1 != SvResult::Ok || r2 != SvResult::Ok) {
            state.SkipWithError("Analyse Image failed");
            return;
        }
        state.SetIterationTime(t1);
        first += t1;
        second += t2;
        peak = std::max(peak, firstPeak);
        kept = std::max(kept, keptBytes);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["first_s"] = first / n;
    state.counters["second_s"] = second / n;
    state.counters["secondXFirst"] = second / first;
    state.counters["first1_s"] = firstOne / n;
    state.counters["firstX1"] = firstOne / first;
    state.counters["cpuPerWall"] = cpu / first;
    state.counters["firstXRead"] = first / n / readSeconds;
    state.counters["peakMB"] = peak / 1e6;
    state.counters["peakXImage"] = peak / imageBytes;
    state.counters["keptXImage"] = kept / imageBytes;
    state.counters["outlines"] = outlines;
}
BENCHMARK(BM_AnalyseImage)
    ->ArgName("size")
    ->Arg(static_cast<int>(PhotoSize::Small))
    ->Arg(static_cast<int>(PhotoSize::Medium))
    ->Arg(static_cast<int>(PhotoSize::Large))
    ->Arg(benchphotos::kMosaicSize)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
