// Running maximum over long lines with a large window, against a plain element copy of the
// same plane in the same benchmark: the block form should cost a small, window-independent
// multiple of the copy. "vsCopy" is filter time / the time of a copy walking the plane in
// the filter's order; "vsRowCopy" divides by a copy in storage order, the cheapest walk.
#include "BenchTiming.h"
#include "morphology/LineFilters.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>

using namespace benchtiming;

namespace {

using sorvane::ByteMaximum;
using sorvane::IntBox;
using sorvane::ProgressRange;

constexpr int kSide = 2048;

blitz::Array<std::uint8_t, 2> randomPlane()
{
    blitz::Array<std::uint8_t, 2> a(kSide, kSide);
    std::mt19937 rng(7);
    for (std::uint8_t* p = a.data(); p != a.data() + a.size(); ++p)
        *p = static_cast<std::uint8_t>(rng());
    return a;
}

// The baseline walks the plane in the filter's order, so the two see the same access pattern.
void copyPlane(const blitz::Array<std::uint8_t, 2>& x, blitz::Array<std::uint8_t, 2>& y, bool down)
{
    for (int outer = 0; outer < kSide; ++outer) {
        const std::uint8_t* src = down ? &x(0, outer) : &x(outer, 0);
        std::uint8_t* dst = down ? &y(0, outer) : &y(outer, 0);
        const std::ptrdiff_t xs = down ? x.stride(0) : x.stride(1);
        const std::ptrdiff_t ys = down ? y.stride(0) : y.stride(1);
        for (int i = 0; i < kSide; ++i)
            dst[i * ys] = src[i * xs];
    }
}

void runningMax(benchmark::State& state, bool down)
{
    const int c = static_cast<int>(state.range(0));
    const blitz::Array<std::uint8_t, 2> x = randomPlane();
    blitz::Array<std::uint8_t, 2> y(kSide, kSide);
    const IntBox box = sorvane::arrayDomain(x);
    double filterTime = 0.0;
    double copyTime = 0.0;
    double rowCopyTime = 0.0;
    for (auto _ : state) {
        copyTime += secondsOf([&] { copyPlane(x, y, down); });
        benchmark::ClobberMemory();
        rowCopyTime += secondsOf([&] { copyPlane(x, y, false); });
        benchmark::ClobberMemory();
        filterTime += secondsOf([&] {
            if (down)
                sorvane::runningLineFilter(x, box, y, c, ByteMaximum(), ProgressRange());
            else
                sorvane::runningLineFilterAcross(x, box, y, c, ByteMaximum(), ProgressRange());
        });
        benchmark::ClobberMemory();
    }
    state.counters["vsCopy"] = filterTime / copyTime;
    state.counters["vsRowCopy"] = filterTime / rowCopyTime;
    state.counters["filterMs"] = 1e3 * filterTime / static_cast<double>(state.iterations());
    state.counters["copyMs"] = 1e3 * copyTime / static_cast<double>(state.iterations());
}

void BM_RunningMaxDown(benchmark::State& state) { runningMax(state, true); }
void BM_RunningMaxAcross(benchmark::State& state) { runningMax(state, false); }

BENCHMARK(BM_RunningMaxDown)->Arg(3)->Arg(101)->Arg(1001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunningMaxAcross)->Arg(3)->Arg(101)->Arg(1001)->Unit(benchmark::kMillisecond);

} // namespace
