#include "watershed/HistogramWatershed.h"

#include "watershed/Watershed.h"

#include <algorithm>

namespace sorvane {

void HistogramGraph::pushNeighbourEdges(Node u, Value P, std::int32_t q, std::int32_t d, Queue& queue) const
{
    constexpr std::int32_t w = 1;
    const Value carried = value(u) >> 1;
    const FloodEdge proto{u, 0, std::min(P, carried), carried < P ? 0 : q + w, d + w};
    const classification::FeatureHistogram::PackedKey key = h_.packedKey(u);
    const auto tryNeighbour = [&](classification::FeatureHistogram::PackedKey k) {
        // Edges to bins that already have a label (of u's cluster or another) are not pushed:
        // one to another cluster would only be dropped when taken, as this instance records
        // no contacts, and dropping it decides nothing.
        const std::uint32_t v = h_.findPacked(k);
        if (v == classification::FeatureHistogram::kNoBin || label(v) != -1)
            return;
        FloodEdge e = proto;
        e.to = v;
        queue.push(e);
    };
    for (int b = 0; b < 6; ++b) {
        const auto one = classification::FeatureHistogram::PackedKey{1} << (8 * b);
        const auto byte = (key >> (8 * b)) & 0xFFu;
        if (byte > 0)
            tryNeighbour(key - one);
        if (byte < 255)
            tryNeighbour(key + one);
    }
}

void watershedHistogram(classification::FeatureHistogram& histogram, LabelAllocator& allocator, ProgressRange range)
{
    HistogramGraph graph(histogram);
    Watershed<HistogramGraph>::watershedInner(graph, allocator, range);
}

} // namespace sorvane
