// Outline tracing of label images, against one pass that reads every label of the same
// frame: the tracer should stay a small multiple of it. The label images: synthetic ones
// with many small regions (4 MP, and the 12 MP photograph's and its mosaic's sizes), and the
// segmentation Analyse Image makes of the 4-megapixel standard photograph (default
// parameters for its size). Each tracing benchmark
// prints its time as "xRead" (per-iteration time over the read pass's on the same frame,
// both measured in this process) beside the number of polylines.
#include "BenchTiming.h"
#include "MosaicPhoto.h"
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
blitz::Array<std::int32_t, 2> makeFrame(int rows = kSide, int columns = kSide, int cell = kCell)
{
    blitz::Array<std::int32_t, 2> frame(blitz::Range(-2, rows + 1), blitz::Range(-2, columns + 1));
    frame = -1;
    const int cellRows = (rows + cell - 1) / cell;
    const int cells = (columns + cell - 1) / cell;
    std::mt19937 rng(2024);
    const int seeds = cellRows * cells;
    std::vector<int> seedRow(seeds), seedColumn(seeds);
    for (int i = 0; i < seeds; ++i) {
        seedRow[i] = (i / cells) * cell + static_cast<int>(rng() % cell);
        seedColumn[i] = (i % cells) * cell + static_cast<int>(rng() % cell);
    }
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const int cr = r / cell, cc = c / cell;
            int best = -1;
            long long bestDist = 0;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int nr = cr + dr, nc = cc + dc;
                    if (nr < 0 || nc < 0 || nr >= cellRows || nc >= cells)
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

// The analysis's segments at the 12 MP photograph's size (4240 x 2832, cells of 10) and at its
// two-by-two mosaic's, whose segments are twice as wide (8480 x 5664, cells of 20): a tracer
// whose cost follows the pixels takes four times as long on the second.
const LabelImage* photoSizedLabels()
{
    static const LabelImage image = withReadPass(makeFrame(2832, 4240, 10), IntBox(0, 0, 2831, 4239));
    return &image;
}
const LabelImage* mosaicSizedLabels()
{
    static const LabelImage image = withReadPass(makeFrame(5664, 8480, 20), IntBox(0, 0, 5663, 8479));
    return &image;
}

int ignoreProgress(std::uint8_t, int)
{
    return 0;
}

// The segment labels Analyse Image makes of a photograph; nullopt when the analysis fails.
std::optional<LabelImage> segmentLabelsOf(const tessaro::testsupport::Photo& photo)
{
    SvLibrary* library = SvInit();
    SvSession* session = SvBeginSession(library, photo.width, photo.height, photo.rowBytes(), 1, photo.data());
    std::optional<LabelImage> result;
    if (session && SvAnalyseImage(session, &ignoreProgress) == SvResult::Ok) {
        const sorvane::ClassificationState& st = static_cast<SvInSession*>(session)->state();
        result = withReadPass(st.segmentLabelFrame.copy(), st.imageBox);
    }
    SvFinish(library);
    return result;
}

// The segment labels of the 4-megapixel photograph; null when it is not installed or the
// analysis fails.
const LabelImage* photoLabels()
{
    static const std::optional<LabelImage> image = []() -> std::optional<LabelImage> {
        const auto photo = tessaro::testsupport::loadStandardPhoto(tessaro::testsupport::PhotoSize::Medium);
        return photo ? segmentLabelsOf(*photo) : std::nullopt;
    }();
    return image ? &*image : nullptr;
}

// The same of the 12 MP photograph and of its two-by-two mosaic (whose segments the analysis
// makes twice as wide): the real outlines' growth with the pixels.
const LabelImage* photo12Labels()
{
    static const std::optional<LabelImage> image = []() -> std::optional<LabelImage> {
        const auto photo = tessaro::testsupport::loadStandardPhoto(tessaro::testsupport::PhotoSize::Large);
        return photo ? segmentLabelsOf(*photo) : std::nullopt;
    }();
    return image ? &*image : nullptr;
}
const LabelImage* mosaicLabels()
{
    static const std::optional<LabelImage> image = []() -> std::optional<LabelImage> {
        const auto photo = benchphotos::photoTwoByTwo();
        return photo ? segmentLabelsOf(*photo) : std::nullopt;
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
BENCHMARK_CAPTURE(BM_TraceRegionBoundaries, synthetic12MP, &photoSizedLabels)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TraceRegionBoundaries, synthetic48MP, &mosaicSizedLabels)->Unit(benchmark::kMillisecond);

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
BENCHMARK_CAPTURE(BM_CollectRegionOutlines, synthetic12MP, &photoSizedLabels)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CollectRegionOutlines, synthetic48MP, &mosaicSizedLabels)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CollectRegionOutlines, photo12MP, &photo12Labels)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CollectRegionOutlines, photo48MP, &mosaicLabels)->Unit(benchmark::kMillisecond);

} // namespace
