#include "classification/HistogramCountFlood.h"

#include "core/HugePages.h"
#include "pool/BandRuns.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace sorvane {

using classification::FeatureHistogram;

namespace {

constexpr int kBands = 32;                    // counts are below 2^31
constexpr std::size_t kPassBins = 1u << 14;   // bins per pool item of a band's pass
// A bin's neighbours lie anywhere in a histogram far larger than the caches: the pass asks for
// the neighbours of the bin this many places ahead while it labels the present one.
constexpr std::size_t kFetchAhead = 8;

/// What the edge that labelled a bin carried (a seed: its count, 0); the bin's label is its
/// seed's bin number until the clusters are numbered.
struct Reach {
    std::uint32_t level = 0;
    std::int32_t pathLength = 0;
};
// One per bin, and the bins by band: tens of MB at level 0 of a camera photo.
using ReachList = std::vector<Reach, HugePageAllocator<Reach>>;

std::uint32_t countOf(const FeatureHistogram& h, std::uint32_t b) { return static_cast<std::uint32_t>(h.bin(b).count); }

int bandOf(std::uint32_t count) { return std::bit_width(count) - 1; }

/// Seed order: the higher count first, then the lower bin number.
bool seedBefore(const FeatureHistogram& h, std::uint32_t a, std::uint32_t b)
{
    const std::uint32_t ca = countOf(h, a);
    const std::uint32_t cb = countOf(h, b);
    return ca != cb ? ca > cb : a < b;
}

/// The flood's order of two edges to one bin: level, plateau, path, then the cluster whose
/// seed comes first.
bool edgeBefore(const FeatureHistogram& h, const FloodEdge& a, const FloodEdge& b)
{
    const FloodEdgeBefore before;
    if (before(a, b))
        return true;
    if (before(b, a))
        return false;
    return seedBefore(h, static_cast<std::uint32_t>(a.label), static_cast<std::uint32_t>(b.label));
}

/// Labels bin t from its neighbours of at least twice its count (all labelled), as the queue
/// flood's pushNeighbourEdges would have made their edges to it.
void labelBin(FeatureHistogram& h, const BinNeighbours& neighbours, ReachList& reach, std::uint32_t t)
{
    constexpr std::int32_t w = 1;   // step weight
    const std::uint32_t c = countOf(h, t);
    bool found = false;
    FloodEdge best{};
    for (const std::uint32_t* u = neighbours.begin(t); u != neighbours.end(t); ++u) {
        const std::uint32_t carried = countOf(h, *u) >> 1;
        if (carried < c)
            continue;
        const Reach& r = reach[*u];
        // The queue flood's edge without its plateau term: every count is at least 1, so the
        // level always drops at the step (carried = count >> 1 < count <= r.level) and the
        // queue flood's plateauSteps is 0 on every edge; edges are ordered by level and path.
        const FloodEdge e{h.bin(*u).label, t, std::min(r.level, carried), 0, r.pathLength + w};
        if (e.level >= c && (!found || edgeBefore(h, e, best))) {
            best = e;
            found = true;
        }
    }
    if (found) {
        h.bin(t).label = best.label;
        reach[t] = Reach{best.level, best.pathLength};
    } else {
        h.bin(t).label = static_cast<std::int32_t>(t);
        reach[t] = Reach{c, 0};
    }
}

void prefetchNeighbours(const FeatureHistogram& h, const BinNeighbours& neighbours, const ReachList& reach,
                        std::uint32_t t)
{
    for (const std::uint32_t* u = neighbours.begin(t); u != neighbours.end(t); ++u) {
        __builtin_prefetch(&h.bin(*u));
        __builtin_prefetch(&reach[*u]);
    }
}

/// Every bin by band of count, in bin order within a band: band k's bins at
/// bins[start[k] .. start[k + 1]).
struct CountBands {
    std::vector<std::uint32_t, HugePageAllocator<std::uint32_t>> bins;
    std::array<std::size_t, kBands + 1> start{};
};

CountBands countBands(const FeatureHistogram& h)
{
    const auto n = static_cast<std::uint32_t>(h.size());
    CountBands bands;
    for (std::uint32_t b = 0; b < n; ++b)
        ++bands.start[static_cast<std::size_t>(bandOf(countOf(h, b))) + 1];
    for (std::size_t k = 1; k < bands.start.size(); ++k)
        bands.start[k] += bands.start[k - 1];
    std::array<std::size_t, kBands> fill{};
    std::copy(bands.start.begin(), bands.start.end() - 1, fill.begin());
    bands.bins.resize(n);
    for (std::uint32_t b = 0; b < n; ++b)
        bands.bins[fill[static_cast<std::size_t>(bandOf(countOf(h, b)))]++] = b;
    return bands;
}

/// The seeds (bins named by their own number) in seed order, numbered by the allocator; then
/// every bin's label is its seed's number.
void numberClusters(FeatureHistogram& h, const BinNeighbours& neighbours, LabelAllocator& allocator)
{
    const auto n = static_cast<std::uint32_t>(h.size());
    std::vector<std::uint32_t> seeds;
    for (std::uint32_t b = 0; b < n; ++b)
        if (h.bin(b).label == static_cast<std::int32_t>(b))
            seeds.push_back(b);
    HistogramGraph(h, neighbours).sortSeeds(seeds);
    std::vector<std::int32_t> number(n, -1);
    for (const std::uint32_t s : seeds)
        number[s] = allocator.allocate();
    runPoolParts(n, kPassBins * 4, [&](std::size_t first, std::size_t last) {
        for (std::size_t b = first; b < last; ++b) {
            auto& bin = h.bin(static_cast<std::uint32_t>(b));
            bin.label = number[static_cast<std::size_t>(bin.label)];
        }
    });
}

bool argumentHolds(const FeatureHistogram& h)
{
    for (std::uint32_t b = 0; b < h.size(); ++b)
        if (h.bin(b).count < 1 || h.bin(b).label != -1)
            return false;
    return true;
}

} // namespace

bool floodHistogramByCounts(FeatureHistogram& h, const BinNeighbours& neighbours, LabelAllocator& allocator,
                            ProgressRange range)
{
    if (!argumentHolds(h))
        return false;
    const CountBands bands = countBands(h);
    ReachList reach(h.size());
    for (int k = kBands - 1; k >= 0; --k) {
        const std::size_t first = bands.start[static_cast<std::size_t>(k)];
        const std::size_t count = bands.start[static_cast<std::size_t>(k) + 1] - first;
        const std::uint32_t* band = bands.bins.data() + first;
        runPoolParts(count, kPassBins, [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i) {
                if (i + kFetchAhead < to)
                    prefetchNeighbours(h, neighbours, reach, band[i + kFetchAhead]);
                labelBin(h, neighbours, reach, band[i]);
            }
        });
        range.progress(static_cast<float>(kBands - k) / static_cast<float>(kBands + 1));
    }
    numberClusters(h, neighbours, allocator);
    return true;
}

} // namespace sorvane
