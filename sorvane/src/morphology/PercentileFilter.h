#pragma once
// Sliding-histogram percentile filters: a chosen percentile of the values under a
// structuring element, with the histogram updated along each row from the element's outline,
// so the cost per pixel follows the outline, not the area or the value range.

#include "geometry/Boxes.h"
#include "progress/ProgressRange.h"

#include <blitz/array.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace sorvane {

/// Percentile of the window at every position of the result box. The window at p holds
/// input(p - k) for every offset k whose element entry is non-zero: the element mirrored
/// through the pixel. The result box is, per axis, from (input's lowest index + element's
/// highest offset) to (input's highest index + element's lowest offset): the positions whose
/// whole window lies inside the input. Only the result box of output is written; an element
/// without members writes 0 there. The box is returned, also when it is empty.
///
/// fraction: 0 gives the minimum, 0.5 the median, 1 the maximum; the rank between two order
/// statistics is interpolated and rounded half up. Values outside 0..1 are clamped (NaN
/// counts as 0). lowest..highest is the value range the caller promises for the input; the
/// histogram spans only the values actually present, so it is never wider than that range
/// and a value outside it can not index outside the histogram.
///
/// Rows are processed from the highest row of the box down, and progress is reported after
/// the rows that are multiples of 256, with an empty message; SvExCancel from a report
/// propagates and the rows already written stay written. Throws the C string
/// "Percentile filter output does not cover its box." when output is too small, before
/// writing anything. Any thread; planes that several threads share must not be written.
IntBox percentileFilter(const blitz::Array<int, 2>& element, blitz::Array<std::uint8_t, 2>& output,
                        const blitz::Array<std::uint8_t, 2>& input, float fraction, int lowest, int highest,
                        ProgressRange progress = ProgressRange());
IntBox percentileFilter(const blitz::Array<int, 2>& element, blitz::Array<std::uint16_t, 2>& output,
                        const blitz::Array<std::uint16_t, 2>& input, float fraction, int lowest, int highest,
                        ProgressRange progress = ProgressRange());

/// Two byte percentiles over a forward window: for every position p of the result box,
/// byte i of output(p) is the fractions[i]-percentile of input(p + k) over the member
/// offsets k, both from one sliding histogram. The result box is boxErodedBy(input's box,
/// element's box): the positions whose whole window lies inside the input. Rows run from
/// the lowest up; otherwise as percentileFilter (rank rule, zero fill for an element
/// without members, progress after rows that are multiples of 256, the output check).
IntBox percentileFilter2(const blitz::Array<std::uint8_t, 2>& input, const blitz::Array<int, 2>& element,
                         const std::array<float, 2>& fractions, int lowest, int highest, ProgressRange progress,
                         blitz::Array<blitz::TinyVector<std::uint8_t, 2>, 2>& output);

// ---- building blocks, shared with the multi-fraction variants --------------------------

/// Raw addressing of a plane at (row, column) points. reflected() addresses the same
/// storage mirrored through the origin: reflected()(q) is (*this)(-q).
template <class T> struct PlaneAddress {
    T* at;              // the element at `origin`
    IntPoint origin;
    std::ptrdiff_t rowStride;
    std::ptrdiff_t columnStride;

    T* operator()(int row, int column) const
    {
        return at + (row - origin[0]) * rowStride + (column - origin[1]) * columnStride;
    }
    PlaneAddress reflected() const { return {at, IntPoint(-origin[0], -origin[1]), -rowStride, -columnStride}; }
};

/// The address of a non-empty array's storage.
template <class T> PlaneAddress<T> planeAddress(blitz::Array<T, 2>& a)
{
    return {&a(a.lbound(0), a.lbound(1)), IntPoint(a.lbound(0), a.lbound(1)), a.stride(0), a.stride(1)};
}
template <class T> PlaneAddress<const T> planeAddress(const blitz::Array<T, 2>& a)
{
    return {&a(a.lbound(0), a.lbound(1)), IntPoint(a.lbound(0), a.lbound(1)), a.stride(0), a.stride(1)};
}

