#include "segmentation/SegmentLabels.h"

#include "classification/AnalysisState.h"
#include "image/ArrayBoxes.h"
#include "image/PixelViews.h"
#include "pool/BandRuns.h"
#include "pool/RowBands.h"
#include "variables/VariableBase.h"
#include "watershed/LabelAllocator.h"
#include "watershed/SeedList.h"
#include "watershed/Watershed.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>
#include <cmath>
#include <stdexcept>

namespace sorvane::classification {

namespace {

constexpr int kFillBandRows = 128;

// The watershed's graph policy over the pixels of the image box grown by 1. Labels and
// edge pixels are found by one offset, as both frames have the same extents and layout.
class PixelGraph {
public:
    using Node = std::uint32_t;
    using Value = std::uint8_t;
    using Edge = PixelFloodEdge;
    using Queue = LevelBucketQueue;

    /// seedsRange gets the seeds' gathering's reports (its two passes over the pixels).
    PixelGraph(std::int32_t* labels, const EdgePixel* edges, std::ptrdiff_t rowStride, const IntBox& inner,
               int tolerance, ProgressRange seedsRange)
        : labels_(labels), edges_(edges), inner_(inner), tolerance_(tolerance), seedsRange_(seedsRange)
    {
        const std::ptrdiff_t r = rowStride;
        const std::ptrdiff_t offsets[8] = {-1, 1, -r, r, r - 1, r + 1, -r - 1, -r + 1};
        std::copy(std::begin(offsets), std::end(offsets), neighbours_);
        rowStride_ = rowStride;
    }

    Value value(Node n) const { return edges_[n][1]; }
    std::int32_t label(Node n) const { return labels_[n]; }
    void prefetch(Node n) const
    {
        __builtin_prefetch(&labels_[n]);
        __builtin_prefetch(&edges_[n]);
    }
    void setLabel(Node n, std::int32_t l) { labels_[n] = l; }
    Value level(const Edge& e) const { return e.level; }
    Node from(const Edge& e) const { return e.from; }
    Node to(const Edge& e) const { return e.to; }

    /// The unlabelled pixels by decreasing value, equal values in storage order: the
    /// template's counting sort, with the counting and the placing in bands of rows on the
    /// pool (each band's pixels of one value follow the bands above's).
    SeedList<Node> seedsByValue() const
    {
        const RowBands bands(inner_, kSeedBandRows);
        std::vector<std::array<std::size_t, 256>> place(static_cast<std::size_t>(bands.count));
        ProgressRange range = seedsRange_;
        runRowBands(inner_, kSeedBandRows, [&](int first, int last, int band) {
            std::array<std::size_t, 256>& counts = place[static_cast<std::size_t>(band)];
            counts.fill(0);
            forEachNodeOfRows(first, last, [&](Node n) { ++counts[edges_[n][1]]; });
        }, range.split(0.5f));
        std::size_t next = 0;
        for (int v = 255; v >= 0; --v)
            for (std::array<std::size_t, 256>& counts : place)
                next += std::exchange(counts[static_cast<std::size_t>(v)], next);
        SeedList<Node> seeds(next);   // every element is written by the placing below
        runRowBands(inner_, kSeedBandRows, [&](int first, int last, int band) {
            std::array<std::size_t, 256>& at = place[static_cast<std::size_t>(band)];
            forEachNodeOfRows(first, last, [&](Node n) { seeds[at[edges_[n][1]]++] = n; });
        }, range.split(1.0f));
        return seeds;
    }

    void pushInitialEdges(Queue&) {}   // the ring is labelled but floods nothing by itself
    void pushSeedEdges(Node seed, Queue& q) { pushFrom(seed, value(seed), q); }
    void pushEdgesFrom(const Edge& e, Queue& q) { pushFrom(e.to, e.level, q); }
    void reachedLabelled(const Edge&) {}

private:
    static constexpr int kSeedBandRows = 128;

    // The unlabelled pixels of rows first .. last of the image box, in storage order.
    template <class F> void forEachNodeOfRows(int first, int last, F&& f) const
    {
        for (int i = first; i <= last; ++i)
            for (int j = inner_.lower[1]; j <= inner_.upper[1]; ++j) {
                const auto n = static_cast<Node>(i * rowStride_ + j);
                if (labels_[n] == -1)
                    f(n);
            }
    }

