// The per-pixel palette pair search over the blend band of a textured two-colour edge:
// the prepared search against the plain form that copies palettes and recomputes
// representatives and penalties for every pair (counter "xPlain": plain time / prepared
// time, same pixels, same results), measured in the same run.
#include "BenchTiming.h"
#include "matting/PaletteSearch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <stdexcept>

using namespace benchtiming;

namespace {

using namespace dravik::matting;

constexpr int kRows = 256;
constexpr int kColumns = 256;

struct Scene {
    blitz::Array<blitz::TinyVector<std::uint8_t, 4>, 2> source{kRows, kColumns};
    PaletteClassTest keep;
    PaletteClassTest drop;
    std::vector<IntPoint> band;
};

// Foreground: two textured clusters on the left; background: two on the right; a mixed band
// of 24 columns between them, which both pyramids see and every pixel of which is searched.
Scene makeScene()
{
    Scene s;
    std::mt19937 rng(7);
    std::normal_distribution<double> grain(0.0, 9.0);
    const double fg[2][3] = {{210, 170, 60}, {180, 90, 40}};
    const double bg[2][3] = {{40, 80, 160}, {90, 140, 200}};
    s.keep.status.resize(kRows, kColumns);
    s.drop.status.resize(kRows, kColumns);
    s.keep.classBit = 2;
    s.drop.classBit = 4;
    const int bandLow = kColumns / 2 - 12, bandHigh = kColumns / 2 + 12;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const double alpha = std::clamp((bandHigh - c) / double(bandHigh - bandLow), 0.0, 1.0);
            const int pick = ((r / 9) + (c / 13)) % 2;
            blitz::TinyVector<std::uint8_t, 4> px;
            for (int k = 0; k < 3; ++k) {
                const double v = alpha * fg[pick][k] + (1 - alpha) * bg[pick][k] + grain(rng);
                px[k] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
            }
            px[3] = 255;
            s.source(r, c) = px;
            s.keep.status(r, c) = c < bandHigh ? 0x82 : 0x80;
            s.drop.status(r, c) = c >= bandLow ? 0x84 : 0x80;
            if (c >= bandLow && c < bandHigh)
                s.band.push_back(IntPoint(r, c));
        }
    return s;
}

void BM_PaletteSearch(benchmark::State& state)
{
    const Scene scene = makeScene();
    PalettePyramid<std::uint8_t> fg, bg;
    buildPalettePyramid(scene.keep, fg, scene.source, 20.0, sorvane::ProgressRange());
    buildPalettePyramid(scene.drop, bg, scene.source, 20.0, sorvane::ProgressRange());
    const PaletteSearch<std::uint8_t> prepared(fg, bg);
    auto colourAt = [&](const IntPoint& p) {
        const auto& px = scene.source(p[0], p[1]);
        return Rgb<float>{float(px[0]), float(px[1]), float(px[2])};
    };

    // The plain form once over the band, also the reference the prepared results must equal.
    std::vector<PalettePair> expected;
    expected.reserve(scene.band.size());
    const auto t0 = Clock::now();
    for (const IntPoint& p : scene.band)
        expected.push_back(findPalettePair(p, colourAt(p), fg, bg, 0, 0, -0.01f));
    const double plain = elapsedSince(t0);

    double total = 0.0;
    for (auto _ : state) {
        const auto t1 = Clock::now();
        for (std::size_t i = 0; i < scene.band.size(); ++i) {
            const PalettePair got = prepared.find(scene.band[i], colourAt(scene.band[i]), 0, 0, -0.01f);
            if (got.foreground != expected[i].foreground || got.background != expected[i].background)
                throw std::logic_error("prepared search differs from the plain form");
        }
        total += elapsedSince(t1);
    }
    const double perRun = total / static_cast<double>(state.iterations());
    state.counters["xPlain"] = plain / perRun;
    state.counters["pixelsPerSecond"] = static_cast<double>(scene.band.size()) / perRun;
    state.SetLabel(std::to_string(scene.band.size()) + " band pixels, " + std::to_string(fg.levels.size()) + " levels");
}

BENCHMARK(BM_PaletteSearch)->Unit(benchmark::kMillisecond);

} // namespace
