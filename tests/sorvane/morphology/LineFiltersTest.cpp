// Every member of the running-window family against a direct combination of each window,
// for every window from 1 to the line length + 1, along both indices, with and without
// placement, on plain and on strided/reversed views with non-zero bases.
#include "morphology/LineFilters.h"
#include "progress/SvExCancel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace sorvane {
namespace {

using classification::Histogram1D;

// ---- per-member test traits: random elements, the direct window combination, equality --

template <class Op>
struct Member;

template <>
struct Member<ByteMaximum> {
    using E = std::uint8_t;
    static ByteMaximum op() { return {}; }
    static void random(E& e, std::mt19937& rng) { e = static_cast<E>(rng() % 256); }
    static E reference(const std::vector<E>& w) { return *std::max_element(w.begin(), w.end()); }
    static bool same(const E& a, const E& b) { return a == b; }
};

template <>
struct Member<ByteMinimum> {
    using E = std::uint8_t;
    static ByteMinimum op() { return {}; }
    static void random(E& e, std::mt19937& rng) { e = static_cast<E>(rng() % 256); }
    static E reference(const std::vector<E>& w) { return *std::min_element(w.begin(), w.end()); }
    static bool same(const E& a, const E& b) { return a == b; }
};

template <>
struct Member<IntOr> {
    using E = std::int32_t;
    static IntOr op() { return {}; }
    // Mostly zeros, so that windows of every length see both answers; values other than 0
    // and 1 check that a window of one passes them through.
    static void random(E& e, std::mt19937& rng)
    {
        static const E values[] = {0, 0, 0, 0, 0, 0, 1, 5, -3};
        e = values[rng() % 9];
    }
    static E reference(const std::vector<E>& w)
    {
        if (w.size() == 1)
            return w[0];
        return std::any_of(w.begin(), w.end(), [](E v) { return v != 0; }) ? 1 : 0;
    }
    static bool same(const E& a, const E& b) { return a == b; }
};

template <>
struct Member<HistogramMerge> {
    using E = Histogram1D;
    static constexpr int kBits = 4;
    static HistogramMerge op() { return {kBits}; }
    // Ranges of different widths force re-binning; a few keep the default one-bin form.
    // The mode fields are marked so that the test sees whether a filter kept them.
    static void random(E& e, std::mt19937& rng)
    {
        if (rng() % 5 == 0) {
            e = Histogram1D();
        } else {
            const int lo = static_cast<int>(rng() % 200);
            e.setRange(kBits, 0, lo + static_cast<int>(rng() % 56), lo);
            for (auto& count : e.counts)
                count = static_cast<std::int32_t>(rng() % 5000);
        }
        e.firstMode = static_cast<int>(rng() % 1000);
        e.endMode = e.firstMode + 1;
        e.bestSplit = -7;
    }
    // The sum written out directly: the union range, its width by the setRange rule (with
    // logb), each source bin added at full precision into the bin of its values, narrowed
    // with saturation once at the end.
    static E reference(const std::vector<E>& w) { return sum(w, kBits); }
    static E sum(const std::vector<E>& w, int bits)
    {
        int lo = w[0].lo;
        int hi = w[0].hi;
        for (const auto& h : w) {
            lo = std::min(lo, h.lo);
            hi = std::max(hi, h.hi);
        }
        const int shift = std::max(0, static_cast<int>(std::logb(static_cast<double>(std::max(hi - lo, 1)))) - bits + 1);
        std::vector<std::int64_t> sums(static_cast<std::size_t>((hi >> shift) - (lo >> shift) + 1), 0);
        for (const auto& h : w)
            for (int b = h.firstBin(); b <= h.lastBin(); ++b)
                sums[static_cast<std::size_t>((b >> (shift - h.shift)) - (lo >> shift))] += h.bin(b);
        E r;
        r.lo = lo;
        r.hi = hi;
        r.shift = shift;
        r.counts.clear();
        for (std::int64_t s : sums)
            r.counts.push_back(static_cast<std::int32_t>(std::clamp<std::int64_t>(s, INT32_MIN, INT32_MAX)));
        return r;
    }
    // The value fields must be the sum; the mode fields stay those of the target element.
    static bool same(const E& got, const E& expectedValue) { return sameValue(got, expectedValue); }
    static bool sameValue(const E& a, const E& b)
    {
        return a.lo == b.lo && a.hi == b.hi && a.shift == b.shift && a.counts == b.counts;
    }
    static bool sameModes(const E& a, const E& b)
    {
        return a.firstMode == b.firstMode && a.endMode == b.endMode && a.bestSplit == b.bestSplit;
    }
};

template <class E>
bool sameModes(const E&, const E&) { return true; }
bool sameModes(const Histogram1D& a, const Histogram1D& b) { return Member<HistogramMerge>::sameModes(a, b); }

// ---- planes over a given domain in two memory layouts --------------------------------

enum class Layout { Plain, Strided };

// Strided: every second row and column of a larger array, columns reversed, so both
// strides differ from the extents and one is negative.
template <class E>
blitz::Array<E, 2> makePlane(const IntBox& d, Layout layout)
{
    const int rows = d.upper[0] - d.lower[0] + 1;
    const int cols = d.upper[1] - d.lower[1] + 1;
    blitz::Array<E, 2> view;
    if (layout == Layout::Plain) {
        view.resize(rows, cols);
    } else {
        blitz::Array<E, 2> storage(2 * rows + 1, 2 * cols + 1);
        view.reference(storage(blitz::Range(1, 2 * rows - 1, 2), blitz::Range(0, 2 * cols - 2, 2)).reverse(1));
        EXPECT_EQ(view.stride(0), 2 * storage.stride(0));
        EXPECT_EQ(view.stride(1), -2);
    }
    view.reindexSelf(d.lower);
    return view;
}

template <class F>
void forEach(const IntBox& d, F f)
{
    for (int r = d.lower[0]; r <= d.upper[0]; ++r)
        for (int c = d.lower[1]; c <= d.upper[1]; ++c)
            f(IntPoint(r, c));
}

bool inside(const IntPoint& p, const IntBox& b)
{
    return p[0] >= b.lower[0] && p[0] <= b.upper[0] && p[1] >= b.lower[1] && p[1] <= b.upper[1];
}

IntBox grown(const IntBox& b, int m) { return IntBox(b.lower[0] - m, b.lower[1] - m, b.upper[0] + m, b.upper[1] + m); }

enum class Direction { Down, Across };
enum class Placement { None, Centred, Moved };

const char* name(Direction d) { return d == Direction::Down ? "down" : "across"; }
const char* name(Placement p) { return p == Placement::None ? "none" : p == Placement::Centred ? "centred" : "moved"; }

template <class Op>
class LineFilterMember : public ::testing::Test {};

using Members = ::testing::Types<ByteMaximum, ByteMinimum, IntOr, HistogramMerge>;
TYPED_TEST_SUITE(LineFilterMember, Members);

// One call, checked everywhere in the destination: inside the placed valid box against the
// direct combination of the window, outside it against the destination's old content.
template <class Op>
void checkCall(Direction dir, Placement placement, Layout layout, int length, int c, std::mt19937& rng)
{
    using M = Member<Op>;
    using E = typename Op::Element;
    SCOPED_TRACE(::testing::Message() << name(dir) << " placement " << name(placement) << " layout "
                                    << (layout == Layout::Plain ? "plain" : "strided") << " length " << length
                                    << " window " << c);
    const int lines = 3;
    const IntBox box = dir == Direction::Down ? IntBox(3, -2, 3 + length - 1, -2 + lines - 1)
                                              : IntBox(3, -2, 3 + lines - 1, -2 + length - 1);
    const int axis = dir == Direction::Down ? 0 : 1;

    // The source has a margin of other values, which a filter that reads outside its box
    // would mix into its results.
    blitz::Array<E, 2> x = makePlane<E>(grown(box, 1), layout);
    forEach(arrayDomain(x), [&](IntPoint p) { M::random(x(p), rng); });
    blitz::Array<E, 2> y = makePlane<E>(grown(box, 3), layout);
    forEach(arrayDomain(y), [&](IntPoint p) { M::random(y(p), rng); });
    const blitz::Array<E, 2> before = y.copy();

    IntPoint offset(0, 0);
    if (placement == Placement::Centred)
        offset[axis] = -(c / 2);
    else if (placement == Placement::Moved)
        offset = IntPoint(2, -1);

    const Op op = M::op();
    IntBox got;
    if (placement == Placement::None)
        got = dir == Direction::Down ? runningLineFilter(x, box, y, c, op, ProgressRange())
                                     : runningLineFilterAcross(x, box, y, c, op, ProgressRange());
    else
        got = dir == Direction::Down ? placedLineFilter(x, box, y, c, offset, op, ProgressRange())
                                     : placedLineFilterAcross(x, box, y, c, offset, op, ProgressRange());

    IntBox valid = box;
    valid.lower[axis] += c - 1;
    const IntBox expected(pointAdd(valid.lower, offset), pointAdd(valid.upper, offset));
    EXPECT_TRUE(boxEquals(got, expected)) << "returned " << got << ", expected " << expected;

    int wrong = 0;
    forEach(arrayDomain(y), [&](IntPoint p) {
        const IntPoint q(p[0] - offset[0], p[1] - offset[1]);   // end of the window written to p
        E want = before(p);
        if (inside(q, valid)) {
            std::vector<E> window;
            for (int i = c - 1; i >= 0; --i)
                window.push_back(axis == 0 ? x(q[0] - i, q[1]) : x(q[0], q[1] - i));
            want = M::reference(window);
        }
        if (!M::same(y(p), want) || !sameModes(y(p), before(p))) {
            if (++wrong <= 3)
                ADD_FAILURE() << "wrong element at [" << p[0] << ',' << p[1] << "]"
                              << (inside(q, valid) ? " inside" : " outside") << " the valid box";
        }
    });
    EXPECT_EQ(wrong, 0);
}

TYPED_TEST(LineFilterMember, EveryWindowMatchesTheDirectCombination)
{
    std::mt19937 rng(1234);
    // Lines of one and two elements, and lengths around the block sizes 4, 8 and 16.
    for (int length : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17})
        for (int c = 1; c <= length + 1; ++c)
            for (Direction dir : {Direction::Down, Direction::Across})
                for (Placement placement : {Placement::None, Placement::Centred, Placement::Moved})
                    for (Layout layout : {Layout::Plain, Layout::Strided})
                        checkCall<TypeParam>(dir, placement, layout, length, c, rng);
}