    void pushFrom(Node u, int p, Queue& q) const
    {
        const int vu = edges_[u][1];
        for (std::ptrdiff_t d : neighbours_) {
            const Node v = static_cast<Node>(static_cast<std::ptrdiff_t>(u) + d);
            // Labels never change once set and a taken edge whose target has one does
            // nothing, so an edge to any labelled pixel (not only one of u's own label)
            // would only wait in the queue: leaving it out changes no label.
            if (labels_[v] != -1)
                continue;
            const int level = std::min(p, std::max(vu, static_cast<int>(edges_[v][1])) + tolerance_);
            q.push(PixelFloodEdge{u, v, static_cast<std::uint8_t>(level)});
        }
    }

    std::int32_t* labels_;
    const EdgePixel* edges_;
    IntBox inner_;   // the image box, in frame rows and columns from 0
    int tolerance_;
    std::ptrdiff_t rowStride_ = 0;
    std::ptrdiff_t neighbours_[8];
    ProgressRange seedsRange_;
};

} // namespace

int segmentTolerance(float imageTol, float edgeScale)
{
    const double n = std::log(static_cast<double>(imageTol)) * static_cast<double>(edgeScale);
    return std::clamp(detail::saturatingTrunc<int>(n), 0, 255);
}

bool buildSegmentLabels(AnalysisState& state, bool force, ProgressRange range)
{
    const ClassificationParameters& p = state.params;
    const ParameterSnapshot& snap = state.segmentationSnapshot;
    if (!force && p.imageTol == snap.imageTol && p.inFocusEdgeWidth == snap.inFocusEdgeWidth)
        return false;
    if (!(p.imageTol > 1.0f)) {
        state.segmentLabelFrame.free();
        state.segmentLabels.free();
        state.segmentCount = -1;
        return true;
    }
    const IntBox& image = state.imageBox;
    if (isBoxEmpty(image)) {   // nothing to label, not even a margin
        state.segmentLabelFrame.free();
        state.segmentLabels.free();
        state.segmentCount = 0;
        return true;
    }
    const IntBox frame(pointMinusScalar(image.lower, 2), pointPlusScalar(image.upper, 2));
    if (!boxEquals(arrayDomain(state.edgeImage), frame))
        throw std::invalid_argument("edge image does not cover the image box");
    if (state.edgeImage.numElements() > std::int64_t{UINT32_MAX})
        throw std::invalid_argument("image too large for 32-bit pixel offsets");

    resizeArrayToBox(frame, state.segmentLabelFrame);
    state.segmentLabels.reference(viewOverBox(state.segmentLabelFrame, image));
    // The outer ring too holds -1 rather than whatever fresh storage held, so nothing that
    // reads the frame before the clean-up meets indeterminate labels. In bands on the pool,
    // with reports: the frame is fresh storage, and its first touch is most of the cost.
    const Rows<std::int32_t> frameRows = rowsOf(state.segmentLabelFrame);
    runRowBands(frame, kFillBandRows, [&](int first, int last, int) {
        for (int i = first; i <= last; ++i)
            std::fill_n(frameRows.row(i - frame.lower[0]), frameRows.width, -1);
    }, range.split(0.01f));
    const IntBox ring(pointMinusScalar(image.lower, 1), pointPlusScalar(image.upper, 1));
    blitz::Array<std::int32_t, 2> inside = viewOverBox(state.segmentLabelFrame, ring);
    LabelAllocator allocator{2147483646, 0};
    fillOutsideBox(inside, image, allocator.allocate());

    // Both frames are fresh contiguous arrays of the same extents (resizeArrayToBox), so one
    // row stride serves both; offsets count from the frame's first element.
    const std::ptrdiff_t rowStride = state.segmentLabelFrame.stride(0);
    if (state.edgeImage.stride(0) != rowStride || state.edgeImage.stride(1) != 1
        || state.segmentLabelFrame.stride(1) != 1)
        throw std::logic_error("edge image and label frame layouts differ");
    const IntBox local(image.lower[0] - frame.lower[0], image.lower[1] - frame.lower[1],
                       image.upper[0] - frame.lower[0], image.upper[1] - frame.lower[1]);
    PixelGraph graph(state.segmentLabelFrame.data(), state.edgeImage.data(), rowStride, local,
                     segmentTolerance(p.imageTol, state.edgeScale), range.split(0.02f));
    Watershed<PixelGraph>::watershedInner(graph, allocator, range.split(1.0f));
    state.segmentCount = allocator.count;
    return true;
}

} // namespace sorvane::classification
