// How steadily a first analysis reports, through SvAnalyseImage as the application calls it:
// the count and the floods beside the segmentation, the client's callback behind the
// progress object's throttle (a call at most every 0.1 s, plus every 100 %).
//
// Counters: "analysis_s" the call's time; "gap" the longest stretch without a callback call
// (the call's start and end included), over the call's time; "gapAt" the percent the last
// call before it reported; "bar_gap" the same for calls that raise the percent beyond every
// earlier one (a bar told the same percent again stands still), "bar_gapAt" likewise. The
// throttle makes 0.1 s the least gap there can be, so a short analysis (12 MP on eight
// workers) cannot read below 0.1 s over its time.
#include "BenchTiming.h"
#include "MosaicPhoto.h"
#include "WorkerRuns.h"

#include <Sorvane.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace benchtiming;

namespace {

struct Call {
    double seconds;   // since the analysis began
    int percent;
};

// The callback is a plain function: the calls of the one analysis running go here.
Clock::time_point gCallsStart;
std::vector<Call> gCalls;

int recordCall(std::uint8_t percent, int)
{
    gCalls.push_back({elapsedSince(gCallsStart), percent});
    return 0;
}

struct Silence {
    double seconds = 0.0;
    int at = 0;   // the percent last reported before it
};

// The longest stretch between the calls that pass keep (and from the start, to the end).
template <class Keep>
Silence longestSilence(const std::vector<Call>& calls, double total, Keep&& keep)
{
    Silence longest;
    Call last{0.0, 0};
    for (const Call& c : calls) {
        if (!keep(c, last))
            continue;
        if (c.seconds - last.seconds > longest.seconds)
            longest = {c.seconds - last.seconds, last.percent};
        last = c;
    }
    if (total - last.seconds > longest.seconds)
        longest = {total - last.seconds, last.percent};
    return longest;
}

void BM_AnalysisProgressGaps(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    const int workers = static_cast<int>(state.range(1));
    const auto& photo = benchphotos::cachedPhotoOfSize(size);
    if (!photo) {
        state.SkipWithError(tessaro::testsupport::kPhotoNotInstalled);
        return;
    }
    state.SetLabel(benchphotos::sizeName(size));
    double total = 0.0;
    Silence any;
    Silence bar;
    for (auto _ : state) {
        int result = -1;
        total = workerruns::withWorkers(workers, [&] {
            SvLibrary* library = SvInit();
            SvSession* session = SvBeginSession(library, photo->width, photo->height, photo->rowBytes(), 1,
                                                const_cast<std::uint8_t*>(photo->data()));
            gCalls.clear();
            gCallsStart = Clock::now();
            const double t = secondsOf([&] { result = SvAnalyseImage(session, &recordCall); });
            SvFinish(library);
            return t;
        });
        if (result != SvResult::Ok) {
            state.SkipWithError("Analyse Image failed");
            return;
        }
        state.SetIterationTime(total);
        any = longestSilence(gCalls, total, [](const Call&, const Call&) { return true; });
        bar = longestSilence(gCalls, total, [](const Call& c, const Call& last) { return c.percent > last.percent; });
    }
    state.counters["analysis_s"] = total;
    state.counters["gap"] = any.seconds / total;
    state.counters["gapAt"] = any.at;
    state.counters["bar_gap"] = bar.seconds / total;
    state.counters["bar_gapAt"] = bar.at;
}
BENCHMARK(BM_AnalysisProgressGaps)
    ->ArgNames({"size", "workers"})
    ->Args({2, workerruns::kManyWorkers})
    ->Args({benchphotos::kMosaicSize, workerruns::kManyWorkers})
    ->Args({2, 1})
    ->Args({benchphotos::kMosaicSize, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