TYPED_TEST(LineFilterMember, LongLinesWithWindowsAroundTheirDivisors)
{
    std::mt19937 rng(99);
    for (int c : {1, 2, 5, 6, 7, 13, 14, 40, 41, 42})
        for (Direction dir : {Direction::Down, Direction::Across})
            checkCall<TypeParam>(dir, Placement::Centred, Layout::Strided, 41, c, rng);
}

// ---- histogram window sum as the cell-histogram step uses it -------------------------

Histogram1D cellHistogram(int lo, int hi, std::int32_t fill)
{
    Histogram1D h;
    h.setRange(8, 0, hi, lo);
    std::fill(h.counts.begin(), h.counts.end(), fill);
    return h;
}

// Both passes centred, the second in place on the destination, then the frame filled
// from the valid box: every cell holds the sum over the cells within the radius, clamped
// to where the window fits, and keeps its mode fields.
TEST(LineFilterHistograms, CentredTwoPassWindowSumWithExtendedEdges)
{
    struct Case {
        int rows, cols, overlap;
    };
    for (const Case k : {Case{5, 4, 1}, Case{5, 4, 3}, Case{1, 6, 2}, Case{4, 4, 0}}) {
        SCOPED_TRACE(::testing::Message() << k.rows << "x" << k.cols << " overlap " << k.overlap);
        const IntBox grid(2, 1, 2 + k.rows - 1, 1 + k.cols - 1);
        blitz::Array<Histogram1D, 2> cells(blitz::Range(2, grid.upper[0]), blitz::Range(1, grid.upper[1]));
        forEach(grid, [&](IntPoint p) {
            cells(p) = cellHistogram(10 * p[0], 10 * p[0] + 3 * p[1], p[0] * 100 + p[1]);
        });
        blitz::Array<blitz::TinyVector<Histogram1D, 3>, 2> planes(k.rows, k.cols);
        planes.reindexSelf(grid.lower);
        blitz::Array<Histogram1D, 2> plane = planes[1];   // a component view, strided by 3
        forEach(grid, [&](IntPoint p) { plane(p).firstMode = 40 + p[1]; });

        const HistogramMerge op{8};
        const int c0 = std::min(2 * k.overlap + 1, k.rows);
        const int c1 = std::min(2 * k.overlap + 1, k.cols);
        const IntBox v0 = placedLineFilter(cells, grid, plane, c0, IntPoint(-(c0 / 2), 0), op, ProgressRange());
        const IntBox v1 = placedLineFilterAcross(plane, v0, plane, c1, IntPoint(0, -(c1 / 2)), op, ProgressRange());
        ASSERT_FALSE(isBoxEmpty(v1));
        extendBoxEdges(plane, v1, classification::HistogramCopy());

        forEach(grid, [&](IntPoint p) {
            // The window of p, moved inside the grid where it does not fit.
            auto span = [&](int at, int c, int first, int last, int& lo, int& hi) {
                lo = std::clamp(at - c / 2, first, last - c + 1);
                hi = lo + c - 1;
            };
            int r0, r1, s0, s1;
            span(p[0], c0, grid.lower[0], grid.upper[0], r0, r1);
            span(p[1], c1, grid.lower[1], grid.upper[1], s0, s1);
            std::vector<Histogram1D> window;
            for (int r = r0; r <= r1; ++r)
                for (int s = s0; s <= s1; ++s)
                    window.push_back(cells(r, s));
            const Histogram1D want = Member<HistogramMerge>::sum(window, 8);
            EXPECT_TRUE(Member<HistogramMerge>::sameValue(plane(p), want)) << "cell [" << p[0] << ',' << p[1] << "]";
            EXPECT_EQ(plane(p).firstMode, 40 + p[1]);
        });
    }
}

