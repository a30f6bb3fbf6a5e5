// The distance transform over a 4-megapixel status image: a Keep disc in Delete with a
// Blend band of realistic width between them, a few islands outside the work area, against
// one pass reading the status bytes in the same run. "vsRead" is transform time / read time;
// "vsFill" divides by making and filling a fresh pair plane of the same size, the part of
// the cost that is only producing 32 MB of output (mostly first-touch page faults).
#include "BenchTiming.h"
#include "mask/DistanceTransform.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>

using namespace benchtiming;

namespace {

constexpr int kSide = 2048;

blitz::Array<std::uint8_t, 2> bandedStatus(int bandWidth)
{
    blitz::Array<std::uint8_t, 2> s(kSide, kSide);
    const double centre = kSide / 2.0, radius = kSide / 3.0;
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) {
            // A wavy border, so the band is not one straight run of equal distances.
            const double a = std::atan2(r - centre, c - centre);
            const double d = std::hypot(r - centre, c - centre) - radius * (1.0 + 0.08 * std::sin(7.0 * a));
            std::uint8_t v = d < -bandWidth / 2.0 ? 2 : d > bandWidth / 2.0 ? 4 : 8;
            if (v == 8 && ((r / 64 + c / 64) % 11) == 0)
                v = 0;
            s(r, c) = v;
        }
    return s;
}

void BM_DistanceTransform(benchmark::State& state)
{
    const blitz::Array<std::uint8_t, 2> s = bandedStatus(static_cast<int>(state.range(0)));
    double transformTime = 0.0, readTime = 0.0, fillTime = 0.0;
    for (auto _ : state) {
        unsigned sum = 0;
        readTime += secondsOf([&] {
            for (int r = 0; r < kSide; ++r) {
                const std::uint8_t* p = &s(r, 0);
                for (int c = 0; c < kSide; ++c)
                    sum += p[c];
            }
        });
        benchmark::DoNotOptimize(sum);
        fillTime += secondsOf([&] {
            blitz::Array<sorvane::DistancePair, 2> d(kSide, kSide);
            sorvane::DistancePair* p = d.data();
            for (std::size_t i = 0; i < d.size(); ++i)
                p[i] = sorvane::DistancePair(1.0f, 1.0f);
            benchmark::DoNotOptimize(d.data());
        });
        transformTime += secondsOf([&] {
            blitz::Array<sorvane::DistancePair, 2> d = sorvane::distanceTransform(s, sorvane::ProgressRange());
            benchmark::DoNotOptimize(d.data());
        });
    }
    state.counters["vsRead"] = transformTime / readTime;
    state.counters["vsFill"] = transformTime / fillTime;
    state.counters["transformMs"] = 1e3 * transformTime / static_cast<double>(state.iterations());
    state.counters["readMs"] = 1e3 * readTime / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(BM_DistanceTransform)->Arg(16)->Arg(48)->Unit(benchmark::kMillisecond);
