#include "selection/AutoComplex.h"

#include "classification/ClassificationState.h"
#include "core/EngineErrors.h"
#include "image/ArrayBoxes.h"
#include "segmentation/SegmentLabels.h"
#include "selection/Select.h"
#include "status/EditMasks.h"
#include "status/RecordStatusUndo.h"
#include "watershed/HeapQueue.h"
#include "watershed/LabelAllocator.h"
#include "watershed/Watershed.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace sorvane {
namespace {

constexpr std::int32_t kFree = -1;
constexpr std::int32_t kBarrier = 0;
// The frame takes label 0; the stroke, the opposite class and every further basin share
// labels 1 .. 3.
constexpr std::int32_t kLargestLabel = 3;

// The flood takes the highest level first, then the shorter plateau, then the shorter path.
// PackedRank folds the three into one unsigned word that sorts in that order (smaller
// first): levels are edge values, 0..255, and a path (so also a plateau) never exceeds the
// node count, so 28 bits each serve boxes below 2^28 nodes. Equal edges stay equal, so the
// heap makes exactly the moves it makes over the three fields compared one by one; one
// compare of a word is what makes it faster.
struct PackedRank {
    using Word = std::uint64_t;
    static constexpr int kFieldBits = 28;
    static constexpr Word kFieldMask = (Word{1} << kFieldBits) - 1;
    static bool holds(std::size_t nodes) { return nodes <= kFieldMask; }
    static Word make(int level, int plateau, int path)
    {
        return (Word(255 - level) << (2 * kFieldBits)) | (Word(plateau) << kFieldBits) | Word(path);
    }
    static int level(Word w) { return 255 - static_cast<int>(w >> (2 * kFieldBits)); }
    static int plateau(Word w) { return static_cast<int>((w >> kFieldBits) & kFieldMask); }
    static int path(Word w) { return static_cast<int>(w & kFieldMask); }
};

// The three fields apart, for boxes too large to pack.
struct WideRank {
    struct Word {
        int level;
        int plateau;
        int path;
        bool operator<(const Word& b) const
        {
            if (level != b.level)
                return level > b.level;
            if (plateau != b.plateau)
                return plateau < b.plateau;
            return path < b.path;
        }
    };
    static bool holds(std::size_t) { return true; }
    static Word make(int level, int plateau, int path) { return Word{level, plateau, path}; }
    static int level(const Word& w) { return w.level; }
    static int plateau(const Word& w) { return w.plateau; }
    static int path(const Word& w) { return w.path; }
};

template <class Rank>
struct StrokeFloodEdge {
    typename Rank::Word rank;
    std::uint32_t from;
    std::uint32_t to;
};

template <class Rank>
struct StrokeFloodBefore {
    bool operator()(const StrokeFloodEdge<Rank>& a, const StrokeFloodEdge<Rank>& b) const { return a.rank < b.rank; }
};

struct Contact {
    std::uint32_t a;   // the pixel of the list's label
    std::uint32_t b;   // the labelled pixel it met
};

// The watershed's graph policy over the work box grown by 1: labels and valley strengths
// in two planes of one layout, nodes as offsets from the first element. The seeds of the
// stroke and the opposite class are labelled by the scan before the flood; the edges the
// scan pushed are replayed into the queue in their order.
template <class Rank>
class StrokeGraph {
public:
    using Node = std::uint32_t;
    using Value = int;
    using Edge = StrokeFloodEdge<Rank>;
    using Queue = HeapQueue<Edge, StrokeFloodBefore<Rank>>;

    StrokeGraph(std::vector<std::int32_t>& labels, const std::vector<std::uint8_t>& values, int rowStride,
                int rows, int tolerance)
        : labels_(labels), values_(values), rowStride_(rowStride), rows_(rows), tolerance_(tolerance)
    {
        const std::ptrdiff_t r = rowStride;
        const std::ptrdiff_t offsets[4] = {-r, r, -1, 1};   // (-1, 0), (1, 0), (0, -1), (0, 1)
        std::copy(std::begin(offsets), std::end(offsets), neighbours_);
    }

