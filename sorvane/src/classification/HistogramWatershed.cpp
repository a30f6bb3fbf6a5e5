#include "classification/HistogramWatershed.h"

#include "classification/HistogramCountFlood.h"
#include "classification/KeyFilter.h"
#include "watershed/Watershed.h"

#include <algorithm>
#include <array>

namespace sorvane {

using classification::FeatureHistogram;

namespace {

// The up to twelve neighbour keys of key in push order (byte 0 to 5, the lower key first),
// less those the filter rules out.
std::size_t neighbourKeys(FeatureHistogram::PackedKey key, std::array<FeatureHistogram::PackedKey, 12>& keys,
                          const classification::KeyFilter* filter)
{
    std::size_t n = 0;
    const auto keep = [&](FeatureHistogram::PackedKey k) {
        if (filter == nullptr || filter->mayHold(k))
            keys[n++] = k;
    };
    for (int b = 0; b < 6; ++b) {
        const auto one = FeatureHistogram::PackedKey{1} << (8 * b);
        const auto byte = (key >> (8 * b)) & 0xFFu;
        if (byte > 0)
            keep(key - one);
        if (byte < 255)
            keep(key + one);
    }
    return n;
}

} // namespace

void findNeighbourBins(const FeatureHistogram& h, std::uint32_t first, std::uint32_t last, std::uint32_t* counts,
                       std::vector<std::uint32_t>& out, const classification::KeyFilter* filter)
{
    // The table is far larger than the caches: the next bin's slots are fetched while this
    // bin's are searched, so several searches wait on memory at once.
    std::array<FeatureHistogram::PackedKey, 12> keys, nextKeys;
    std::size_t n = first < last ? neighbourKeys(h.packedKey(first), keys, filter) : 0;
    for (std::uint32_t b = first; b < last; ++b) {
        std::size_t nextN = 0;
        if (b + 1 < last) {
            nextN = neighbourKeys(h.packedKey(b + 1), nextKeys, filter);
            for (std::size_t i = 0; i < nextN; ++i)
                h.prefetchPacked(nextKeys[i]);
        }
        std::uint32_t found = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t v = h.findPacked(keys[i]);
            if (v != FeatureHistogram::kNoBin) {
                out.push_back(v);
                ++found;
            }
        }
        counts[b - first] = found;
        keys = nextKeys;
        n = nextN;
    }
}

void BinNeighbours::reset(std::uint32_t n)
{
    const std::size_t count = (std::size_t{n} + kBandBins - 1) / kBandBins;
    start.assign(std::size_t{n} + count, 0);
    bands.assign(count, {});
}

void BinNeighbours::setBand(std::size_t k, std::vector<std::uint32_t>&& found)
{
    const std::size_t first = k * (kBandBins + 1);
    const std::size_t last = std::min(first + kBandBins, start.size() - 1);
    for (std::size_t i = first + 1; i <= last; ++i)
        start[i] += start[i - 1];
    found.shrink_to_fit();   // grown by doubling while found
    bands[k] = std::move(found);
}

void findNeighbourBand(const FeatureHistogram& h, BinNeighbours& table, std::size_t k,
                       const classification::KeyFilter* filter)
{
    const auto n = static_cast<std::uint32_t>(h.size());
    const auto first = static_cast<std::uint32_t>(k * BinNeighbours::kBandBins);
    std::vector<std::uint32_t> list;
    findNeighbourBins(h, first, std::min(n, first + BinNeighbours::kBandBins), table.counts(k), list, filter);
    table.setBand(k, std::move(list));
}

BinNeighbours neighbourTable(const FeatureHistogram& h)
{
    BinNeighbours table;
    table.reset(static_cast<std::uint32_t>(h.size()));
    const classification::KeyFilter filter(h);
    for (std::size_t k = 0; k < table.bands.size(); ++k)
        findNeighbourBand(h, table, k, &filter);
    return table;
}

void HistogramGraph::pushNeighbourEdges(Node u, Value P, std::int32_t q, std::int32_t d, Queue& queue) const
{
    constexpr std::int32_t w = 1;
    const Value carried = value(u) >> 1;
    const FloodEdge proto{label(u), 0, std::min(P, carried), carried < P ? 0 : q + w, d + w};
    const std::uint32_t* v = neighbours_.begin(u);
    const std::uint32_t* end = neighbours_.end(u);
    for (const std::uint32_t* p = v; p != end; ++p)
        __builtin_prefetch(&h_.bin(*p));
    for (; v != end; ++v) {
        // Edges to bins that already have a label (of u's cluster or another) are not pushed:
        // one to another cluster would only be dropped when taken, as this instance records
        // no contacts, and dropping it decides nothing.
        if (label(*v) != -1)
            continue;
        FloodEdge e = proto;
        e.to = *v;
        queue.push(e);
    }
}

void HistogramGraph::sortSeeds(std::vector<Node>& seeds) const
{
    // Counts below kSmall go by a counting sort; the few larger ones by a stable sort, first.
    constexpr Value kSmall = 4096;
    std::vector<Node> large;
    std::vector<std::size_t> start(std::size_t{kSmall} + 1, 0);
    for (const Node n : seeds) {
        const Value v = value(n);
        if (v >= kSmall)
            large.push_back(n);
        else
            ++start[kSmall - v];   // slot kSmall - v: larger counts take the lower slots
    }
    std::stable_sort(large.begin(), large.end(), [this](Node a, Node b) { return value(a) > value(b); });
    start[0] = large.size();
    for (std::size_t k = 1; k < start.size(); ++k)
        start[k] += start[k - 1];
    // start[k] now ends slot k; seats are handed out from each slot's beginning.
    for (std::size_t k = start.size() - 1; k > 0; --k)
        start[k] = start[k - 1];
    start[0] = large.size();
    std::vector<Node> sorted(seeds.size());
    std::copy(large.begin(), large.end(), sorted.begin());
    for (const Node n : seeds) {
        const Value v = value(n);
        if (v < kSmall)
            sorted[start[kSmall - v]++] = n;
    }
    seeds.swap(sorted);
}

void watershedHistogram(FeatureHistogram& histogram, const BinNeighbours& neighbours, LabelAllocator& allocator,
                        ProgressRange range)
{
    if (floodHistogramByCounts(histogram, neighbours, allocator, range))
        return;
    HistogramGraph graph(histogram, neighbours);
    Watershed<HistogramGraph>::watershedInner(graph, allocator, range);
}

void watershedHistogram(FeatureHistogram& histogram, LabelAllocator& allocator, ProgressRange range)
{
    watershedHistogram(histogram, neighbourTable(histogram), allocator, range);
}

} // namespace sorvane
