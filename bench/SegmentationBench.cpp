// The segmentation phase (all five steps, from invalid snapshots) on a seeded synthetic
// 4-megapixel feature image, with the default parameters for its size, at 1 and all
// workers. Counter "xReadPass" is the phase's best time divided by the best time of one
// read pass over the feature image in the same process.
#include "BenchTiming.h"
#include "classification/ClassificationState.h"
#include "pool/ProcessorCount.h"
#include "segmentation/Segmentation.h"
#include "variables/Variables.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

using namespace benchtiming;

namespace {

using namespace sorvane;

constexpr int kSide = 2048;

// Shaded regions with soft borders and noise; the lower and upper envelopes of each colour
// byte lie a noisy spread apart, as phase 1 leaves them on textured areas.
const FeatureImage& featureImage()
{
    static const FeatureImage image = [] {
        FeatureImage f(kSide, kSide);
        std::mt19937 rng(4096);
        std::uniform_int_distribution<int> noise(0, 12);
        for (int r = 0; r < kSide; ++r) {
            for (int c = 0; c < kSide; ++c) {
                const int region = ((r / 300) * 7 + (c / 260) * 3) % 5;
                const double shade = 40.0 + 38.0 * region + 20.0 * std::sin(r / 170.0) * std::cos(c / 230.0);
                for (int ch = 0; ch < 3; ++ch) {
                    const int v = static_cast<int>(shade) + 9 * ch;
                    const int spread = noise(rng);
                    f(r, c)[ch] = static_cast<std::uint8_t>(std::clamp(v - spread, 0, 255));
                    f(r, c)[ch + 3] = static_cast<std::uint8_t>(std::clamp(v + spread, 0, 255));
                }
            }
        }
        return f;
    }();
    return image;
}

double phaseSeconds(int workers)
{
    setProcessorCountForTesting(workers);
    blitz::Array<Rgba8::Pixel, 2> source(kSide, kSide);
    ClassificationState state(nullptr, 1, source);
    Variables variables;
    variables.resetDefaults(kSide);
    loadClassificationParameters(state, variables);
    resetParameterSnapshots(state, featureImage());
    const auto t0 = Clock::now();
    classification::runSegmentationPhase(state, ProgressRange());
    const double seconds = elapsedSince(t0);
    benchmark::DoNotOptimize(state.segmentCount);
    setProcessorCountForTesting(0);
    return seconds;
}

double readPassSeconds()
{
    static const double best = [] {
        const FeatureImage& f = featureImage();
        double b = 1e30;
        for (int rep = 0; rep < 5; ++rep) {
            const auto t0 = Clock::now();
            std::uint64_t sum = 0;
            for (auto it = f.begin(); it != f.end(); ++it)
                for (int k = 0; k < 6; ++k)
                    sum += (*it)[k];
            benchmark::DoNotOptimize(sum);
            b = std::min(b, elapsedSince(t0));
        }
        return b;
    }();
    return best;
}

void BM_SegmentationPhase(benchmark::State& state)
{
    const int workers = state.range(0) == 0 ? processorCount() : static_cast<int>(state.range(0));
    const double baseline = readPassSeconds();
    double best = 1e30;
    for (auto _ : state) {
        const double s = phaseSeconds(workers);
        state.SetIterationTime(s);
        best = std::min(best, s);
    }
    state.counters["xReadPass"] = best / baseline;
    state.SetLabel(std::to_string(workers) + " workers, synthetic " + std::to_string(kSide) + " x "
                   + std::to_string(kSide));
}

// Argument: workers (0 = one per processor).
BENCHMARK(BM_SegmentationPhase)->Arg(1)->Arg(0)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
