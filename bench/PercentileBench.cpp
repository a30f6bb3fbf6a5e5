// The percentile filter on a 4-megapixel plane, as a multiple of one pass that reads every
// value of the same plane (counter "xReadPass"), measured in the same run. The "quantised"
// content is what the classification filters: a photo-like channel at its default 7 bits,
// with the texture discs of 4, 12 and 48 MP photographs (9, 16 and 33 across), on rows as
// long as those photographs' (2448, 4240 and 8480): how far a window's rows lie apart
// decides how they share the caches' sets.
#include "BenchTiming.h"
#include "morphology/PercentileFilter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>

using namespace benchtiming;

namespace {

using sorvane::percentileFilter;

constexpr int kSide = 2048;

enum class Content { Noise, Smooth, Quantised };

template <class T> blitz::Array<T, 2> makePlane(Content content, int rows = kSide, int columns = kSide)
{
    blitz::Array<T, 2> p(rows, columns);
    std::mt19937 rng(99);
    const int maxValue = std::numeric_limits<T>::max();
    std::uniform_int_distribution<int> noise(0, maxValue);
    std::normal_distribution<double> grain(0.0, maxValue / 100.0);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (content == Content::Noise) {
                p(r, c) = static_cast<T>(noise(rng));
            } else {
                // Broad shading with fine grain, as a photograph's colour channel.
                const double v = maxValue * (0.5 + 0.4 * std::sin(r / 300.0) * std::cos(c / 170.0)) + grain(rng);
                p(r, c) = static_cast<T>(std::clamp(v, 0.0, static_cast<double>(maxValue)));
                if (content == Content::Quantised)
                    p(r, c) = static_cast<T>(p(r, c) >> 1);
            }
        }
    }
    return p;
}

blitz::Array<int, 2> discElement(int n)
{
    blitz::Array<int, 2> e(n, n);
    const double c = (n - 1) / 2.0;
    for (int r = 0; r < n; ++r)
        for (int k = 0; k < n; ++k)
            e(r, k) = (r - c) * (r - c) + (k - c) * (k - c) <= (c + 0.5) * (c + 0.5);
    e.reindexSelf(sorvane::IntPoint(-n / 2, -n / 2));
    return e;
}

template <class T> double readPassSeconds(const blitz::Array<T, 2>& p)
{
    double best = 1e30;
    for (int rep = 0; rep < 10; ++rep) {
        const auto t0 = Clock::now();
        std::uint64_t sum = 0;
        for (int r = 0; r < p.extent(0); ++r) {
            const T* row = &p(r, 0);
            for (int c = 0; c < p.extent(1); ++c)
                sum += row[c];
        }
        benchmark::DoNotOptimize(sum);
        best = std::min(best, elapsedSince(t0));
    }
    return best;
}

// The quantised plane of about 4 megapixels with the row length of the photograph whose
// texture disc is n across.
template <class T> blitz::Array<T, 2> quantisedPlane(int n)
{
    const int columns = n <= 9 ? 2448 : n <= 16 ? 4240 : 8480;
    return makePlane<T>(Content::Quantised, kSide * kSide / columns, columns);
}

template <class T> void BM_Percentile(benchmark::State& state)
{
    const auto content = static_cast<Content>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    const float fraction = n == 3 ? 0.5f : 0.16f;
    const blitz::Array<T, 2> input = content == Content::Quantised ? quantisedPlane<T>(n) : makePlane<T>(content);
    blitz::Array<T, 2> output(input.shape());
    const blitz::Array<int, 2> element = discElement(n);
    const double baseline = readPassSeconds(input);

    double total = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(percentileFilter(element, output, input, fraction, 0, std::numeric_limits<T>::max()));
        total += elapsedSince(t0);
    }
    state.counters["xReadPass"] = total / static_cast<double>(state.iterations()) / baseline;
    const char* names[] = {"noise", "smooth", "quantised"};
    state.SetLabel(std::string(names[state.range(0)]) + ", disc " + std::to_string(n));
}

// Arguments: content (0 noise, 1 smooth, 2 quantised), element size (3: 3 x 3 median, 5 and
// up: texture disc).
BENCHMARK_TEMPLATE(BM_Percentile, std::uint8_t)
    ->Args({0, 3})
    ->Args({1, 3})
    ->Args({1, 5})
    ->Args({2, 9})
    ->Args({2, 16})
    ->Args({2, 33})
    ->Unit(benchmark::kMillisecond);
// The classification's first pass: two fractions from one sliding histogram over a forward
// disc, on the quantised channel.
void BM_PercentilePair(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const blitz::Array<std::uint8_t, 2> input = quantisedPlane<std::uint8_t>(n);
    blitz::Array<int, 2> element = discElement(n);
    element.reindexSelf(sorvane::IntPoint(0, 0));
    blitz::Array<blitz::TinyVector<std::uint8_t, 2>, 2> output(input.shape());
    const double baseline = readPassSeconds(input);

    double total = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(
            sorvane::percentileFilter2(input, element, {0.16f, 0.84f}, 0, 127, sorvane::ProgressRange(), output));
        total += elapsedSince(t0);
    }
    state.counters["xReadPass"] = total / static_cast<double>(state.iterations()) / baseline;
    state.SetLabel("quantised, disc " + std::to_string(n));
}

// Argument: the disc's size.
BENCHMARK(BM_PercentilePair)->Arg(9)->Arg(16)->Arg(33)->Unit(benchmark::kMillisecond);

BENCHMARK_TEMPLATE(BM_Percentile, std::uint16_t)->Args({0, 3})->Args({1, 3})->Args({1, 5})->Unit(benchmark::kMillisecond);

} // namespace