TEST(LineFilterHistograms, WindowSumSaturatesInsteadOfWrapping)
{
    blitz::Array<Histogram1D, 2> x(3, 1);
    for (int i = 0; i < 3; ++i)
        x(i, 0) = cellHistogram(0, 0, 1 << 30);
    blitz::Array<Histogram1D, 2> y(3, 1);
    runningLineFilter(x, arrayDomain(x), y, 3, HistogramMerge{8}, ProgressRange());
    ASSERT_EQ(y(2, 0).counts.size(), 1u);
    EXPECT_EQ(y(2, 0).counts[0], INT32_MAX);
}

// ---- progress, cancellation and arguments --------------------------------------------

struct LineFilterRecorder : dravik::utility::NxUI {
    std::vector<float> fractions;
    std::vector<std::string> messages;
    std::function<void()> onReport;
    void progress(float f, const std::string& m) override
    {
        fractions.push_back(f);
        messages.push_back(m);
        if (onReport)
            onReport();
    }
};

const char* const kMessage = "sorvane/include/morphology/convolve: 312:\n(before [convolve line fast]): ";

// A range [0.2, 0.6] of a recorder, with the recorder's construction report cleared.
struct RangeFixture {
    LineFilterRecorder ui;
    ProgressRange root{&ui};
    ProgressRange child;
    RangeFixture()
    {
        root.progress(0.2f);
        child = root.split(0.6f);
        ui.fractions.clear();
        ui.messages.clear();
    }
};

