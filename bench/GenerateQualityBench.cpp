// Cut-out quality on composites made from real photographs, through the facade: a
// foreground cut from one photograph with a known soft alpha (a smooth-edged ellipse with
// hair-like strands growing from its top) laid over other photographs, the trimap derived
// from the alpha, then analyse and generate. Per composite: SAD over the unknown area (sum
// of |alpha - true alpha|, alpha in 0..1, in thousands, as matting benchmarks report it),
// MSE over the same pixels, SAD as a ratio to that of a flat 0.5 matte ("SADvsHalf"), and
// the time of one SvGenerateMask. With TESSARO_CUTOUT_PNG set,
// the first composite's cut-out is written there as a PNG.
#include "support/Photos.h"

#include <Sorvane.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using tessaro::testsupport::Photo;

constexpr int kWidth = 800, kHeight = 600;
constexpr int kUnknownRadius = 4;   // the trimap's unknown band reaches this far from soft alpha
constexpr std::uint8_t kKeep = 2, kDelete = 4, kBlend = 8;

int quiet(std::uint8_t, int) { return 0; }

// ---- the composites' recipe ------------------------------------------------------------

// The true alpha, 0..1: an ellipse whose rim falls off over 3 pixels, and 60 strands of
// 0.5 .. 1.3 pixels' half-width that wave outwards from its upper half, fading to the tips.
std::vector<float> foregroundAlpha()
{
    std::vector<float> alpha(std::size_t(kWidth) * kHeight, 0.0f);
    const double cy = kHeight * 0.58, cx = kWidth * 0.5, ay = kHeight * 0.3, ax = kWidth * 0.25, rim = 3.0;
    for (int r = 0; r < kHeight; ++r)
        for (int c = 0; c < kWidth; ++c) {
            const double rho = std::hypot((r + 0.5 - cy) / ay, (c + 0.5 - cx) / ax);
            const double d = (rho - 1.0) * std::min(ax, ay);   // about the distance to the rim
            alpha[std::size_t(r) * kWidth + c] = float(std::clamp(0.5 - d / rim, 0.0, 1.0));
        }
    unsigned seed = 12345;
    auto random = [&] {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) & 0xFFFF) / 65535.0;
    };
    for (int s = 0; s < 60; ++s) {
        const double angle = M_PI * (1.05 + 0.9 * random());   // the upper half, pointing out
        const double length = 40 + 50 * random(), halfWidth = 0.5 + 0.8 * random();
        const double wave = 2 + 4 * random(), period = 15 + 20 * random(), phase = 6.28 * random();
        const double by = cy + ay * std::sin(angle) * 0.97, bx = cx + ax * std::cos(angle) * 0.97;
        const double dy = std::sin(angle), dx = std::cos(angle);
        for (double t = 0; t < length; t += 0.25) {
            const double side = wave * std::sin(t / period * 6.28 + phase) * (t / length);
            const double py = by + dy * t + dx * side, px = bx + dx * t - dy * side;
            const double strength = 0.9 * (1.0 - t / length);
            for (int r = int(py) - 3; r <= int(py) + 3; ++r)
                for (int c = int(px) - 3; c <= int(px) + 3; ++c) {
                    if (r < 0 || r >= kHeight || c < 0 || c >= kWidth)
                        continue;
                    const double dist = std::hypot(r + 0.5 - py, c + 0.5 - px);
                    const double a = strength * std::clamp(halfWidth + 0.5 - dist, 0.0, 1.0);
                    float& out = alpha[std::size_t(r) * kWidth + c];
                    out = std::max(out, float(a));
                }
        }
    }
    return alpha;
}

// Keep where the alpha is 1, Delete where it is 0, Blend within kUnknownRadius of any soft
// alpha.
std::vector<std::uint8_t> trimapOf(const std::vector<float>& alpha)
{
    std::vector<std::uint8_t> soft(alpha.size()), grown(alpha.size()), map(alpha.size());
    for (std::size_t i = 0; i < alpha.size(); ++i)
        soft[i] = alpha[i] > 0.0f && alpha[i] < 1.0f;
    // A square window, rows then columns.
    auto spread = [&](const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out, bool rows) {
        for (int r = 0; r < kHeight; ++r)
            for (int c = 0; c < kWidth; ++c) {
                std::uint8_t v = 0;
                for (int k = -kUnknownRadius; k <= kUnknownRadius && !v; ++k) {
                    const int rr = rows ? r + k : r, cc = rows ? c : c + k;
                    if (rr >= 0 && rr < kHeight && cc >= 0 && cc < kWidth)
                        v = in[std::size_t(rr) * kWidth + cc];
                }
                out[std::size_t(r) * kWidth + c] = v;
            }
    };
    spread(soft, grown, true);
    spread(grown, soft, false);
    for (std::size_t i = 0; i < alpha.size(); ++i)
        map[i] = soft[i] ? kBlend : alpha[i] >= 1.0f ? kKeep : kDelete;
    return map;
}

