// Segment label clean-up and region partition on a 4-megapixel image of random regions,
// each as a ratio ("xRead") to one pass that reads every label of the same frame, both
// timed in this process. The label image is random rectangles painted over each other (so
// one input label often covers several separate areas) with 2 % single-pixel specks.
#include "BenchTiming.h"
#include "classification/RegionPartition.h"
#include "segmentation/SegmentLabelCleanup.h"
#include "support/PartitionTable.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <random>
#include <unordered_map>

using namespace benchtiming;

namespace {

using sorvane::IntBox;

constexpr int kSide = 2048;   // 4 194 304 pixels
constexpr int kRectangles = 60000;
const IntBox kDomain(0, 0, kSide - 1, kSide - 1);

blitz::Array<std::int32_t, 2> makeRegions()
{
    blitz::Array<std::int32_t, 2> frame(blitz::Range(-2, kSide + 1), blitz::Range(-2, kSide + 1));
    frame = 0;   // the segmentation's margin label
    std::mt19937 rng(99);
    for (int i = 0; i < kRectangles; ++i) {
        const int h = 4 + static_cast<int>(rng() % 40), w = 4 + static_cast<int>(rng() % 40);
        const int r0 = static_cast<int>(rng() % kSide), c0 = static_cast<int>(rng() % kSide);
        const std::int32_t label = 1 + static_cast<std::int32_t>(rng() % 20000);
        for (int r = r0; r < std::min(kSide, r0 + h); ++r)
            for (int c = c0; c < std::min(kSide, c0 + w); ++c)
                frame(r, c) = label;
    }
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) {
            if (frame(r, c) == 0)
                frame(r, c) = 20001;
            if (rng() % 50 == 0)
                frame(r, c) = 1 + static_cast<std::int32_t>(rng() % 20000);
        }
    return frame;
}

const blitz::Array<std::int32_t, 2>& regions()
{
    static const blitz::Array<std::int32_t, 2> frame = makeRegions();
    return frame;
}

std::int64_t sumOverDomain(const blitz::Array<std::int32_t, 2>& a)
{
    std::int64_t sum = 0;
    for (int r = 0; r < kSide; ++r) {
        const std::int32_t* p = &a(r, 0);
        for (int c = 0; c < kSide; ++c)
            sum += p[c];
    }
    return sum;
}

// Fastest of a few read passes over the domain's labels, measured once.
double readSeconds()
{
    static const double best = [] {
        double b = 1e30;
        for (int i = 0; i < 12; ++i) {
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(sumOverDomain(regions()));
            b = std::min(b, elapsedSince(t0));
        }
        return b;
    }();
    return best;
}

void BM_CleanSegmentLabels(benchmark::State& state)
{
    const double baseline = readSeconds();
    double total = 0.0;
    std::int32_t count = 0;
    blitz::Array<std::int32_t, 2> frame(regions().shape());
    frame.reindexSelf(regions().base());
    for (auto _ : state) {
        frame = regions();   // untimed: the clean-up rewrites its input
        count = 20002;
        const auto t0 = Clock::now();
        sorvane::cleanSegmentLabels(2.0f, kDomain, frame, count);
        const double s = elapsedSince(t0);
        state.SetIterationTime(s);
        total += s;
    }
    state.counters["segments"] = count;
    state.counters["xRead"] = total / static_cast<double>(state.iterations()) / baseline;
}
BENCHMARK(BM_CleanSegmentLabels)->UseManualTime()->Unit(benchmark::kMillisecond);

using Bin = tessaro::testsupport::PartitionBin;
using Key = tessaro::testsupport::PartitionKey;
using Table = tessaro::testsupport::PartitionTable;

// Features derived from the region labels, so that each region is nearly one colour; every
// key of every level is labelled as the watershed would leave it.
void BM_BuildRegionPartition(benchmark::State& state)
{
    static blitz::Array<sorvane::FeatureVector, 2> features(kSide, kSide);
    static std::array<Table, sorvane::kGroupingLevels> tables;
    static std::array<std::int32_t, sorvane::kGroupingLevels> counts{};
    static blitz::Array<std::int32_t, 2> segments;
    static std::int32_t segmentCount = 20002;
    if (tables[0].empty()) {
        segments.reference(regions().copy());
        sorvane::cleanSegmentLabels(2.0f, kDomain, segments, segmentCount);
        std::mt19937 rng(5);
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c) {
                const std::uint32_t v = static_cast<std::uint32_t>(regions()(r, c)) * 2654435761u;
                const std::uint32_t noise = rng() & 3u;
                features(r, c) = sorvane::FeatureVector(std::uint8_t(v >> 24), std::uint8_t((v >> 16) + noise),
                                                        std::uint8_t(v >> 8), std::uint8_t(v), 40, 40);
            }
        for (int level = 0; level < sorvane::kGroupingLevels; ++level) {
            std::int32_t next = 0;
            for (int r = 0; r < kSide; ++r)
                for (int c = 0; c < kSide; ++c) {
                    Key k;
                    for (int i = 0; i < 6; ++i)
                        k[i] = std::uint8_t(features(r, c)[i] >> level);
                    Bin& b = tables[level][k];
                    if (b.label < 0)
                        b.label = next++ % 5000;
                    ++b.count;
                }
            counts[level] = std::min(next, 5000);
        }
    }
    const double baseline = readSeconds();
    const sorvane::PartitionSources<Table> sources{features, tables, counts, 2.0f, sorvane::viewOverBox(segments, kDomain),
                                                   segmentCount};
    sorvane::RegionPartition part;
    double total = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        sorvane::buildRegionPartition(part, 0, sources, sorvane::ProgressRange());
        const double s = elapsedSince(t0);
        state.SetIterationTime(s);
        total += s;
    }
    state.counters["xRead"] = total / static_cast<double>(state.iterations()) / baseline;
}
BENCHMARK(BM_BuildRegionPartition)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
