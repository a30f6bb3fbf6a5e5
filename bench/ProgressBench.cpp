// Cost of a throttled progress report against an empty call through the same interface:
// kernels report often, so a report within the throttle window must stay a counter read.
#include "progress/SvInProgress.h"

#include <benchmark/benchmark.h>

namespace {

struct NullUI : dravik::utility::NxUI {
    void progress(float f, const std::string&) override { benchmark::DoNotOptimize(f); }
};

int quietCallback(std::uint8_t, int) { return 0; }

template <class UI>
void reportLoop(benchmark::State& state, UI& ui)
{
    dravik::utility::NxUI* target = &ui;
    benchmark::DoNotOptimize(target);
    const std::string message;
    float f = 0.0f;
    for (auto _ : state) {
        target->progress(f, message);
        f = f < 0.5f ? f + 1e-7f : 0.0f;
    }
}

void BM_ReportBaseline(benchmark::State& state)
{
    NullUI ui;
    reportLoop(state, ui);
}
BENCHMARK(BM_ReportBaseline);

void BM_ReportThrottled(benchmark::State& state)
{
    SvInProgress p(&quietCallback, true, "bench");
    reportLoop(state, p);
    p.setActive(false);
}
BENCHMARK(BM_ReportThrottled);

} // namespace