// composite = a x foreground + (1 - a) x background, rounded, opaque.
Photo composite(const Photo& foreground, const Photo& background, const std::vector<float>& alpha)
{
    Photo out = background;
    for (std::size_t i = 0; i < alpha.size(); ++i)
        for (int k = 0; k < 3; ++k)
            out.rgba[4 * i + k] = std::uint8_t(
                std::lround(alpha[i] * foreground.rgba[4 * i + k] + (1.0f - alpha[i]) * background.rgba[4 * i + k]));
    return out;
}

// ---- the benchmark ---------------------------------------------------------------------

void cutOutQuality(benchmark::State& state, int backgroundIndex)
{
    const auto& names = tessaro::testsupport::photoNames();
    const auto foreground = tessaro::testsupport::loadPhoto(names[2], kWidth, kHeight);   // "ColorfulCups"
    const auto background = tessaro::testsupport::loadPhoto(names[std::size_t(backgroundIndex)], kWidth, kHeight);
    if (!foreground || !background || foreground->width != kWidth || background->width != kWidth) {
        state.SkipWithError("photographs not installed (scripts/setup)");
        return;
    }
    const std::vector<float> alpha = foregroundAlpha();
    const std::vector<std::uint8_t> map = trimapOf(alpha);
    Photo image = composite(*foreground, *background, alpha);

    SvLibrary* library = SvInit();
    SvSession* session = SvBeginSession(library, kWidth, kHeight, image.rowBytes(), 1, image.data());
    SvImage* status = SvNewStatusImage(library, kWidth, kHeight, image.rowBytes(), 1, image.data());
    std::vector<std::uint8_t> block = map;
    const SvStatusRecord record{0, 0, kWidth, kHeight, kWidth, 0, block.data()};
    if (session == nullptr || status == nullptr || SvAnalyseImage(session, &quiet) != SvResult::Ok ||
        SvSetStatus(status, session, &record) != SvResult::Ok) {
        state.SkipWithError("analysis failed");
        SvFinish(library);
        return;
    }
    const SvImageDescriptor source{kWidth, kHeight, image.rowBytes(), 1, image.data()};
    Photo output = image;
    int code = SvResult::Ok;
    for (auto _ : state) {
        state.PauseTiming();
        output.rgba = image.rgba;
        state.ResumeTiming();
        const SvImageDescriptor out{kWidth, kHeight, output.rowBytes(), 1, output.data()};
        code = SvGenerateMask(nullptr, session, out, source, status, nullptr, 0, 0.75f, 0.2f, nullptr, 0);
    }
    SvFinish(library);
    if (code != SvResult::Ok) {
        state.SkipWithError("SvGenerateMask failed");
        return;
    }

    // Baseline: the matte that says 0.5 everywhere in the unknown area.
    double sad = 0, squares = 0, halfSad = 0;
    std::size_t unknown = 0;
    for (std::size_t i = 0; i < alpha.size(); ++i)
        if (map[i] == kBlend) {
            const double e = output.rgba[4 * i + 3] / 255.0 - alpha[i];
            sad += std::abs(e);
            squares += e * e;
            halfSad += std::abs(0.5 - alpha[i]);
            ++unknown;
        }
    state.counters["SAD_k"] = sad / 1000.0;
    state.counters["SADvsHalf"] = halfSad > 0 ? sad / halfSad : 0.0;
    state.counters["MSE"] = unknown > 0 ? squares / double(unknown) : 0.0;
    state.counters["unknown_px"] = double(unknown);
    state.SetLabel(names[std::size_t(backgroundIndex)]);

    const char* png = std::getenv("TESSARO_CUTOUT_PNG");
    if (png != nullptr && backgroundIndex == 0) {
        if (tessaro::testsupport::writePng(png, output.data(), kWidth, kHeight, output.rowBytes()))
            std::fprintf(stderr, "cut-out written to %s\n", png);
        else
            std::fprintf(stderr, "could not write %s\n", png);
    }
}

// Backgrounds: "BytheWater", "ColdRipple", "DarkestHour", "FallenLeaf", "Kite".
BENCHMARK_CAPTURE(cutOutQuality, BytheWater, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(cutOutQuality, ColdRipple, 1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(cutOutQuality, DarkestHour, 3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(cutOutQuality, FallenLeaf, 5)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(cutOutQuality, Kite, 7)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