/// The offsets a sliding window needs from a structuring element, scanned row by row and,
/// within a row, column by column. When the window moves one column forward, `entering`
/// (taken relative to the new position) addresses the values that join it and `leaving` the
/// values that drop out.
struct PercentileOffsets {
    IntBox elementBox;                // the element's index box, members or not
    std::vector<IntPoint> members;    // every non-zero entry
    std::vector<IntPoint> entering;   // members whose right neighbour is not a member
    std::vector<IntPoint> leaving;    // members whose left neighbour is not one, one column back
};
PercentileOffsets percentileOffsets(const blitz::Array<int, 2>& element);

/// The order statistics a fraction selects among n values: the lo-th and hi-th smallest
/// (1-based) and the weight of the hi-th. The 0.001 tolerance keeps ranks that are integers up
/// to float error from being split between two statistics.
struct PercentileRank {
    int lo;
    int hi;
    float frac;
};
PercentileRank percentileRank(float fraction, int n);

namespace detail {

// A histogram over the values present. Beyond 256 bins it keeps coarser counts per block of
// 16, 256 and 4096 bins as the range needs them, so that the rank pointer crosses whole
// blocks at once and a 16-bit plane never walks tens of thousands of empty bins; up to 256
// bins the plain bin-by-bin walk is the cheaper one.
struct BlockHistogram {
    static constexpr int kShift = 4;      // each level's block is 16 of the level below
    static constexpr int kMaxLevels = 3;
    int levels = 0;                       // coarse levels in use
    std::array<std::vector<int>, kMaxLevels + 1> counts;   // counts[0]: one per bin

    explicit BlockHistogram(int bins)
    {
        while (bins > 256 && levels < kMaxLevels && (1 << (kShift * (levels + 1))) < bins)
            ++levels;
        const int top = 1 << (kShift * levels);
        const int size = (bins + top - 1) / top * top;
        for (int l = 0; l <= levels; ++l)
            counts[static_cast<std::size_t>(l)].assign(static_cast<std::size_t>(size >> (kShift * l)), 0);
    }
    int& at(int level, int b) { return counts[static_cast<std::size_t>(level)][static_cast<std::size_t>(b >> (kShift * level))]; }
    int at(int level, int b) const
    {
        return counts[static_cast<std::size_t>(level)][static_cast<std::size_t>(b >> (kShift * level))];
    }
    static int span(int level) { return 1 << (kShift * level); }

    void add(int b)
    {
        for (int l = 0; l <= levels; ++l)
            ++at(l, b);
    }
    void remove(int b)
    {
        for (int l = 0; l <= levels; ++l)
            --at(l, b);
    }
    void clear(int b)
    {
        for (int l = 0; l <= levels; ++l)
            at(l, b) = 0;
    }
    int count(int b) const { return counts[0][static_cast<std::size_t>(b)]; }
};

// The bin v of the lo-th smallest window value and the count c of window values in bins <= v.
// The pointer moves bin by bin as the sliding histogram defines it, taking a whole block in
// one step where the block lies entirely on one side of the target; the bin it ends on is
// the same.
struct RankPointer {
    PercentileRank rank;
    int v = 0;
    int c = 0;

    void move(const BlockHistogram& h)
    {
        while (c < rank.lo) {
            ++v;
            int l = h.levels;
            while (l > 0 && ((v & (BlockHistogram::span(l) - 1)) != 0 || c + h.at(l, v) >= rank.lo))
                --l;
            c += h.at(l, v);
            v += BlockHistogram::span(l) - 1;
        }
        for (;;) {
            int l = h.levels;
            while (l > 0 && (((v + 1) & (BlockHistogram::span(l) - 1)) != 0 || c - h.at(l, v) < rank.lo))
                --l;
            if (c - h.at(l, v) < rank.lo)
                break;
            c -= h.at(l, v);
            v -= BlockHistogram::span(l);
        }
    }
    // The lo-th statistic, or the interpolation towards the hi-th (the next value present
    // above v) when that one lies above v; rounds half up.
    int result(const BlockHistogram& h) const
    {
        if (c >= rank.hi)
            return v;
        int u = v + 1;
        for (;;) {
            int l = h.levels;
            while (l > 0 && ((u & (BlockHistogram::span(l) - 1)) != 0 || h.at(l, u) != 0))
                --l;
            if (l == 0 && h.count(u) != 0)
                break;
            u += BlockHistogram::span(l);
        }
        return v + static_cast<int>(static_cast<float>(u - v) * rank.frac + 0.5);
    }
};

template <class Out, std::size_t NF> void storePercentiles(Out& out, const std::array<int, NF>& values)
{
    if constexpr (NF == 1) {
        out = static_cast<Out>(values[0]);
    } else {
        using Element = std::remove_reference_t<decltype(out[0])>;
        for (std::size_t i = 0; i < NF; ++i)
            out[static_cast<int>(i)] = static_cast<Element>(values[i]);
    }
}

} // namespace detail

