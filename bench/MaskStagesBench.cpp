// Feathering (pyramid and membrane colour models) and the forced-edge stage on a
// 4-megapixel composite at K = 1: a Keep disc in Delete with a Blend band 24 cells wide.
// "vsCopy" is stage time / one plain copy of the source into the output in the same run.
#include "BenchTiming.h"
#include "mask/Feathering.h"
#include "mask/ForcedEdgeBands.h"
#include "image/ArrayBoxes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>

using namespace benchtiming;

namespace {

using namespace sorvane;
constexpr int kSide = 2048;
constexpr int kBand = 24;

// The planes both stages work on, built once and shared by the three benchmarks. Copies made with
// `reference` see the same memory, so whatever a stage leaves in a plane is there for the next
// benchmark too.
struct Composite {
    blitz::Array<std::uint8_t, 2> status{kSide, kSide};
    blitz::Array<Rgba8::Pixel, 2> source{kSide, kSide};
    blitz::Array<Rgba8::Pixel, 2> output{kSide, kSide};
    blitz::Array<DistancePair, 2> distances;
    blitz::Array<std::uint8_t, 2> ratio{kSide, kSide};

    Composite()
    {
        const double c = kSide / 2.0, radius = kSide / 3.0;
        for (int r = 0; r < kSide; ++r)
            for (int col = 0; col < kSide; ++col) {
                const double d = std::hypot(r - c, col - c) - radius;
                // d is the signed distance to the circle, negative inside. Both limits are strict,
                // so d = -12 and d = 12 still belong to the band (8); beyond them lie the disc (2)
                // and its surroundings (4).
                status(r, col) = d < -kBand / 2.0 ? 2 : d > kBand / 2.0 ? 4 : 8;
                // The colour weight falls linearly from 1 at d = -12 to 0 at d = 12, so the ramp
                // fills exactly the band. At d = 6, a is 0.25 and red is 200 * 0.25 + 20 * 0.75 =
                // 65.
                const double a = std::clamp(0.5 - d / kBand, 0.0, 1.0);
                source(r, col) = Rgba8::Pixel(std::uint8_t(200 * a + 20 * (1 - a)), std::uint8_t((r + col) & 63),
                                              std::uint8_t(30 * a + 220 * (1 - a)), 255);
            }
        // Needs the finished status plane, so it follows the loop. `distances` starts empty, and a
        // blitz assignment would copy elements into an array of the same shape; `reference` takes
        // over the result's storage instead.
        distances.reference(distanceTransform(status, ProgressRange()));
        ratio = 51;
    }

    double copyOnce()
    {
        // Besides being the baseline, this puts the source back into the whole output, so a stage
        // run after it doesn't start from the previous iteration's pixels.
        return secondsOf([&] {
            for (int r = 0; r < kSide; ++r) {
                const Rgba8::Pixel* s = &source(r, 0);
                Rgba8::Pixel* o = &output(r, 0);
                for (int col = 0; col < kSide; ++col)
                    o[col] = s[col];
            }
        });
    }
};

Composite& composite()
{
    static Composite c;
    return c;
}

void feather(benchmark::State& state, ColourModel model, const IntBox& area)
{
    Composite& c = composite();
    FeatherInputs<Rgba8> in;
    // The three colour inputs are one array here, the composite's source.
    in.workColour.reference(c.source);
    in.sourceImage.reference(c.source);
    in.output.reference(c.output);
    in.source.reference(c.source);
    in.status.reference(c.status);
    in.coarseBox = area;
    in.blendAreaBox = area;
    in.ratioPlane.reference(c.ratio);
    in.distancePairs.reference(c.distances);
    in.colourModel = model;
    in.record.membraneFraction = 0.5f;
    double stage = 0.0, copy = 0.0;
    for (auto _ : state) {
        blitz::Array<std::uint8_t, 2> work = viewOverBox(c.status, area);
        // Marking the area and clearing the marks are repeated in each iteration but lie outside
        // both timers, so neither counts in "vsCopy" or "stageMs".
        work = work | kWorkBitStage;
        copy += c.copyOnce();
        stage += secondsOf([&] { featherCore<Rgba8>(in, ProgressRange()); });
        clearWorkBits(work);
        benchmark::ClobberMemory();
    }
    // Both sums cover the same iterations, so their ratio needs no division by the count.
    state.counters["vsCopy"] = stage / copy;
    state.counters["stageMs"] = 1e3 * stage / double(state.iterations());
}

void BM_FeatherPyramid(benchmark::State& state)
{
    feather(state, ColourModel::Pyramid, IntBox(0, 0, kSide - 1, kSide - 1));
}
// A membrane Patch of a quarter of the image around part of the border (50 sweeps).
void BM_FeatherMembranePatch(benchmark::State& state)
{
    // Rows and columns 256 to 1279, both ends included: 1024 x 1024 cells.
    feather(state, ColourModel::Membrane, IntBox(kSide / 8, kSide / 8, kSide / 8 + 1023, kSide / 8 + 1023));
}

void BM_ForcedEdgeBands(benchmark::State& state)
{
    Composite& c = composite();
    // Polylines along part of the disc's border, 3 pixels wide.
    std::vector<ForcedEdgeRecord> edges;
    for (int e = 0; e < 8; ++e) {
        ForcedEdgeRecord rec;
        rec.width = 3.0f;
        for (int k = 0; k <= 40; ++k) {
            // 0.785398 is an eighth of a turn. Each polyline covers 0.6 of its eighth, so number 1
            // runs from 45 to 72 degrees and an 18 degree gap follows.
            const double a = (e + k / 40.0 * 0.6) * 0.785398;
            rec.points.push_back(FloatPoint(float(kSide / 2.0 + kSide / 3.0 * std::sin(a)),
                                            float(kSide / 2.0 + kSide / 3.0 * std::cos(a))));
        }
        edges.push_back(rec);
    }
    double stage = 0.0, copy = 0.0;
    for (auto _ : state) {
        copy += c.copyOnce();
        stage += secondsOf([&] {
            forcedEdgeBands<Rgba8>(1.0f, c.output, c.source, c.status, FloatPoint(1, 1), edges, ProgressRange());
        });
        benchmark::ClobberMemory();
    }
    state.counters["vsCopy"] = stage / copy;
    state.counters["stageMs"] = 1e3 * stage / double(state.iterations());
}

} // namespace

// The library's own time column covers the whole loop body, the copy included; "stageMs" is the
// stage alone.
BENCHMARK(BM_FeatherPyramid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeatherMembranePatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForcedEdgeBands)->Unit(benchmark::kMillisecond);
