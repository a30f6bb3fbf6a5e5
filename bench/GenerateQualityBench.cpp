// Cut-out quality on composites made from real photographs, through the facade: a
// foreground cut from one photograph with a known soft alpha (a smooth-edged ellipse with
// hair-like strands growing from its top) laid over other photographs, the trimap derived
// from the alpha, then analyse and generate. Per composite: SAD over the unknown area (sum
// of |alpha - true alpha|, alpha in 0..1, in thousands, as matting benchmarks report it),
// MSE over the same pixels, SAD as a ratio to that of a flat 0.5 matte ("SADvsHalf"), and
// the time of one SvGenerateMask. With TESSARO_CUTOUT_PNG set,
// the first composite's cut-out is written there as a PNG.
#include "CutoutComposite.h"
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

using cutoutcomposite::kHeight;
using cutoutcomposite::kWidth;
constexpr int kUnknownRadius = 4;   // the trimap's unknown band reaches this far from soft alpha
constexpr std::uint8_t kKeep = 2, kDelete = 4, kBlend = 8;

int quiet(std::uint8_t, int) { return 0; }

// ---- the composites' recipe ------------------------------------------------------------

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
    const std::vector<float> alpha = cutoutcomposite::foregroundAlpha();
    const std::vector<std::uint8_t> map = trimapOf(alpha);
    Photo image = cutoutcomposite::composite(*foreground, *background, alpha);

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
