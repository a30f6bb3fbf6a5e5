// createImages + returnImage of a 12 MP layer per image mode, timed against a memcpy of the
// same host layer in the same loop. Counters: vsMemcpy (exchange time / time of a memcpy
// into newly allocated memory, as the images are), vsWarmMemcpy (the same against a memcpy
// into memory already used) and extraHeapLayers (heap beyond the two images at the peak, in temporary layers of
// width × height × 4 components).
#include "FakeHost.h"
#include "HeapCounter.h"
#include "HostImageExchange.h"

#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void exchangeLayer(benchmark::State& state)
{
    const auto mode = static_cast<std::int16_t>(state.range(0));
    testhost::LayerRecipe recipe;
    recipe.mode = mode;
    recipe.width = kWidth;
    recipe.height = kHeight;
    testhost::FakeHost host(recipe, testhost::HostOptions{.freshOutput = false});
    const std::size_t layerBytes = static_cast<std::size_t>(host.layer().rowBytes()) * kHeight;
    std::vector<unsigned char> copy(layerBytes, 1);
    const int channelBytes = host.layer().planeBytes();
    const std::size_t tempLayer = static_cast<std::size_t>(kWidth) * kHeight * 4 * channelBytes;

    {
        // The host makes its copy for outData on the first request, before the peak is taken.
        hostplugin::HostImageExchange warmUp;
        warmUp.useFilterRecord(&host.record());
        warmUp.createImages();
    }
    double exchangeTime = 0;
    double copyTime = 0;
    double warmCopyTime = 0;
    std::size_t extra = 0;
    // The fake suite logs every conversion call; its log is the host's memory, not the
    // plug-in's, so it grows outside the measured peak.
    std::vector<int>& conversions = host.suites().convertCounts;
    conversions.reserve(conversions.size() + 4 * kHeight);
    for (auto _ : state) {
        conversions.clear();
        const auto t0 = std::chrono::steady_clock::now();
        std::size_t peak = 0;
        {
            const std::size_t before = benchheap::liveBytes();
            benchheap::resetPeak();
            hostplugin::HostImageExchange exchange;
            exchange.useFilterRecord(&host.record());
            if (exchange.createImages() != 0 || exchange.depth() < 0) {
                state.SkipWithError("no images");
                return;
            }
            exchange.returnImage();
            peak = benchheap::peakBytes() - before;
        }
        const auto t1 = std::chrono::steady_clock::now();
        {
            // A copy into memory of its own, as the images are.
            const std::unique_ptr<unsigned char[]> fresh(new unsigned char[layerBytes]);
            std::memcpy(fresh.get(), host.layer().data(), layerBytes);
            benchmark::DoNotOptimize(fresh.get());
        }
        const auto t2 = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), host.layer().data(), layerBytes);
        benchmark::DoNotOptimize(copy.data());
        const auto t3 = std::chrono::steady_clock::now();
        warmCopyTime += seconds(t3 - t2);
        exchangeTime += seconds(t1 - t0);
        copyTime += seconds(t2 - t1);
        extra = std::max(extra, peak > 2 * tempLayer ? peak - 2 * tempLayer : 0);
        state.SetIterationTime(seconds(t1 - t0));
    }
    state.counters["vsMemcpy"] = exchangeTime / copyTime;
    state.counters["vsWarmMemcpy"] = exchangeTime / warmCopyTime;
    state.counters["extraHeapLayers"] = static_cast<double>(extra) / static_cast<double>(tempLayer);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * layerBytes));
}

BENCHMARK(exchangeLayer)
    ->ArgName("mode")
    ->Arg(kHostModeRGB)
    ->Arg(kHostModeCMYK)
    ->Arg(kHostModeRGB48)
    ->Arg(kHostModeCMYK64)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The exchange logs every step; the benchmark's output is the table.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
