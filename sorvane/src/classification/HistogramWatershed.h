#pragma once
// The watershed over one level of the feature histograms: nodes are the bins, a bin's
// value is its count, and its neighbours are the existing bins whose key differs by one
// in exactly one byte.

#include "classification/FeatureHistogram.h"
#include "classification/KeyFilter.h"
#include "progress/ProgressRange.h"
#include "watershed/HeapQueue.h"
#include "watershed/LabelAllocator.h"

#include <cstdint>
#include <vector>

namespace sorvane {

/// The queue element of the histogram flood. Bins are named by their numbers.
struct FloodEdge {
    std::int32_t label;        ///< the label of the bin the flood comes from
    std::uint32_t to;          ///< the bin it reaches
    std::uint32_t level;       ///< the lowest carried value met on the path from the seed
    std::int32_t plateauSteps; ///< path weight since the path last dropped to a lower level
    std::int32_t pathLength;   ///< path weight from the seed
};

/// Highest level first; then the shorter plateau, then the shorter path.
struct FloodEdgeBefore {
    bool operator()(const FloodEdge& a, const FloodEdge& b) const
    {
        if (a.level != b.level)
            return a.level > b.level;
        if (a.plateauSteps != b.plateauSteps)
            return a.plateauSteps < b.plateauSteps;
        return a.pathLength < b.pathLength;
    }
};

/// The existing neighbour bins of every bin of one histogram, in the order the flood pushes
/// them (byte 0 to 5, the lower key first). Finding them is most of a flood's memory traffic
/// and reads the histogram only, so it is done ahead, in parallel, in bands of kBandBins
/// consecutive bins, and the ordered flood just walks the lists. The bands' lists are kept
/// as they were found (never joined into one copy, which would hold every list twice):
/// bin b of band k = b / kBandBins has bands[k][start[b + k] .. start[b + k + 1]), each
/// band's starts counting from 0 and ending with one past its last bin.
struct BinNeighbours {
    static constexpr std::uint32_t kBandBins = 1u << 15;

    std::vector<std::uint32_t> start;   ///< per band, one per bin and one past the last
    std::vector<std::vector<std::uint32_t>> bands;

    /// Sized for n bins, every count 0 and no lists.
    void reset(std::uint32_t n);
    /// Where band k's bins put their counts (findNeighbourBins), one after its first start.
    std::uint32_t* counts(std::size_t k) { return start.data() + k * (kBandBins + 1) + 1; }
    /// Band k's list as found, with its counts (at counts(k)) turned into starts.
    void setBand(std::size_t k, std::vector<std::uint32_t>&& list);

    const std::uint32_t* begin(std::uint32_t b) const { return list(b) + start[b + b / kBandBins]; }
    const std::uint32_t* end(std::uint32_t b) const { return list(b) + start[b + b / kBandBins + 1]; }

private:
    const std::uint32_t* list(std::uint32_t b) const { return bands[b / kBandBins].data(); }
};

/// The bins of first .. last - 1 of h, in the order of BinNeighbours: the count of each bin
/// into counts[b - first], the bins appended to out. Reads h only. With a filter of h's
/// keys, the keys it rules out are not searched (the same bins are found).
void findNeighbourBins(const classification::FeatureHistogram& h, std::uint32_t first, std::uint32_t last,
                       std::uint32_t* counts, std::vector<std::uint32_t>& out,
                       const classification::KeyFilter* filter = nullptr);

/// Finds band k of h's table (sized by table.reset) and sets it, with filter as above.
/// Reads h only and writes band k only, so bands may be found at once.
void findNeighbourBand(const classification::FeatureHistogram& h, BinNeighbours& table, std::size_t k,
                       const classification::KeyFilter* filter = nullptr);

/// The whole table of h on the calling thread.
BinNeighbours neighbourTable(const classification::FeatureHistogram& h);

/// The graph policy of Watershed for one FeatureHistogram.
class HistogramGraph {
public:
    using Node = std::uint32_t;
    using Value = std::uint32_t;   // counts are compared unsigned
    using Edge = FloodEdge;
    using Queue = HeapQueue<FloodEdge, FloodEdgeBefore>;

    HistogramGraph(classification::FeatureHistogram& histogram, const BinNeighbours& neighbours)
        : h_(histogram), neighbours_(neighbours)
    {
    }

    template <class F> void forEachNode(F&& f)
    {
        const auto n = static_cast<Node>(h_.size());
        for (Node i = 0; i < n; ++i)
            f(i);
    }
    Value value(Node n) const { return static_cast<Value>(h_.bin(n).count); }
    std::int32_t label(Node n) const { return h_.bin(n).label; }
    void prefetch(Node n) const { __builtin_prefetch(&h_.bin(n)); }
    void setLabel(Node n, std::int32_t l) { h_.bin(n).label = l; }
    Value level(const Edge& e) const { return e.level; }
    /// The label the edge carries: the bin it came from had it when the edge was pushed, and
    /// labels never change, so the flood need not read that bin again.
    std::int32_t carriedLabel(const Edge& e) const { return e.label; }
    Node to(const Edge& e) const { return e.to; }

    void pushInitialEdges(Queue&) {}   // every bin starts unlabelled
    void pushSeedEdges(Node seed, Queue& q) { pushNeighbourEdges(seed, value(seed), 0, 0, q); }
    void pushEdgesFrom(const Edge& e, Queue& q) { pushNeighbourEdges(e.to, e.level, e.plateauSteps, e.pathLength, q); }
    void reachedLabelled(const Edge&) {}
    /// By decreasing count, equal counts in their order: what the template's stable sort
    /// gives, by a counting sort of the many small counts.
    void sortSeeds(std::vector<Node>& seeds) const;

    /// Pushes an edge from u to each unlabelled neighbour bin, at level
    /// min(P, count(u) >> 1); the plateau restarts at 0 where that carried value drops below
    /// P. Step weight 1.
    void pushNeighbourEdges(Node u, Value P, std::int32_t q, std::int32_t d, Queue& queue) const;

private:
    classification::FeatureHistogram& h_;
    const BinNeighbours& neighbours_;
};

/// Floods one histogram level: afterwards every bin is labelled. No progress target, so
/// this never cancels. neighbours must be the table of histogram as it is now.
void watershedHistogram(classification::FeatureHistogram& histogram, const BinNeighbours& neighbours,
                        LabelAllocator& allocator, ProgressRange range = ProgressRange());
/// The same with a table found on the calling thread.
void watershedHistogram(classification::FeatureHistogram& histogram, LabelAllocator& allocator,
                        ProgressRange range = ProgressRange());

} // namespace sorvane
