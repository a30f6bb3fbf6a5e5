// Outline tracing of 4-megapixel label images, against one pass that reads every label of
// the same frame: the tracer should stay a small multiple of it. Two label images: a
// synthetic one with many small regions, and the segmentation Analyse Image makes of the
// 4-megapixel standard photograph (default parameters for its size). Each tracing benchmark
// prints its time as "xRead" (per-iteration time over the read pass's on the same frame,
// both measured in this process) beside the number of polylines.
#include "BenchTiming.h"
#include "classification/ClassificationState.h"
#include "outline/BoundaryTracer.h"
#include "outline/RegionOutlines.h"
#include "session/SvInSession.h"
#include "support/Photos.h"

#include <Sorvane.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

using namespace benchtiming;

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

// A label frame over its domain grown by at least 1 (-1 in the ring, as the tracer wants),
// with the best time of a pass that reads every label of the domain grown by 1.
struct LabelImage {
    blitz::Array<std::int32_t, 2> frame;
    IntBox box;
    double readSeconds = 0.0;
};

std::int64_t readEveryLabel(const blitz::Array<std::int32_t, 2>& frame, const IntBox& box)
{
    std::int64_t sum = 0;
    const std::ptrdiff_t cs = frame.stride(1);
    for (int r = box.lower[0] - 1; r <= box.upper[0] + 1; ++r) {
        const std::int32_t* p = &frame(r, box.lower[1] - 1);
        for (int c = box.lower[1] - 1; c <= box.upper[1] + 1; ++c, p += cs)
            sum += *p;
    }
    return sum;
}

LabelImage withReadPass(blitz::Array<std::int32_t, 2> frame, const IntBox& box)
{
    LabelImage image{frame, box, 1e30};
    for (int i = 0; i < 15; ++i)
        image.readSeconds = std::min(
            image.readSeconds, secondsOf([&] { benchmark::DoNotOptimize(readEveryLabel(image.frame, image.box)); }));
    return image;
}

const LabelImage* syntheticLabels()
{
    static const LabelImage image = withReadPass(makeFrame(), IntBox(0, 0, kSide - 1, kSide - 1));
    return &image;
}

int ignoreProgress(std::uint8_t, int)
{
    return 0;
}

// The segment labels of the 4-megapixel photograph; null when it is not installed or the
// analysis fails.
const LabelImage* photoLabels()
{
    static const std::optional<LabelImage> image = []() -> std::optional<LabelImage> {
        const auto photo = tessaro::testsupport::loadStandardPhoto(tessaro::testsupport::PhotoSize::Medium);
        if (!photo)
            return std::nullopt;
        SvLibrary* library = SvInit();
        SvSession* session = SvBeginSession(library, photo->width, photo->height, photo->rowBytes(), 1, photo->data());
        std::optional<LabelImage> result;
        if (session && SvAnalyseImage(session, &ignoreProgress) == SvResult::Ok) {
            const sorvane::ClassificationState& st = static_cast<SvInSession*>(session)->state();
            result = withReadPass(st.segmentLabelFrame.copy(), st.imageBox);
        }
        SvFinish(library);
        return result;
    }();
    return image ? &*image : nullptr;
}

bool usable(benchmark::State& state, const LabelImage* image)
{
    if (!image)
        state.SkipWithError("no label image (is plasma-workspace-wallpapers installed?)");
    return image != nullptr;
}

void BM_ReadEveryLabel(benchmark::State& state, const LabelImage* (*labels)())
{
    const LabelImage* image = labels();
    if (!usable(state, image))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(readEveryLabel(image->frame, image->box));
    state.counters["pixels"] = static_cast<double>(image->box.upper[0] - image->box.lower[0] + 1)
                               * (image->box.upper[1] - image->box.lower[1] + 1);
}
BENCHMARK_CAPTURE(BM_ReadEveryLabel, synthetic, &syntheticLabels)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadEveryLabel, photo, &photoLabels)->Unit(benchmark::kMillisecond);

// Times only work(out) in each iteration; prints the polylines it made and its time over
// the read pass of the same frame.
template <class Record, class Work>
void timeOutlineStep(benchmark::State& state, const LabelImage& image, Work work)
{
    double total = 0.0;
    std::size_t polylines = 0;
    for (auto _ : state) {
        std::vector<Record> out;
        total += secondsOf([&] { work(out); });
        polylines = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["polylines"] = static_cast<double>(polylines);
    state.counters["xRead"] = total / static_cast<double>(state.iterations()) / image.readSeconds;
}

void BM_TraceRegionBoundaries(benchmark::State& state, const LabelImage* (*labels)())
{
    const LabelImage* image = labels();
    if (!usable(state, image))
        return;
    timeOutlineStep<sorvane::BoundaryRecord>(
        state, *image, [&](auto& out) { sorvane::traceRegionBoundaries(image->box, out, image->frame); });
}
BENCHMARK_CAPTURE(BM_TraceRegionBoundaries, synthetic, &syntheticLabels)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TraceRegionBoundaries, photo, &photoLabels)->Unit(benchmark::kMillisecond);

// The whole outline step with the default shaping ("v-mdPt" 5, "v-smplf" 0.6, "v-smth" 0.4).
void BM_CollectRegionOutlines(benchmark::State& state, const LabelImage* (*labels)())
{
    const LabelImage* image = labels();
    if (!usable(state, image))
        return;
    blitz::Array<std::int32_t, 2> frame = image->frame.copy();
    timeOutlineStep<sorvane::OutlineRecord>(state, *image, [&](auto& out) {
        sorvane::collectRegionOutlines(2.0f, image->box, frame, sorvane::OutlineShaping{}, out);
    });
}
BENCHMARK_CAPTURE(BM_CollectRegionOutlines, synthetic, &syntheticLabels)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CollectRegionOutlines, photo, &photoLabels)->Unit(benchmark::kMillisecond);

} // namespace