float mapped(int k, int l1, int u1)
{
    const float f = static_cast<float>(k - l1 + 1) / static_cast<float>(u1 - l1 + 1);
    return (1.0f - f) * 0.2f + f * 0.6f;
}

TEST(LineFilterProgress, ReportsOnlyAtColumnIndicesThatAreMultiplesOf128)
{
    struct Case {
        int l1, u1;
        std::vector<int> reported;
    };
    const Case cases[] = {
        {100, 300, {128, 256}},
        {-5, 5, {0}},
        {-130, 0, {-128, 0}},
        {1, 127, {}},
        {256, 256, {256}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "columns " << k.l1 << ".." << k.u1);
        RangeFixture f;
        blitz::Array<std::uint8_t, 2> x(blitz::Range(0, 3), blitz::Range(k.l1, k.u1));
        x = 7;
        blitz::Array<std::uint8_t, 2> y(x.shape());
        y.reindexSelf(x.lbound());
        y = 0;
        runningLineFilter(x, arrayDomain(x), y, 2, ByteMaximum(), f.child);
        ASSERT_EQ(f.ui.fractions.size(), k.reported.size());
        for (std::size_t i = 0; i < k.reported.size(); ++i) {
            EXPECT_EQ(f.ui.fractions[i], mapped(k.reported[i], k.l1, k.u1));
            EXPECT_EQ(f.ui.messages[i], kMessage);
        }
        EXPECT_EQ(f.child.current(), 0.0f);
    }
}

