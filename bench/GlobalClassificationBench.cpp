// Phase 2 (feature histograms and their flood) and the histogram updaters of the
// segmentation phase on a seeded synthetic 4-megapixel feature image, each against one pass
// reading the feature image in the same benchmark: "vsRead" is work time / read time.
//
// The image imitates what the classification phase leaves: smooth patches (the percentile
// envelopes flatten texture) with gentle ramps, a little noise, and upper envelope planes a
// few steps above the lower ones.
#include "BenchTiming.h"
#include "classification/ClassificationState.h"
#include "classification/GlobalClassification.h"
#include "classification/HistogramUpdaters.h"
#include "pool/ProcessorCount.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

using namespace benchtiming;

namespace {

using namespace sorvane;

constexpr int kSide = 2048;

FeatureImage syntheticFeatureImage()
{
    std::mt19937 rng(2024);
    struct Patch {
        int row, column;
        int base[3];
        int slope[3];
    };
    std::vector<Patch> patches(60);
    for (Patch& p : patches) {
        p.row = static_cast<int>(rng() % kSide);
        p.column = static_cast<int>(rng() % kSide);
        for (int k = 0; k < 3; ++k) {
            p.base[k] = static_cast<int>(rng() % 200) + 20;
            p.slope[k] = static_cast<int>(rng() % 7) - 3;
        }
    }
    FeatureImage image(kSide, kSide);
    std::uniform_int_distribution<int> noise(-1, 1);
    for (int i = 0; i < kSide; ++i) {
        for (int j = 0; j < kSide; ++j) {
            // The nearest patch centre decides the pixel's patch (a Voronoi tiling).
            const Patch* best = &patches[0];
            long bestD = -1;
            for (const Patch& p : patches) {
                const long d = long(p.row - i) * (p.row - i) + long(p.column - j) * (p.column - j);
                if (bestD < 0 || d < bestD) {
                    bestD = d;
                    best = &p;
                }
            }
            FeaturePixel& px = image(i, j);
            for (int k = 0; k < 3; ++k) {
                const int ramp = best->slope[k] * ((i - best->row) + (j - best->column)) / 256;
                const int lower = std::clamp(best->base[k] + ramp + noise(rng), 0, 250);
                px[k] = static_cast<std::uint8_t>(lower);
                px[k + 3] = static_cast<std::uint8_t>(lower + 2 + (noise(rng) + 1));
            }
        }
    }
    return image;
}

const FeatureImage& featureImage()
{
    static const FeatureImage image = syntheticFeatureImage();
    return image;
}

// The baseline: every byte of the feature image read once, in storage order.
std::uint64_t readPass(const FeatureImage& image)
{
    std::uint64_t sum = 0;
    const FeaturePixel* p = image.data();
    const FeaturePixel* end = p + image.numElements();
    for (; p != end; ++p)
        for (int k = 0; k < 6; ++k)
            sum += (*p)[k];
    return sum;
}

// Arg: workers (0 = one per processor).
void BM_WatershedPhase(benchmark::State& state)
{
    const FeatureImage& image = featureImage();
    setProcessorCountForTesting(static_cast<int>(state.range(0)));
    classification::FeatureClassification g;
    double readTime = 0.0;
    double histogramTime = 0.0;
    double floodTime = 0.0;
    for (auto _ : state) {
        readTime += secondsOf([&] { benchmark::DoNotOptimize(readPass(image)); });
        g.reset(image);
        histogramTime += secondsOf([&] { classification::buildWatershedHistograms(g, ProgressRange()); });
        floodTime += secondsOf([&] { classification::runWatershedPool(g, ProgressRange()); });
        benchmark::ClobberMemory();
    }
    setProcessorCountForTesting(0);
    const double n = static_cast<double>(state.iterations());
    state.counters["vsRead"] = (histogramTime + floodTime) / readTime;
    state.counters["histVsRead"] = histogramTime / readTime;
    state.counters["floodVsRead"] = floodTime / readTime;
    state.counters["readMs"] = 1e3 * readTime / n;
    state.counters["level0Bins"] = static_cast<double>(g.histograms[0].size());
    state.counters["level0Clusters"] = g.levelResults[0] / n;   // the allocators keep counting
}
BENCHMARK(BM_WatershedPhase)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg: "interpolation" 0..3.
void BM_HistogramUpdaters(benchmark::State& state)
{
    const FeatureImage& image = featureImage();
    blitz::Array<Rgba8::Pixel, 2> source(kSide, kSide);
    ClassificationState cs(nullptr, 1, source);
    resetParameterSnapshots(cs, image);
    cs.params.colourBits = 5;
    cs.params.interpolation = static_cast<int>(state.range(0));
    cs.params.resolution = 8;
    cs.params.overlap = 1;
    cs.params.parameterVersion = ClassificationParameters::kParameterVersion;
    double readTime = 0.0;
    double updateTime = 0.0;
    for (auto _ : state) {
        readTime += secondsOf([&] { benchmark::DoNotOptimize(readPass(image)); });
        cs.planeSnapshots.fill(kInvalidSnapshot);
        updateTime += secondsOf([&] { classification::runHistogramUpdaters(cs, ProgressRange()); });
        benchmark::ClobberMemory();
    }
    state.counters["vsRead"] = updateTime / readTime;
    state.counters["readMs"] = 1e3 * readTime / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HistogramUpdaters)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
