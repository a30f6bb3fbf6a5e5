// Whole-image auto fill and despeckle on a 2048 × 2048 status image (4 megapixels), each
// printed as a ratio to a memcpy of the status bytes timed in the same iterations.
// Despeckle runs at strengths 1 and 15: its dilation is a running OR, so the ratio should
// hardly move with the strength.
#include "BenchTiming.h"
#include "classification/ClassificationState.h"
#include "image/PixelStatus.h"
#include "selection/AutoFill.h"
#include "selection/Despeckle.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>

using namespace benchtiming;

namespace {

using namespace sorvane;

constexpr int kSide = 2048;

struct Frame {
    std::unique_ptr<Rgba8::Pixel[]> pixels{new Rgba8::Pixel[std::size_t(kSide) * kSide]};   // shape only
    ClassificationState cs{nullptr, 1, unownedView(pixels.get(), kSide, kSide, kSide)};
    blitz::Array<std::uint8_t, 2> status{kSide, kSide}, original{kSide, kSide}, copy{kSide, kSide};
    Frame() { copy = 0; }   // touched once, so no page faults land in the timed memcpy
};

// Keep on the left of a wavy border, open ground on the right; edge widths 3.
// Argument: the blend width (0 lays no band).
void BM_AutoFillWholeImage(benchmark::State& state)
{
    const float blend = static_cast<float>(state.range(0));
    Frame f;
    blitz::Array<std::uint8_t, 2> widths(kSide, kSide);
    widths = 3;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            f.original(y, x) = x < kSide / 2 + (y * 37 % 101) - 50 ? 2 : 1;
    double memcpyTime = 0, fillTime = 0;
    for (auto _ : state) {
        f.status = f.original;
        const auto t0 = Clock::now();
        std::memcpy(f.copy.data(), f.status.data(), f.copy.size());
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        applyFillStatus(f.cs, f.status, std::nullopt, SvPixelStatus::Keep, blend, widths, nullptr, ProgressRange());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        memcpyTime += seconds(t0, t1);
        fillTime += seconds(t1, t2);
        state.SetIterationTime(seconds(t1, t2));
    }
    state.counters["fill_vs_memcpy"] = fillTime / memcpyTime;
}
BENCHMARK(BM_AutoFillWholeImage)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A Keep stroke over the whole frame that left one unassigned pixel in every 7 × 5 cell and
// an open square of 40 × 40 in every 256 × 256 cell. Strengths 1 and 15 run in the same
// iterations; the time is strength 15's.
void BM_DespeckleWholeImage(benchmark::State& state)
{
    Frame f;
    blitz::Array<std::uint8_t, 2> painted(kSide, kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const bool open = (y % 7 == 3 && x % 5 == 2) || (y % 256 < 40 && x % 256 < 40);
            f.original(y, x) = open ? 1 : 2;
            painted(y, x) = open ? 0 : 2;
        }
    auto run = [&](int strength) {
        f.status = f.original;
        f.cs.statusResult.interior() = painted;
        StatusEdit& e = f.cs.statusEdit;
        e.statusClass = 2;
        e.writeMask = 15;
        e.overwriteSet = 15;
        e.allowMask = 63;
        e.changedBox = IntBox(0, 0, kSide - 1, kSide - 1);
        const auto t0 = Clock::now();
        applyDespeckle(f.cs, strength, f.status, ProgressRange());
        benchmark::ClobberMemory();
        const double t = seconds(t0, Clock::now());
        f.cs.rollbackGroup();   // keeps the stack from growing
        return t;
    };
    double memcpyTime = 0, weakTime = 0, strongTime = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::memcpy(f.copy.data(), f.original.data(), f.copy.size());
        benchmark::ClobberMemory();
        memcpyTime += seconds(t0, Clock::now());
        weakTime += run(1);
        const double strong = run(15);
        strongTime += strong;
        state.SetIterationTime(strong);
    }
    state.counters["n1_vs_memcpy"] = weakTime / memcpyTime;
    state.counters["n15_vs_n1"] = strongTime / weakTime;
}
BENCHMARK(BM_DespeckleWholeImage)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
