// Outline tracing of a 4-megapixel label image with many small regions, against one pass
// that reads every label of the same frame: the tracer should stay a small multiple of it.
// Each tracing benchmark prints its time as "xRead" (per-iteration time over the read
// pass's, both measured in this process) beside the number of polylines.
#include "outline/BoundaryTracer.h"
#include "outline/RegionOutlines.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using sorvane::IntBox;

constexpr int kSide = 2048;   // 4 194 304 pixels
constexpr int kCell = 10;     // one region seed per 10 x 10 cell: about 42 000 regions

// Jittered Voronoi cells: irregular boundaries, three-way junctions, no two cells alike.
blitz::Array<std::int32_t, 2> makeFrame()
{
    blitz::Array<std::int32_t, 2> frame(blitz::Range(-2, kSide + 1), blitz::Range(-2, kSide + 1));
    frame = -1;
    const int cells = (kSide + kCell - 1) / kCell;
    std::mt19937 rng(2024);
    std::vector<int> seedRow(cells * cells), seedColumn(cells * cells);
    for (int i = 0; i < cells * cells; ++i) {
        seedRow[i] = (i / cells) * kCell + static_cast<int>(rng() % kCell);
        seedColumn[i] = (i % cells) * kCell + static_cast<int>(rng() % kCell);
    }
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) {
            const int cr = r / kCell, cc = c / kCell;
            int best = -1;
            long long bestDist = 0;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int nr = cr + dr, nc = cc + dc;
                    if (nr < 0 || nc < 0 || nr >= cells || nc >= cells)
                        continue;
                    const int s = nr * cells + nc;
                    const long long dy = r - seedRow[s], dx = c - seedColumn[s];
                    const long long dist = dy * dy + dx * dx;
                    if (best < 0 || dist < bestDist) {
                        best = s;
                        bestDist = dist;
                    }
                }
            frame(r, c) = best;
        }
    return frame;
}

const blitz::Array<std::int32_t, 2>& sharedFrame()
{
    static const blitz::Array<std::int32_t, 2> frame = makeFrame();
    return frame;
}

const IntBox kBox(0, 0, kSide - 1, kSide - 1);

// The baseline: every label of the domain grown by 1 read once, row by row.
std::int64_t readEveryLabel(const blitz::Array<std::int32_t, 2>& frame)
{
    std::int64_t sum = 0;
    const std::ptrdiff_t cs = frame.stride(1);
    for (int r = -1; r <= kSide; ++r) {
        const std::int32_t* p = &frame(r, -1);
        for (int c = -1; c <= kSide; ++c, p += cs)
            sum += *p;
    }
    return sum;
}

double secondsOf(auto&& work)
{
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Best of several read passes, measured once per process.
double readPassSeconds()
{
    static const double seconds = [] {
        const auto& frame = sharedFrame();
        double best = 1e30;
        for (int i = 0; i < 15; ++i)
            best = std::min(best, secondsOf([&] { benchmark::DoNotOptimize(readEveryLabel(frame)); }));
        return best;
    }();
    return seconds;
}

void BM_ReadEveryLabel(benchmark::State& state)
{
    const auto& frame = sharedFrame();
    for (auto _ : state)
        benchmark::DoNotOptimize(readEveryLabel(frame));
    state.counters["pixels"] = static_cast<double>(kSide) * kSide;
}
BENCHMARK(BM_ReadEveryLabel)->Unit(benchmark::kMillisecond);

void BM_TraceRegionBoundaries(benchmark::State& state)
{
    const auto& frame = sharedFrame();
    const double baseline = readPassSeconds();
    double total = 0.0;
    std::size_t records = 0;
    for (auto _ : state) {
        std::vector<sorvane::BoundaryRecord> out;
        total += secondsOf([&] { sorvane::traceRegionBoundaries(kBox, out, frame); });
        records = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["polylines"] = static_cast<double>(records);
    state.counters["xRead"] = total / static_cast<double>(state.iterations()) / baseline;
}
BENCHMARK(BM_TraceRegionBoundaries)->Unit(benchmark::kMillisecond);

// The whole outline step with the default shaping ("v-mdPt" 5, "v-smplf" 0.6, "v-smth" 0.4).
void BM_CollectRegionOutlines(benchmark::State& state)
{
    blitz::Array<std::int32_t, 2> frame = sharedFrame().copy();
    const double baseline = readPassSeconds();
    double total = 0.0;
    std::size_t outlines = 0;
    for (auto _ : state) {
        std::vector<sorvane::OutlineRecord> out;
        total += secondsOf([&] { sorvane::collectRegionOutlines(2.0f, kBox, frame, sorvane::OutlineShaping{}, out); });
        outlines = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["polylines"] = static_cast<double>(outlines);
    state.counters["xRead"] = total / static_cast<double>(state.iterations()) / baseline;
}
BENCHMARK(BM_CollectRegionOutlines)->Unit(benchmark::kMillisecond);

} // namespace