namespace detail {

// Values below 256: one flat table of counts indexed by the value itself, kept as kCopies
// partial counts per value, consecutive outline values going to consecutive copies. On a
// flat patch every outline value falls in one bin, and increments of one memory word wait
// for each other's stores; four words per bin make four independent chains. A bin's count
// is the sum of its copies (one copy may go below zero when a value leaves through another
// copy than it came in by).
struct FlatHistogram {
    static constexpr int kCopies = 4;
    static constexpr int kBins = 256;
    alignas(64) std::array<std::array<int, kBins>, kCopies> counts{};

    int count(int b) const
    {
        const auto i = static_cast<std::size_t>(b);
        return (counts[0][i] + counts[1][i]) + (counts[2][i] + counts[3][i]);
    }
    void reset() { counts = {}; }
};

// Adds Step to the bins of window[d] for the deltas d; returns, per pointer value v[i], how
// many of those values lie above it. The pointers' counts change by the values at or below
// them, and counting the values above takes one compare and one add-with-carry per pointer.
// The counts stay in registers: held in memory, they would alias the histogram's words.
template <int Step, class T, std::size_t NF>
[[gnu::always_inline]] inline std::array<int, NF> shiftValues(FlatHistogram& h, const T* window, const std::vector<std::ptrdiff_t>& deltas,
                                const std::array<unsigned, NF> v)
{
    std::array<int, NF> above{};
    auto shift = [&](std::size_t copy, std::ptrdiff_t delta) {
        const unsigned b = window[delta];
        h.counts[copy][b] += Step;
        for (std::size_t i = 0; i < NF; ++i)
            above[i] += v[i] < b;
    };
    static_assert(FlatHistogram::kCopies == 4);
    const std::ptrdiff_t* d = deltas.data();
    const std::ptrdiff_t* end = d + deltas.size();
    for (; end - d >= 4; d += 4) {
        shift(0, d[0]);
        shift(1, d[1]);
        shift(2, d[2]);
        shift(3, d[3]);
    }
    for (std::size_t copy = 0; d != end; ++d, ++copy)
        shift(copy, *d);
    return above;
}

// RankPointer's walk over a flat histogram: bin by bin, the same bins.
struct FlatRankPointer {
    PercentileRank rank;
    int v = 0;
    int c = 0;