    template <class F> void forEachNode(F&& f)
    {
        for (int y = 1; y + 1 < rows_; ++y)
            for (int x = 1; x + 1 < rowStride_; ++x)
                f(static_cast<Node>(y * rowStride_ + x));
    }
    Value value(Node n) const { return values_[n]; }
    std::int32_t label(Node n) const { return labels_[n]; }
    void setLabel(Node n, std::int32_t l) { labels_[n] = l; }
    Value level(const Edge& e) const { return Rank::level(e.rank); }

    /// Values are bytes: a counting sort gives the stable sort's order in linear time.
    void sortSeeds(std::vector<Node>& seeds) const
    {
        std::array<std::size_t, 257> start{};   // then start[255 - v]: the next place for value v
        for (const Node n : seeds)
            ++start[std::size_t(256 - values_[n])];
        for (std::size_t k = 1; k < start.size(); ++k)
            start[k] += start[k - 1];
        std::vector<Node> sorted(seeds.size());
        for (const Node n : seeds)
            sorted[start[std::size_t(255 - values_[n])]++] = n;
        seeds.swap(sorted);
    }
    Node from(const Edge& e) const { return e.from; }
    Node to(const Edge& e) const { return e.to; }

    /// The scan's push from a seed it has just labelled.
    void pushScanSeed(Node seed) { pushFrom(seed, value(seed), 0, 0, scanEdges_); }

    void pushInitialEdges(Queue& q)
    {
        for (const Edge& e : scanEdges_)
            q.push(e);
        scanEdges_.clear();
        scanEdges_.shrink_to_fit();
    }
    void pushSeedEdges(Node seed, Queue& q) { pushFrom(seed, value(seed), 0, 0, q); }
    void pushEdgesFrom(const Edge& e, Queue& q)
    {
        pushFrom(e.to, Rank::level(e.rank), Rank::plateau(e.rank), Rank::path(e.rank), q);
    }
    void reachedLabelled(const Edge& e)
    {
        const std::int32_t from = labels_[e.from];
        if (labels_[e.to] != from && from >= 0 && from <= kLargestLabel)
            contacts_[static_cast<std::size_t>(from)].push_back(Contact{e.from, e.to});
    }

    std::vector<Contact> takeContacts(std::int32_t label) { return std::move(contacts_[static_cast<std::size_t>(label)]); }

private:
    template <class Sink>
    void pushFrom(Node u, int level, int plateau, int path, Sink& sink) const
    {
        const std::int32_t lu = labels_[u];
        for (const std::ptrdiff_t d : neighbours_) {
            const Node v = static_cast<Node>(static_cast<std::ptrdiff_t>(u) + d);
            if (labels_[v] == lu)
                continue;
            const int carried = values_[v] + tolerance_;
            push(sink, Edge{Rank::make(std::min(level, carried), carried < level ? 0 : plateau + 1, path + 1), u, v});
        }
    }
    static void push(Queue& q, const Edge& e) { q.push(e); }
    static void push(std::vector<Edge>& v, const Edge& e) { v.push_back(e); }

    std::vector<std::int32_t>& labels_;
    const std::vector<std::uint8_t>& values_;
    int rowStride_;
    int rows_;
    int tolerance_;
    std::ptrdiff_t neighbours_[4];
    std::vector<Edge> scanEdges_;
    std::array<std::vector<Contact>, kLargestLabel + 1> contacts_;
};

bool covers(const IntBox& outer, const IntBox& inner)
{
    return boxEquals(intersectBoxes(outer, inner), inner);
}

// A disc radius as a pixel count: trunc(R), kept inside what any box can use (a NaN or
// huge radius would make the conversion undefined).
int discReach(float radius, int limit)
{
    if (std::isnan(radius))
        return 0;
    if (radius >= static_cast<float>(limit))
        return limit;
    if (radius <= -static_cast<float>(limit))
        return -limit;
    return static_cast<int>(radius);
}

// The box T the run works in: the edit's changed box grown by the margin, inside the
// image and the result buffer; empty when nothing is to be done.
IntBox autoComplexBox(const ClassificationState& state, const ClassificationState& owner,
                      const blitz::Array<std::uint8_t, 2>& status)
{
    const IntBox& changed = state.statusEdit.changedBox;
    IntBox t(pointMinusScalar(changed.lower, kAutoComplexMargin), pointPlusScalar(changed.upper, kAutoComplexMargin));
    if (!intersectBoxInPlace(t, state.imageBox) || !intersectBoxInPlace(t, state.statusResult.domain()))
        return IntBox();
    if (!covers(arrayDomain(status), t))
        throw std::invalid_argument("auto complex: the status array does not cover the work box");
    const IntBox framed(pointMinusScalar(t.lower, 1), pointPlusScalar(t.upper, 1));
    if (!covers(arrayDomain(owner.edgeImage), framed) || !covers(arrayDomain(owner.edgeWidthView), t))
        throw std::invalid_argument("auto complex: the edge image does not cover the work box");
    return t;
}

// An Exact edit leaves stale bytes around its box; the band must start from zero there.
void clearAroundChangedBox(blitz::Array<std::uint8_t, 2>& result, const IntBox& t, const IntBox& changed)
{
    for (int r = t.lower[0]; r <= t.upper[0]; ++r)
        for (int col = t.lower[1]; col <= t.upper[1]; ++col)
            if (r < changed.lower[0] || r > changed.upper[0] || col < changed.lower[1] || col > changed.upper[1])
                result(r, col) = 0;
}

// Labels and valley strengths over T grown by 1, row-major from its lower corner; the
// ring holds the frame's label.
struct StrokeFrame {
    IntBox t;
    IntBox framed;
    int stride;
    int frameRows;
    std::vector<std::int32_t> labels;
    std::vector<std::uint8_t> values;
    LabelAllocator allocator{kLargestLabel, 0};

