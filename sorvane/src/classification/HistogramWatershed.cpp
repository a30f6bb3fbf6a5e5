#include "classification/HistogramWatershed.h"

#include "watershed/Watershed.h"

#include <algorithm>
#include <array>

namespace sorvane {

void HistogramGraph::pushNeighbourEdges(Node u, Value P, std::int32_t q, std::int32_t d, Queue& queue) const
{
    constexpr std::int32_t w = 1;
    const Value carried = value(u) >> 1;
    const FloodEdge proto{u, 0, std::min(P, carried), carried < P ? 0 : q + w, d + w};
    const classification::FeatureHistogram::PackedKey key = h_.packedKey(u);
    // The neighbour keys in push order (byte 0 to 5, the lower key first). The table is far
    // larger than the caches, so every slot is fetched before the first search needs one.
    std::array<classification::FeatureHistogram::PackedKey, 12> keys;
    std::size_t n = 0;
    for (int b = 0; b < 6; ++b) {
        const auto one = classification::FeatureHistogram::PackedKey{1} << (8 * b);
        const auto byte = (key >> (8 * b)) & 0xFFu;
        if (byte > 0)
            keys[n++] = key - one;
        if (byte < 255)
            keys[n++] = key + one;
    }
    for (std::size_t i = 0; i < n; ++i)
        h_.prefetchPacked(keys[i]);
    std::array<std::uint32_t, 12> bins;
    for (std::size_t i = 0; i < n; ++i) {
        bins[i] = h_.findPacked(keys[i]);
        if (bins[i] != classification::FeatureHistogram::kNoBin)
            __builtin_prefetch(&h_.bin(bins[i]));
    }
    for (std::size_t i = 0; i < n; ++i) {
        // Edges to bins that already have a label (of u's cluster or another) are not pushed:
        // one to another cluster would only be dropped when taken, as this instance records
        // no contacts, and dropping it decides nothing.
        const std::uint32_t v = bins[i];
        if (v == classification::FeatureHistogram::kNoBin || label(v) != -1)
            continue;
        FloodEdge e = proto;
        e.to = v;
        queue.push(e);
    }
}

void watershedHistogram(classification::FeatureHistogram& histogram, LabelAllocator& allocator, ProgressRange range)
{
    HistogramGraph graph(histogram);
    Watershed<HistogramGraph>::watershedInner(graph, allocator, range);
}

} // namespace sorvane