    void move(const FlatHistogram& h)
    {
        while (c < rank.lo)
            c += h.count(++v);
        for (int below = c - h.count(v); below >= rank.lo; below = c - h.count(v)) {
            c = below;
            --v;
        }
    }
    int result(const FlatHistogram& h) const
    {
        if (c >= rank.hi)
            return v;
        int u = v + 1;
        while (h.count(u) == 0)
            ++u;
        return v + static_cast<int>(static_cast<float>(u - v) * rank.frac + 0.5);
    }
};

// Puts a pointer on a histogram filled afresh: from the lowest bin to its rank.
template <class Pointer, class Histogram> void startPointer(Pointer& p, const Histogram& h)
{
    p.v = 0;
    p.c = h.count(0);
    p.move(h);
}

// The sliding loop of slidingPercentiles for values below 256 (see FlatHistogram).
template <class T, class Out, std::size_t NF> class FlatSlide {
public:
    FlatSlide(const PlaneAddress<const T>& in, const PlaneAddress<Out>& out,
              const std::array<std::vector<std::ptrdiff_t>, 3>& deltas, const std::array<PercentileRank, NF>& ranks)
        : in_(in), out_(out), members_(deltas[0]), entering_(deltas[1]), leaving_(deltas[2]),
          netCount_(static_cast<int>(entering_.size()) - static_cast<int>(leaving_.size())),
          hist_(std::make_unique<FlatHistogram>())
    {
        for (std::size_t i = 0; i < NF; ++i)
            pointers_[i].rank = ranks[i];
    }

    // Columns x0 .. x1 of row y; leaves the histogram empty.
    void row(int y, int x0, int x1)
    {
        const T* window = in_(y, x0);
        Out* o = out_(y, x0);
        std::array<unsigned, NF> at{};
        std::array<int, NF> values{};
        shiftValues<1>(*hist_, window, members_, at);
        for (std::size_t i = 0; i < NF; ++i) {
            startPointer(pointers_[i], *hist_);
            values[i] = pointers_[i].result(*hist_);
        }
        storePercentiles(*o, values);

        for (int x = x0 + 1; x <= x1; ++x) {
            window += in_.columnStride;
            o += out_.columnStride;
            for (std::size_t i = 0; i < NF; ++i)
                at[i] = static_cast<unsigned>(pointers_[i].v);
            const std::array<int, NF> aboveLeaving = shiftValues<-1>(*hist_, window, leaving_, at);
            const std::array<int, NF> aboveEntering = shiftValues<1>(*hist_, window, entering_, at);
            for (std::size_t i = 0; i < NF; ++i) {
                // Each entering value at or below a pointer adds one to its count, each
                // leaving one takes one away.
                FlatRankPointer& p = pointers_[i];
                p.c += netCount_ - aboveEntering[i] + aboveLeaving[i];
                p.move(*hist_);
                values[i] = p.result(*hist_);
            }
            storePercentiles(*o, values);
        }
        hist_->reset();
    }

private:
    PlaneAddress<const T> in_;
    PlaneAddress<Out> out_;
    const std::vector<std::ptrdiff_t>& members_;
    const std::vector<std::ptrdiff_t>& entering_;
    const std::vector<std::ptrdiff_t>& leaving_;
    int netCount_;
    std::unique_ptr<FlatHistogram> hist_;
    std::array<FlatRankPointer, NF> pointers_;
};

template <class T, class Out, std::size_t NF>
void slideFlat(const PlaneAddress<const T>& in, const PlaneAddress<Out>& out, const IntBox& box,
               const std::array<std::vector<std::ptrdiff_t>, 3>& deltas, const std::array<PercentileRank, NF>& ranks,
               ProgressRange& progress)
{
    FlatSlide<T, Out, NF> slide(in, out, deltas, ranks);
    const int rows = box.upper[0] - box.lower[0] + 1;
    for (int y = box.lower[0]; y <= box.upper[0]; ++y) {
        slide.row(y, box.lower[1], box.upper[1]);
        if ((y & 0xFF) == 0)
            progress.progress(static_cast<float>(y - box.lower[0] + 1) / static_cast<float>(rows));
    }
}

// The sliding loop of slidingPercentiles over a block histogram (empty on entry, empty on
// return); the member deltas are those of the input's storage, the bins the values less
// lowest.
template <class T, class Out, std::size_t NF>
void slideBlocks(BlockHistogram& hist, const PlaneAddress<const T>& in, const PlaneAddress<Out>& out, const IntBox& box,
                  const std::array<std::vector<std::ptrdiff_t>, 3>& deltas, const std::array<PercentileRank, NF>& ranks,
                  const int lowest, ProgressRange& progress)
{
    const std::vector<std::ptrdiff_t>& members = deltas[0];
    const std::vector<std::ptrdiff_t>& entering = deltas[1];
    const std::vector<std::ptrdiff_t>& leaving = deltas[2];
    std::array<RankPointer, NF> pointers;
    for (std::size_t i = 0; i < NF; ++i)
        pointers[i].rank = ranks[i];
    auto emit = [&pointers, &hist, lowest](Out* o) {
        std::array<int, NF> values{};
        for (std::size_t i = 0; i < NF; ++i)
            values[i] = lowest + pointers[i].result(hist);
        storePercentiles(*o, values);
    };

    const int rows = box.upper[0] - box.lower[0] + 1;
    for (int y = box.lower[0]; y <= box.upper[0]; ++y) {
        const T* window = in(y, box.lower[1]);
        Out* o = out(y, box.lower[1]);
        for (std::ptrdiff_t d : members)
            hist.add(window[d] - lowest);
        for (auto& p : pointers)
            startPointer(p, hist);
        emit(o);

        for (int x = box.lower[1] + 1; x <= box.upper[1]; ++x) {
            window += in.columnStride;
            o += out.columnStride;
            for (std::ptrdiff_t d : leaving) {
                const int b = window[d] - lowest;
                hist.remove(b);
                for (auto& p : pointers)
                    p.c -= b <= p.v;
            }
            for (std::ptrdiff_t d : entering) {
                const int b = window[d] - lowest;
                hist.add(b);
                for (auto& p : pointers)
                    p.c += b <= p.v;
            }
            for (auto& p : pointers)
                p.move(hist);
            emit(o);
        }
        // Only the last window's bins are non-zero: clearing them is the whole reset.
        for (std::ptrdiff_t d : members)
            hist.clear(window[d] - lowest);

        if ((y & 0xFF) == 0)
            progress.progress(static_cast<float>(y - box.lower[0] + 1) / static_cast<float>(rows));
    }
}

} // namespace detail

