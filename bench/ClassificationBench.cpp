// The classification phase (six-plane feature image) on a synthetic 4-megapixel photo-like
// image with the default parameters for its size, at 1, 2 and all workers. Counter
// "xSpeedUp" is the best one-worker time of the same process divided by this benchmark's
// best iteration.
#include "BenchTiming.h"
#include "classification/ClassificationState.h"
#include "classification/Rancour.h"
#include "pool/ProcessorCount.h"
#include "variables/Variables.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace benchtiming;

namespace {

using namespace sorvane;

constexpr int kSide = 2048;

// Smooth shading per channel, a periodic texture over part of the image, and sensor noise,
// seeded, so every run sees the same pixels.
const std::vector<Rgba8::Pixel>& photoLikePixels()
{
    static const std::vector<Rgba8::Pixel> pixels = [] {
        std::vector<Rgba8::Pixel> p(static_cast<std::size_t>(kSide) * kSide);
        std::mt19937 rng(2048);
        std::normal_distribution<double> noise(0.0, 4.0);
        for (int r = 0; r < kSide; ++r) {
            for (int c = 0; c < kSide; ++c) {
                const double shade = 0.5 + 0.35 * std::sin(r / 310.0 + 0.4) * std::cos(c / 190.0);
                const double texture = c > kSide / 3 && r < 2 * kSide / 3 ? 18.0 * std::sin(r / 3.1) * std::sin(c / 2.3) : 0.0;
                Rgba8::Pixel& px = p[static_cast<std::size_t>(r) * kSide + c];
                for (int ch = 0; ch < 3; ++ch) {
                    const double v = 255.0 * shade * (0.7 + 0.15 * ch) + texture + noise(rng);
                    px[ch] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
                }
                px[3] = 255;
            }
        }
        return p;
    }();
    return pixels;
}

double runPhaseSeconds(int workers)
{
    setProcessorCountForTesting(workers);
    std::vector<Rgba8::Pixel> pixels = photoLikePixels();
    ClassificationState state(nullptr, 1, unownedView(pixels.data(), kSide, kSide, kSide));
    Variables variables;
    variables.resetDefaults(kSide);
    loadClassificationParameters(state, variables);
    const auto t0 = Clock::now();
    runClassificationPhase(state, ProgressRange());
    const double seconds = elapsedSince(t0);
    benchmark::DoNotOptimize(state.featureImage.data());
    setProcessorCountForTesting(0);
    return seconds;
}

double oneWorkerSeconds()
{
    static const double best = [] {
        double b = 1e30;
        for (int rep = 0; rep < 3; ++rep)
            b = std::min(b, runPhaseSeconds(1));
        return b;
    }();
    return best;
}

void BM_ClassificationPhase(benchmark::State& state)
{
    const int workers = state.range(0) == 0 ? processorCount() : static_cast<int>(state.range(0));
    const double baseline = oneWorkerSeconds();
    // Best against best: the machine may be shared, and the fastest run is the least disturbed.
    double best = 1e30;
    for (auto _ : state) {
        const double s = runPhaseSeconds(workers);
        state.SetIterationTime(s);
        best = std::min(best, s);
    }
    state.counters["xSpeedUp"] = baseline / best;
    state.SetLabel(std::to_string(workers) + " workers, synthetic " + std::to_string(kSide) + " x "
                   + std::to_string(kSide));
}

// Argument: workers (0 = one per processor).
BENCHMARK(BM_ClassificationPhase)->Arg(1)->Arg(2)->Arg(0)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