TEST(LineFilterProgress, AcrossReportsPerRowAndAnEmptyResultReportsNothing)
{
    RangeFixture f;
    blitz::Array<std::uint8_t, 2> x(200, 3);
    x = 1;
    blitz::Array<std::uint8_t, 2> y(200, 3);
    y = 0;
    runningLineFilterAcross(x, arrayDomain(x), y, 2, ByteMaximum(), f.child);
    ASSERT_EQ(f.ui.fractions.size(), 2u);
    EXPECT_EQ(f.ui.fractions[1], mapped(128, 0, 199));

    f.ui.fractions.clear();
    const IntBox none = runningLineFilterAcross(x, arrayDomain(x), y, 4, ByteMaximum(), f.child);
    EXPECT_TRUE(isBoxEmpty(none));
    EXPECT_TRUE(f.ui.fractions.empty());
    EXPECT_TRUE(blitz::all(0 == y(blitz::Range::all(), 0)));
}

// The report comes after its column is written and before the next is; a cancellation
// leaves the columns already written in place.
TEST(LineFilterProgress, CancellationKeepsTheColumnsWrittenBeforeIt)
{
    RangeFixture f;
    blitz::Array<std::uint8_t, 2> x(blitz::Range(0, 4), blitz::Range(120, 140));
    x = 9;
    blitz::Array<std::uint8_t, 2> y(x.shape());
    y.reindexSelf(x.lbound());
    y = 0;
    f.ui.onReport = [&] {
        EXPECT_EQ(y(4, 128), 9);
        EXPECT_EQ(y(4, 129), 0);
        throw SvExCancel();
    };
    EXPECT_THROW(runningLineFilter(x, arrayDomain(x), y, 3, ByteMaximum(), f.child), SvExCancel);
    EXPECT_TRUE(blitz::all(9 == y(blitz::Range(2, 4), blitz::Range(120, 128))));
    EXPECT_TRUE(blitz::all(0 == y(blitz::Range::all(), blitz::Range(129, 140))));
}

TEST(LineFilterArguments, BadCallsThrowAndWriteNothing)
{
    blitz::Array<std::int32_t, 2> x(4, 4);
    x = 1;
    blitz::Array<std::int32_t, 2> y(4, 4);
    y = 0;
    EXPECT_THROW(runningLineFilter(x, arrayDomain(x), y, 0, IntOr(), ProgressRange()), std::invalid_argument);
    EXPECT_THROW(runningLineFilter(x, IntBox(0, 0, 4, 3), y, 2, IntOr(), ProgressRange()), std::invalid_argument);
    EXPECT_THROW(placedLineFilter(x, arrayDomain(x), y, 2, IntPoint(0, 1), IntOr(), ProgressRange()),
                 std::invalid_argument);
    EXPECT_THROW(placedLineFilterAcross(x, arrayDomain(x), y, 1, IntPoint(INT_MIN, 0), IntOr(), ProgressRange()),
                 std::invalid_argument);
    EXPECT_TRUE(blitz::all(0 == y));

    // A window far longer than the line: an empty box, no overflow into a valid-looking one.
    const IntBox none = placedLineFilter(x, arrayDomain(x), y, INT_MAX, IntPoint(5, 0), IntOr(), ProgressRange());
    EXPECT_TRUE(isBoxEmpty(none));
    EXPECT_TRUE(blitz::all(0 == y));
}

} // namespace
} // namespace sorvane