    std::uint32_t offsetOf(int r, int col) const
    {
        return static_cast<std::uint32_t>((r - framed.lower[0]) * stride + (col - framed.lower[1]));
    }
    int rowOf(std::uint32_t o) const { return framed.lower[0] + static_cast<int>(o / std::uint32_t(stride)); }
    int colOf(std::uint32_t o) const { return framed.lower[1] + static_cast<int>(o % std::uint32_t(stride)); }
};

// Fills the frame's valley strengths from the owner's edge image and labels its ring.
// Returns whether the flood's edges pack into one word.
bool buildStrokeFrame(StrokeFrame& f, const IntBox& t, const ClassificationState& owner, StrokeFloodLayout layout)
{
    f.t = t;
    f.framed = IntBox(pointMinusScalar(t.lower, 1), pointPlusScalar(t.upper, 1));
    f.stride = f.framed.upper[1] - f.framed.lower[1] + 1;
    f.frameRows = f.framed.upper[0] - f.framed.lower[0] + 1;
    const std::size_t n = static_cast<std::size_t>(f.stride) * static_cast<std::size_t>(f.frameRows);
    if (n > UINT32_MAX)
        throw SizeLimitExceeded("auto complex: the work box has more pixels than a 32-bit offset reaches");
    const bool packed = layout == StrokeFloodLayout::Packed
                     || (layout == StrokeFloodLayout::Automatic && PackedRank::holds(n));
    if (packed && !PackedRank::holds(n))
        throw std::invalid_argument("auto complex: the work box is too large for packed flood edges");
    f.labels.assign(n, kFree);
    f.values.resize(n);
    for (int r = 0; r < f.frameRows; ++r)
        for (int col = 0; col < f.stride; ++col)
            f.values[std::size_t(r) * f.stride + col] = owner.edgeImage(f.framed.lower[0] + r, f.framed.lower[1] + col)[1];
    const std::int32_t frameLabel = f.allocator.allocate();
    for (int col = 0; col < f.stride; ++col) {
        f.labels[std::size_t(col)] = frameLabel;
        f.labels[std::size_t(f.frameRows - 1) * f.stride + col] = frameLabel;
    }
    for (int r = 0; r < f.frameRows; ++r) {
        f.labels[std::size_t(r) * f.stride] = frameLabel;
        f.labels[std::size_t(r) * f.stride + f.stride - 1] = frameLabel;
    }
    return packed;
}

// What the flood leaves: the stroke's and the opposite class's labels (kFree when absent)
// and the contacts of the stroke's basin.
struct StrokeFlood {
    std::int32_t strokeLabel = kFree;
    std::int32_t oppositeLabel = kFree;
    std::vector<Contact> strokeContacts;
};

// The edit's class c, the opposite class d and the masks of the edit, as the stages test them.
struct StrokeClasses {
    const StatusEdit& edit;
    std::uint8_t c;
    std::uint8_t d;
    bool carriesClass(std::uint8_t resultByte) const { return statusFlagsCompatible(edit.writeMask, c, resultByte); }
};

// Seeds the stroke, the opposite class and the barriers over T, then floods the frame.
// False when T holds no pixel of the stroke.
template <class Rank>
bool floodStroke(StrokeFrame& f, StrokeFlood& flood, const StrokeClasses& k, const blitz::Array<std::uint8_t, 2>& status,
                 const blitz::Array<std::uint8_t, 2>& result, int tolerance, ProgressRange& range)
{
    using Graph = StrokeGraph<Rank>;
    Graph graph(f.labels, f.values, f.stride, f.frameRows, tolerance);
    const StatusEdit& edit = k.edit;
    for (int r = f.t.lower[0]; r <= f.t.upper[0]; ++r)
        for (int col = f.t.lower[1]; col <= f.t.upper[1]; ++col) {
            const std::uint8_t s = status(r, col);
            const std::uint32_t o = f.offsetOf(r, col);
            if ((s & kFlagBits) != 0) {
                f.labels[o] = kBarrier;
            } else if (k.carriesClass(result(r, col))) {
                if (flood.strokeLabel == kFree)
                    flood.strokeLabel = f.allocator.allocate();
                f.labels[o] = flood.strokeLabel;
                graph.pushScanSeed(o);
            } else if (statusFlagsCompatible(edit.allowMask, k.d, s)) {
                if (flood.oppositeLabel == kFree)
                    flood.oppositeLabel = f.allocator.allocate();
                f.labels[o] = flood.oppositeLabel;
                graph.pushScanSeed(o);
            } else if (!statusFlagsCompatible(edit.allowMask, edit.overwriteSet, s)) {
                f.labels[o] = kBarrier;
            }
        }
    range.progress(0.1f);
    if (flood.strokeLabel == kFree)
        return false;
    Watershed<Graph>::watershedInner(graph, f.allocator, range.split(0.7f));
    flood.strokeContacts = graph.takeContacts(flood.strokeLabel);
    return true;
}

// Flooded pixels of the stroke's basin that a chain of flooded pixels links to the basin's
// border are freed; what stays enclosed takes the stroke's class.
void encloseStroke(StrokeFrame& f, const StrokeFlood& flood, const StrokeClasses& k,
                   blitz::Array<std::uint8_t, 2>& result, StatusEdit& edit, ProgressRange& range)
{
    std::vector<std::uint32_t> stack;
    for (const Contact& contact : flood.strokeContacts)
        if (!k.carriesClass(result(f.rowOf(contact.a), f.colOf(contact.a))))
            stack.push_back(contact.a);
    const std::ptrdiff_t order[4] = {-1, -f.stride, f.stride, 1};   // (0, -1), (-1, 0), (1, 0), (0, 1)
    while (!stack.empty()) {
        const std::uint32_t o = stack.back();
        stack.pop_back();
        f.labels[o] = kFree;
        for (const std::ptrdiff_t step : order) {
            const auto v = static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(o) + step);
            if (f.labels[v] == flood.strokeLabel && !k.carriesClass(result(f.rowOf(v), f.colOf(v))))
                stack.push_back(v);
        }
    }
    range.progress(0.85f);
    for (int r = f.t.lower[0]; r <= f.t.upper[0]; ++r)
        for (int col = f.t.lower[1]; col <= f.t.upper[1]; ++col)
            if (f.labels[f.offsetOf(r, col)] == flood.strokeLabel) {
                std::uint8_t& b = result(r, col);
                b = newStatusByte(k.c, edit.writeMask, b);
                // Enclosed pixels lie inside the stroke's box; including them only
                // guards against a stroke shape that proves otherwise.
                includePointInBox(edit.changedBox, IntPoint(r, col));
            }
}

