// The mask overlay's work on the GUI thread after every command: the scan for the statuses
// present and the overlay copy (statusImageUpdated), then a new colour table (setColours),
// on a 4 MP status image. xMemcpy is the time over a plain copy of the same status bytes
// measured in the same run.

#include "model/KwModel.h"
#include "model/KwStatusArray.h"

#include <Sorvane.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 2448;
constexpr int kHeight = 1634; // 4.0 MP

double secondsOf(const auto& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The best of a few plain copies of bytes into a buffer of the same size.
double memcpySeconds(const std::vector<unsigned char>& bytes)
{
    std::vector<unsigned char> target(bytes.size());
    double best = 1e9;
    for (int i = 0; i < 20; ++i) {
        best = std::min(best, secondsOf([&] { std::memcpy(target.data(), bytes.data(), bytes.size()); }));
        benchmark::DoNotOptimize(target.data());
    }
    return best;
}

/// Unassigned with a Keep and a Delete area and no Blend: the scan for the statuses present
/// never sees all four classes and reads every byte (after a stroke, before auto complex).
/// With blend, a Blend band down the middle row ends the scan early.
std::vector<unsigned char> statusBytes(bool blend)
{
    std::vector<unsigned char> bytes(std::size_t(kWidth) * kHeight, SvPixelStatus::Unassigned);
    for (int y = kHeight / 4; y < kHeight * 3 / 4; ++y)
        for (int x = kWidth / 8; x < kWidth / 2; ++x)
            bytes[std::size_t(y) * kWidth + x] = x < kWidth / 3 ? SvPixelStatus::Keep : SvPixelStatus::Delete;
    if (blend)
        std::fill_n(bytes.begin() + std::size_t(kHeight / 2) * kWidth + kWidth / 3, 4, SvPixelStatus::Complex);
    return bytes;
}

void BM_StatusImageUpdatedAndColours(benchmark::State& state)
{
    std::vector<unsigned char> bytes = statusBytes(state.range(0) != 0);
    SvImage image{kWidth, kHeight, kWidth, SvPixelType::Status, bytes.data()};
    KwModel model;
    KwStatusArray& overlay = *model.statusArray();
    overlay.setEngineImage(&image);
    const double copy = memcpySeconds(bytes);

    double total = 0;
    int opacity = 50;
    for (auto _ : state) {
        const double t = secondsOf([&] {
            overlay.statusImageUpdated();
            overlay.opacityChanged(opacity); // runs setColours
        });
        opacity = opacity == 50 ? 51 : 50;
        state.SetIterationTime(t);
        total += t;
        benchmark::DoNotOptimize(overlay.overlayImage().constBits());
    }
    const double mean = total / double(state.iterations());
    state.counters["ms"] = mean * 1e3;
    state.counters["memcpy_ms"] = copy * 1e3;
    state.counters["xMemcpy"] = mean / copy;
    state.counters["present"] = overlay.statusesPresent();
    overlay.setEngineImage(nullptr);
}
BENCHMARK(BM_StatusImageUpdatedAndColours)->Arg(0)->Arg(1)->ArgName("blend")->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
