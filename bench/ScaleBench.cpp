// Reduction of a 6000 x 4000 image by 2, 4 and 8, each against one pass that reads every
// source byte (the least any reduction must do), timed in the same run: the counter
// "xReadPass" is the reduction's time per call over that pass's.
#include "BenchTiming.h"
#include "scale/ReduceImage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

using namespace benchtiming;

namespace {

using sorvane::Rgba8;
using sorvane::Rows;
using Pixel = Rgba8::Pixel;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

const std::vector<Pixel>& source()
{
    // Built on the first call and shared by all benchmarks and the read pass, so they work on
    // identical pixels and the random fill is paid for once per process.
    static const std::vector<Pixel> pixels = [] {
        std::vector<Pixel> p(std::size_t(kWidth) * kHeight);
        // The fixed seed gives the same pixels in every run.
        std::mt19937 rng(42);
        for (auto& px : p) {
            const std::uint32_t v = rng();
            px = Pixel(v & 255, (v >> 8) & 255, (v >> 16) & 255, 255);
        }
        return p;
    }();
    return pixels;
}

std::uint64_t readEveryByte(const std::vector<Pixel>& pixels)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pixels.data());
    const std::size_t n = pixels.size() * sizeof(Pixel);
    // Needs 64 bits: the alpha bytes alone add 24,000,000 x 255 = 6.12e9, more than 32 bits hold.
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += bytes[i];
    return sum;
}

// The best of five read passes, measured once per run.
double readPassSeconds()
{
    static const double seconds = [] {
        // Larger than any real pass, so the first one always replaces it.
        double best = 1e30;
        for (int i = 0; i < 5; ++i) {
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(readEveryByte(source()));
            best = std::min(best, elapsedSince(t0));
        }
        return best;
    }();
    return seconds;
}

void BM_ReadEverySourceByte(benchmark::State& state)
{
    const auto& src = source();
    // Pixels and base are obtained before t0; otherwise their one-time cost would count towards
    // the first benchmark's ratio.
    const double base = readPassSeconds();
    const auto t0 = Clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(readEveryByte(src));
    // A mean over a best-of-five, so even this same pass tends to land slightly above 1.
    state.counters["xReadPass"] = elapsedSince(t0) / double(state.iterations()) / base;
}
BENCHMARK(BM_ReadEverySourceByte)->Unit(benchmark::kMillisecond);

// The factor is a template argument because reduceImage takes it at compile time; each one needs
// its own registration below.
template <int F>
void BM_Reduce(benchmark::State& state)
{
    const auto& src = source();
    // Rounds up so a partial last block still gets a pixel: 6000 by 8 is exactly 750, while 6001
    // by 2 would give 3001.
    const int dw = (kWidth + F - 1) / F;
    const int dh = (kHeight + F - 1) / F;
    std::vector<Pixel> dst(std::size_t(dw) * dh);
    const Rows<const Pixel> in{src.data(), kWidth, kWidth, kHeight};
    const Rows<Pixel> out{dst.data(), dw, dw, dh};
    const double base = readPassSeconds();
    const auto t0 = Clock::now();
    for (auto _ : state) {
        sorvane::scale::reduceImage<Rgba8, F>(out, in);
        benchmark::DoNotOptimize(dst.data());
    }
    state.counters["xReadPass"] = elapsedSince(t0) / double(state.iterations()) / base;
}
BENCHMARK(BM_Reduce<2>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reduce<4>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reduce<8>)->Unit(benchmark::kMillisecond);

} // namespace