// Blend discs along the contacts of the stroke's basin with the opposite class's, each
// as wide as w times the edge width at its centre.
void layDiscBand(const StrokeFrame& f, const StrokeFlood& flood, const StrokeClasses& k,
                 const ClassificationState& owner, const blitz::Array<std::uint8_t, 2>& status,
                 blitz::Array<std::uint8_t, 2>& result, StatusEdit& edit, float w)
{
    const IntBox& t = f.t;
    const auto bandOverwrite = static_cast<std::uint8_t>(edit.overwriteSet | k.c | k.d);
    const int limit = std::max(t.upper[0] - t.lower[0], t.upper[1] - t.lower[1]) + 1;
    auto disc = [&](std::uint32_t centre) {
        const int cr = f.rowOf(centre);
        const int cc = f.colOf(centre);
        const float radius = static_cast<float>(owner.edgeWidthView(cr, cc)) * w * 0.5f + 0.49f;
        const int reach = discReach(radius, limit);
        const int r0 = std::max(cr - reach, t.lower[0]);
        const int r1 = std::min(cr + reach, t.upper[0]);
        const int c0 = std::max(cc - reach, t.lower[1]);
        const int c1 = std::min(cc + reach, t.upper[1]);
        const float r2 = radius * radius;
        for (int r = r0; r <= r1; ++r) {
            const std::int64_t dr = r - cr;
            for (int col = c0; col <= c1; ++col) {
                const std::int64_t dc = col - cc;
                if (static_cast<float>(dr * dr + dc * dc) <= r2
                    && statusFlagsCompatible(edit.allowMask, bandOverwrite, status(r, col))) {
                    std::uint8_t& b = result(r, col);
                    b = newStatusByte(SvPixelStatus::Complex, edit.writeMask, b);
                    includePointInBox(edit.changedBox, IntPoint(r, col));
                }
            }
        }
    };
    // A disc this wide covers T from any centre inside it: once one is laid, every
    // further disc would repaint the same pixels, so the walk stops there.
    const float coversBox = std::hypot(float(t.upper[0] - t.lower[0]), float(t.upper[1] - t.lower[1])) + 1.0f;
    auto coversAll = [&](std::uint32_t centre) {
        return static_cast<float>(owner.edgeWidthView(f.rowOf(centre), f.colOf(centre))) * w * 0.5f + 0.49f >= coversBox;
    };
    if (flood.oppositeLabel == kFree)
        return;
    for (const Contact& contact : flood.strokeContacts) {
        if (f.labels[contact.b] != flood.oppositeLabel)
            continue;
        if (f.values[contact.a] <= f.values[contact.b]) {
            disc(contact.a);
            if (coversAll(contact.a))
                break;
        }
        if (f.values[contact.a] >= f.values[contact.b]) {
            disc(contact.b);
            if (coversAll(contact.b))
                break;
        }
    }
}

} // namespace