/// The sliding-histogram core over forward windows: for every q of box, in ascending rows
/// and, along each row, ascending columns, out(q) gets the percentiles of in(q + k) over the
/// member offsets k, one per fraction (an element of NF values when NF > 1). One histogram
/// and one set of offset lists serve all fractions. After each row whose index has its low
/// eight bits zero, progress reports (rows done) / (rows of box).
///
/// Needs a non-empty box, at least one member, and every in(q + k) inside the input's storage.
template <class T, class Out, std::size_t NF>
void slidingPercentiles(const PlaneAddress<const T>& in, const PlaneAddress<Out>& out, const IntBox& box,
                        const PercentileOffsets& offsets, const std::array<float, NF>& fractions,
                        ProgressRange& progress)
{
    // The values actually read bound the histogram; this one pass costs less than the
    // filter's own reads and keeps a 16-bit histogram as small as the data.
    const IntBox region = boxAdd(box, offsets.elementBox);
    int lowestSeen = *in(region.lower[0], region.lower[1]);
    int highestSeen = lowestSeen;
    for (int r = region.lower[0]; r <= region.upper[0]; ++r) {
        const T* p = in(r, region.lower[1]);
        for (int c = region.lower[1]; c <= region.upper[1]; ++c, p += in.columnStride) {
            lowestSeen = std::min<int>(lowestSeen, *p);
            highestSeen = std::max<int>(highestSeen, *p);
        }
    }

    auto deltas = [&](const std::vector<IntPoint>& ks) {
        std::vector<std::ptrdiff_t> d;
        d.reserve(ks.size());
        for (const IntPoint& k : ks)
            d.push_back(k[0] * in.rowStride + k[1] * in.columnStride);
        return d;
    };
    const std::array<std::vector<std::ptrdiff_t>, 3> memberDeltas = {deltas(offsets.members),
                                                                     deltas(offsets.entering),
                                                                     deltas(offsets.leaving)};
    std::array<PercentileRank, NF> ranks{};
    for (std::size_t i = 0; i < NF; ++i)
        ranks[i] = percentileRank(fractions[i], static_cast<int>(offsets.members.size()));

    if (highestSeen < detail::FlatHistogram::kBins) {
        detail::slideFlat(in, out, box, memberDeltas, ranks, progress);
    } else {
        detail::BlockHistogram hist(highestSeen - lowestSeen + 1);
        detail::slideBlocks(hist, in, out, box, memberDeltas, ranks, lowestSeen, progress);
    }
}

} // namespace sorvane
