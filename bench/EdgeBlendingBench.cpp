// Edge blending of a 4-megapixel textured two-colour composite with one Patch over the
// whole image whose blend marks cover a vertical band: counters give output pixels and
// band (searched) pixels per second, and the time as a multiple of one pass that reads
// every source pixel ("xReadPass"), measured in the same run.
#include "BenchTiming.h"
#include "mask/EdgeBlending.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

using namespace benchtiming;

namespace {

constexpr int kSide = 2048;
constexpr int kBand = 32;      // columns of mixed pixels
constexpr int kBorder = 8;     // marked Keep and Delete columns on each side of the band

struct Composite {
    blitz::Array<sorvane::Rgba8::Pixel, 2> source{kSide, kSide};
    blitz::Array<std::uint8_t, 2> status{kSide, kSide};
    long long marked = 0;
};

Composite makeComposite()
{
    Composite s;
    std::mt19937 rng(3);
    std::normal_distribution<double> grain(0.0, 6.0);
    const double fg[2][3] = {{210, 170, 60}, {180, 90, 40}};
    const double bg[2][3] = {{40, 80, 160}, {90, 140, 200}};
    const int bandLow = kSide / 2 - kBand / 2, bandHigh = kSide / 2 + kBand / 2;
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) {
            const double a = std::clamp((bandHigh - 0.5 - c) / double(kBand), 0.0, 1.0);
            const int tone = ((r / 9) + (c / 13)) % 2;
            sorvane::Rgba8::Pixel px;
            for (int k = 0; k < 3; ++k)
                px[k] = static_cast<std::uint8_t>(std::clamp(a * fg[tone][k] + (1 - a) * bg[tone][k] + grain(rng), 0.0, 255.0));
            px[3] = 255;
            s.source(r, c) = px;
            std::uint8_t v = c < bandLow ? 2 : c < bandHigh ? 8 : 4;
            if (c >= bandLow - kBorder && c < bandHigh + kBorder) {
                v |= 0x80;
                ++s.marked;
            }
            s.status(r, c) = v;
        }
    return s;
}

void BM_EdgeBlending(benchmark::State& state)
{
    const Composite scene = makeComposite();
    blitz::Array<sorvane::Rgba8::Pixel, 2> output(kSide, kSide);
    sorvane::PatchBlendRecord record;
    record.isChoices = 1;
    record.choicesFirstFraction = record.choicesSecondFraction = 0.5f;

    double readPass = 1e30;
    for (int rep = 0; rep < 5; ++rep) {
        const auto t0 = Clock::now();
        unsigned sum = 0;
        for (int r = 0; r < kSide; ++r) {
            const auto* row = &scene.source(r, 0);
            for (int c = 0; c < kSide; ++c)
                sum += row[c][0] + row[c][1] + row[c][2];
        }
        benchmark::DoNotOptimize(sum);
        readPass = std::min(readPass, elapsedSince(t0));
    }

    double total = 0.0;
    for (auto _ : state) {
        blitz::Array<std::uint8_t, 2> status = scene.status.copy();
        const auto t0 = Clock::now();
        const int result = dravik::matting::blendEdges8(status, sorvane::FloatPoint(1, 1), output, scene.source,
                                                        sorvane::IntBox(0, 0, kSide - 1, kSide - 1), record,
                                                        sorvane::ProgressRange());
        total += elapsedSince(t0);
        if (result != 0)
            state.SkipWithError("edge blending failed");
    }
    const double perRun = total / static_cast<double>(state.iterations());
    state.counters["pixelsPerSecond"] = double(kSide) * kSide / perRun;
    state.counters["bandPixelsPerSecond"] = static_cast<double>(scene.marked) / perRun;
    state.counters["xReadPass"] = perRun / readPass;
}

BENCHMARK(BM_EdgeBlending)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