void autoComplexStatus(ClassificationState& state, blitz::Array<std::uint8_t, 2>& status, float w,
                       ProgressRange range, StrokeFloodLayout layout)
{
    StatusEdit& edit = state.statusEdit;
    const std::uint8_t c = edit.statusClass;
    if ((w == 0.0f && edit.mode == SelectMode::Exact) || isBoxEmpty(edit.changedBox)
        || (c & (SvPixelStatus::Keep | SvPixelStatus::Delete)) == 0)
        return;
    const StrokeClasses classes{edit, c, c == SvPixelStatus::Keep ? SvPixelStatus::Delete : SvPixelStatus::Keep};
    const ClassificationState& owner = state.analysisOwner();
    const IntBox t = autoComplexBox(state, owner, status);
    if (isBoxEmpty(t))
        return;

    blitz::Array<std::uint8_t, 2>& result = state.statusResult.interior();
    if (edit.mode == SelectMode::Exact)
        clearAroundChangedBox(result, t, edit.changedBox);

    StrokeFrame frame;
    const bool packed = buildStrokeFrame(frame, t, owner, layout);
    const ClassificationParameters& p = state.params;
    const int tolerance = classification::segmentTolerance(p.imageTol > 2.0f ? p.imageTol : 2.0f, owner.edgeScale);
    StrokeFlood flood;
    const bool flooded = packed ? floodStroke<PackedRank>(frame, flood, classes, status, result, tolerance, range)
                                : floodStroke<WideRank>(frame, flood, classes, status, result, tolerance, range);
    if (!flooded) {
        range.progress(1.0f);
        return;
    }
    if (edit.mode != SelectMode::Exact)
        encloseStroke(frame, flood, classes, result, edit, range);
    if (w != 0.0f) {
        range.progress(0.9f);
        layDiscBand(frame, flood, classes, owner, status, result, edit, w);
        range.progress(0.95f);
    }
    recordStatusUndo(state, status, &state.undoStack);
    range.progress(1.0f);
}

} // namespace sorvane
