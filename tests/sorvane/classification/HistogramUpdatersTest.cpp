/*
 * Checks the cell histograms that the updaters build for each of the six feature planes. A slow,
 * direct reference computes the same plane in three steps, which are the histogram of each cell,
 * the sum over a window of cells and the normalisation, and must agree bin for bin. The fixture
 * holds the state, the parameters and the function that produced the pixels, so the reference
 * reads the very values the updaters saw. Further tests cover which parameter changes cause a
 * recount, how progress is reported, and what a cancel, a worker failure or a bad cell size leaves
 * behind.
 */
#include "classification/HistogramUpdaters.h"

#include "classification/CellAccumulators.h"
#include "classification/ClassificationState.h"
#include "core/FaultInjection.h"
#include "sorvane/FeatureStateFixture.h"
#include "progress/SvExCancel.h"
#include "support/ForcedProcessors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace sorvane::classification {
namespace {

// ---- the two ways a pixel's interval is added ---------------------------------------

std::vector<std::int32_t> afterAdding(int shift, const std::function<void(CellBins&)>& add)
{
    // The range 0..255 fits 8 bits at shift 0, so the minimum shift passed in decides the bin
    // width, and the first bin is 0. The counts reach the histogram only with finish.
    Histogram1D h;
    h.setRange(8, shift, 255, 0);
    CellBins bins;
    bins.start(h);
    add(bins);
    bins.finish(h);
    return h.counts;
}

// Builds the full expected vector from the few bins that are not 0. Shift 2 gives 256 >> 2 = 64
// bins.
std::vector<std::int32_t> withBins(int shift, std::vector<std::pair<int, int>> set)
{
    std::vector<std::int32_t> v(static_cast<std::size_t>(256 >> shift), 0);
    for (auto [b, c] : set)
        v[static_cast<std::size_t>(b)] = c;
    return v;
}

TEST(CellAccumulators, AddIntervalSpreadsTheWeightExactly)
{
    // The weight w is a power of two: 10 stands for 1024, 9 for 512. The share per value is
    // 2^(shift + w) divided by hi - lo, not by the number of values, so 0..3 receives 4 * 341 =
    // 1364 in all.
    struct Case {
        int shift, lo, hi, w;
        std::vector<std::pair<int, int>> bins;
    };
    const Case cases[] = {
        {0, 5, 5, 10, {{5, 1024}}},                             // one value: the nominal weight
        {0, 5, 6, 10, {{5, 1024}, {6, 1024}}},                  // two values: twice it
        {0, 0, 3, 10, {{0, 341}, {1, 341}, {2, 341}, {3, 341}}},   // d = 1024 / 3
        {0, 7, 7, 9, {{7, 512}}},
        // Bins of 4, d = 4096 / 5 = 819: three values in bin 0, three in bin 1, (3 * 819) >> 2.
        {2, 1, 6, 10, {{0, 614}, {1, 614}}},
        // d = 4096 / 10 = 409: bin 1 holds 6..7, bins 2 and 3 are whole, bin 4 holds 16 only.
        {2, 6, 16, 10, {{1, (2 * 409) >> 2}, {2, 409}, {3, 409}, {4, 409 >> 2}}},
        {2, 9, 10, 10, {{2, (2 * 4096) >> 2}}},                 // both values in one bin
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "shift " << c.shift << " interval " << c.lo << ".." << c.hi);
        EXPECT_EQ(afterAdding(c.shift, [&](CellBins& b) { addInterval(b, c.lo, c.hi, c.w); }), withBins(c.shift, c.bins));
    }
}

// Here the bounds are bin numbers and the weight is given in full, not as an exponent. Bins 2 to 5
// get 1024 / 3 = 341 each, and a reversed pair such as 5, 2 adds nothing.
TEST(CellAccumulators, AddBinIntervalAddsWholeBins)
{
    EXPECT_EQ(afterAdding(0, [](CellBins& b) { addBinInterval(b, 2, 5, 1024); }),
              withBins(0, {{2, 341}, {3, 341}, {4, 341}, {5, 341}}));
    EXPECT_EQ(afterAdding(0, [](CellBins& b) { addBinInterval(b, 2, 2, 1024); }), withBins(0, {{2, 1024}}));
    EXPECT_EQ(afterAdding(0, [](CellBins& b) { addBinInterval(b, 3, 4, 512); }), withBins(0, {{3, 512}, {4, 512}}));
    EXPECT_EQ(afterAdding(0, [](CellBins& b) { addBinInterval(b, 5, 2, 1024); }), withBins(0, {}));
}

// ---- a plain reference of one plane's cell histograms --------------------------------

struct Params {
    // The tests fill this by position, as in {8, 0, 4, 1}, so the order of the fields matters.
    int bits, mode, resolution, overlap;
};

// One value per pixel over the inclusive image box.
struct PlaneValues {
    // The callback takes absolute image coordinates, which start at box.lower.
    IntBox box;
    std::function<int(int, int)> at;
};

void refAddInterval(std::vector<std::int64_t>& acc, const Histogram1D& h, int lo, int hi, int w)
{
    // Per bin: (values of the interval in it) * d >> shift, d per value.
    const int s = h.shift;
    // With shift 1, interval 3..8 and w = 9, d is 1024 / 5 = 204. Bin 1 holds only the value 3 and
    // gets 204 >> 1 = 102, bins 2 and 3 get 204 each, and bin 4 holds only 8 and gets 102. The
    // maximum avoids a division by zero for a single value.
    const std::int64_t d = (std::int64_t{1} << (s + w)) / std::max(hi - lo, 1);
    for (int b = lo >> s; b <= hi >> s; ++b) {
        const int first = std::max(lo, b << s);
        const int last = std::min(hi, ((b + 1) << s) - 1);
        acc[static_cast<std::size_t>(b - h.firstBin())] += (std::int64_t{last - first + 1} * d) >> s;
    }
}

void refAddBins(std::vector<std::int64_t>& acc, const Histogram1D& h, int blo, int bhi, int w)
{
    // Every bin of the interval gets the same whole share, however few of its values the pixel
    // block covers.
    for (int b = blo; b <= bhi; ++b)
        acc[static_cast<std::size_t>(b - h.firstBin())] += w / std::max(bhi - blo, 1);
}

// Computes one cell from its corners l and u. Blocks of 2 x 2 pixels start at l up to but not
// including u, while the value range takes in u as well, because the last blocks reach it.
Histogram1D refCell(const PlaneValues& p, IntPoint l, IntPoint u, const Params& q)
{
    Histogram1D h;
    // An unknown mode yields the default histogram, one bin over the value 0 holding 1.
    if (q.mode < 0 || q.mode > 3)
        return h;
    const IntBox& b = p.box;
    // Returns the block's values in ascending order, leaving out pixels beyond the image, so front
    // and back are its smallest and largest value.
    const auto block = [&](int i, int j) {
        std::vector<int> v;
        for (int di = 0; di < 2; ++di)
            for (int dj = 0; dj < 2; ++dj)
                if (i + di <= b.upper[0] && j + dj <= b.upper[1])
                    v.push_back(p.at(i + di, j + dj));
        std::sort(v.begin(), v.end());
        return v;
    };
    // The bounds start reversed, so the first pixel read sets both.
    int lo = 255;
    int hi = 0;
    // Both branches cover the pixels l..u inclusive: a block at u - 1 reaches u. The std::max
    // keeps one block where the cell has no extent, so that even an empty cell has a range.
    if (q.mode <= 1) {
        for (int i = l[0]; i <= std::max(l[0], u[0] - 1); ++i)
            for (int j = l[1]; j <= std::max(l[1], u[1] - 1); ++j) {
                lo = std::min(lo, block(i, j).front());
                hi = std::max(hi, block(i, j).back());
            }
    } else {
        for (int i = l[0]; i <= u[0]; ++i)
            for (int j = l[1]; j <= u[1]; ++j) {
                lo = std::min(lo, p.at(i, j));
                hi = std::max(hi, p.at(i, j));
            }
    }
    h.setRange(q.bits, 0, hi, lo);
    // A cell without blocks still carries the nominal weight of one pixel, shared evenly: three
    // bins would hold 341 each.
    if (u[0] <= l[0] || u[1] <= l[1]) {
        std::fill(h.counts.begin(), h.counts.end(), 1024 / h.binCount());
        return h;
    }
    std::vector<std::int64_t> acc(h.counts.size(), 0);
    const int s = h.shift;
    for (int i = l[0]; i < u[0]; ++i)
        for (int j = l[1]; j < u[1]; ++j) {
            // Here i < u and u lies within the image, so the block is complete and v[3] exists.
            std::vector<int> v = block(i, j);
            switch (q.mode) {
            case 0: refAddInterval(acc, h, v.front(), v.back(), 10); break;
            case 1: refAddBins(acc, h, v.front() >> s, v.back() >> s, 1024); break;
            case 2:
                // The block is split at its median into two intervals of half the weight. The
                // values 10, 12, 15, 20 give 27 >> 1 = 13 and 28 >> 1 = 14, hence 10..13 and
                // 14..20. When the middle sum is even, both intervals contain the median.
                refAddInterval(acc, h, v[0], (v[1] + v[2]) >> 1, 9);
                refAddInterval(acc, h, (v[1] + v[2] + 1) >> 1, v[3], 9);
                break;
            default:
                // Values become bin numbers before the median is taken, so the rounding happens
                // between bins and not between values.
                for (int& x : v)
                    x >>= s;
                refAddBins(acc, h, v[0], (v[1] + v[2]) >> 1, 512);
                refAddBins(acc, h, (v[1] + v[2] + 1) >> 1, v[3], 512);
                break;
            }
        }
    // The sums are kept in 64 bits and limited only here, so saturation does not depend on the
    // order of adding.
    for (std::size_t i = 0; i < acc.size(); ++i)
        h.counts[i] = static_cast<std::int32_t>(std::clamp<std::int64_t>(acc[i], INT32_MIN, INT32_MAX));
    return h;
}

// The whole plane: cells, the window sum (a rectangle of cells, its centre moved inside the
// grid, or the whole direction when the window spans it), then the normalisation.
blitz::Array<Histogram1D, 2> refPlane(const PlaneValues& p, const Params& q)
{
    // A cell's index is the coordinate divided by the cell size. Rows 5 to 14 with size 4 give
    // cells 1 to 3, so the grid need not start at 0.
    const IntBox grid(p.box.lower[0] / q.resolution, p.box.lower[1] / q.resolution, p.box.upper[0] / q.resolution,
                      p.box.upper[1] / q.resolution);
    const int n0 = grid.upper[0] - grid.lower[0] + 1;
    const int n1 = grid.upper[1] - grid.lower[1] + 1;
    blitz::Array<Histogram1D, 2> cells(n0, n1);
    cells.reindexSelf(grid.lower);
    for (int f = grid.lower[0]; f <= grid.upper[0]; ++f)
        for (int g = grid.lower[1]; g <= grid.upper[1]; ++g) {
            // Cells are clipped to the image. For rows 5 to 14 and size 4, cell 1 starts at row 5
            // instead of 4, and cell 3 ends at 14 instead of 16.
            const IntPoint l(std::max(p.box.lower[0], q.resolution * f), std::max(p.box.lower[1], q.resolution * g));
            const IntPoint u(std::min(p.box.upper[0], q.resolution * (f + 1)),
                             std::min(p.box.upper[1], q.resolution * (g + 1)));
            cells(f, g) = refCell(p, l, u, q);
        }
    // The window keeps its full width at the border by moving its centre. With five cells from 0
    // and overlap 1, cell 0 uses the centre 1 and sums cells 0 to 2. Below the early return c is
    // odd, so both sides are equally long.
    const auto span = [&](int f, int first, int n) {
        const int c = std::min(2 * q.overlap + 1, n);
        if (c == n)
            return std::pair<int, int>(first, first + n - 1);
        const int r = c / 2;
        const int centre = std::clamp(f, first + r, first + n - 1 - r);
        return std::pair<int, int>(centre - r, centre + r);
    };
    blitz::Array<Histogram1D, 2> out(n0, n1);
    out.reindexSelf(grid.lower);
    for (int f = grid.lower[0]; f <= grid.upper[0]; ++f)
        for (int g = grid.lower[1]; g <= grid.upper[1]; ++g) {
            const auto [f0, f1] = span(f, grid.lower[0], n0);
            const auto [g0, g1] = span(g, grid.lower[1], n1);
            int lo = INT_MAX;
            int hi = INT_MIN;
            for (int a = f0; a <= f1; ++a)
                for (int b = g0; b <= g1; ++b) {
                    lo = std::min(lo, cells(a, b).lo);
                    hi = std::max(hi, cells(a, b).hi);
                }
            Histogram1D& h = out(f, g);
            // The range must cover every cell of the window before any count is added, because it
            // sets the common bin width.
            h.setRange(q.bits, 0, hi, lo);
            std::vector<std::int64_t> acc(h.counts.size(), 0);
            for (int a = f0; a <= f1; ++a)
                for (int b = g0; b <= g1; ++b) {
                    const Histogram1D& c = cells(a, b);
                    for (int bin = c.firstBin(); bin <= c.lastBin(); ++bin)
                        acc[static_cast<std::size_t>((bin >> (h.shift - c.shift)) - h.firstBin())] += c.bin(bin);
                }
            // The limit is applied before the shift, which turns the sum of a bin into a weight
            // per value. A saturated bin of width 4 therefore ends at INT32_MAX >> 2.
            for (std::size_t i = 0; i < acc.size(); ++i)
                h.counts[i] =
                    static_cast<std::int32_t>(std::clamp<std::int64_t>(acc[i], INT32_MIN, INT32_MAX)) >> h.shift;
            // The shift can bring a small count to 0; the first and last bin are kept at 1 or more
            // so that both ends of the range stay occupied.
            h.counts.front() = std::max(h.counts.front(), 1);
            h.counts.back() = std::max(h.counts.back(), 1);
        }
    return out;
}

// ---- a state with a feature image ----------------------------------------------------

struct UpdateRecorder : dravik::utility::NxUI {
    std::vector<float> fractions;
    int cancelAt = -1;   // the report (counted from 0) that cancels
    void progress(float f, const std::string&) override
    {
        // The report is stored before the cancel is thrown, so the cancelling report is counted
        // too.
        fractions.push_back(f);
        if (static_cast<int>(fractions.size()) - 1 == cancelAt)
            throw SvExCancel{};
    }
};

class HistogramUpdatersTest : public ::testing::Test {
protected:
    void TearDown() override { disarmFault(); }

    // A feature image over [base, base + (rows, columns) - 1]; plane k's value at (i, j) is
    // value(k, i, j).
    void makeState(int rows, int columns, IntPoint base, const std::function<int(int, int, int)>& value)
    {
        state_ = sorvane::fixtures::featureState(source_, rows, columns, base, value);
        // Kept so that the reference can ask for the same pixels later.
        value_ = value;
    }

    // Changes the parameters only. The plane snapshots stay as they are, so the next run decides
    // from them what is stale.
    void setParams(const Params& q)
    {
        ClassificationParameters& p = state_->params;
        p.colourBits = q.bits;
        p.interpolation = q.mode;
        p.resolution = q.resolution;
        p.overlap = q.overlap;
        p.parameterVersion = ClassificationParameters::kParameterVersion;
    }

    PlaneValues plane(int k) const
    {
        // The returned function captures this and reads value_ when called, so it must be used
        // before the next makeState.
        return {state_->imageBox, [this, k](int i, int j) { return value_(k, i, j); }};
    }

    HistogramPlane cells(int k) { return cellPlane(state_->cellHistograms, k); }

    void expectPlaneEquals(int k, const Params& q)
    {
        SCOPED_TRACE(::testing::Message() << "plane " << k);
        const blitz::Array<Histogram1D, 2> want = refPlane(plane(k), q);
        HistogramPlane got = cells(k);
        // Equal domains are required before the loop, which uses the indices of one array on the
        // other.
        ASSERT_TRUE(boxEquals(arrayDomain(got), arrayDomain(want)));
        for (int f = got.lbound(0); f <= got.ubound(0); ++f)
            for (int g = got.lbound(1); g <= got.ubound(1); ++g) {
                SCOPED_TRACE(::testing::Message() << "cell " << f << "," << g);
                ASSERT_EQ(got(f, g).shift, want(f, g).shift);
                ASSERT_EQ(got(f, g).lo, want(f, g).lo);
                ASSERT_EQ(got(f, g).hi, want(f, g).hi);
                ASSERT_EQ(got(f, g).counts, want(f, g).counts);
            }
    }

    // Declared before state_, so it is destroyed after the state that was made from it.
    blitz::Array<Rgba8::Pixel, 2> source_;
    std::unique_ptr<ClassificationState> state_;
    std::function<int(int, int, int)> value_;
};

// Planes with different spreads: narrow ranges, the full byte range, a ramp.
std::function<int(int, int, int)> randomPlanes(unsigned seed, int rows, int columns, IntPoint base)
{
    // Copies of the returned function share this table, so the state and the reference see the
    // same random values.
    auto table = std::make_shared<std::vector<int>>();
    std::mt19937 rng(seed);
    for (int k = 0; k < 6; ++k)
        for (int n = 0; n < rows * columns; ++n) {
            const int spread[] = {8, 40, 256, 3, 120, 256};
            // Planes start at 0, 37, 74, 11, 48 and 85. In plane 5 the sum can pass 255, and the
            // limit gathers those pixels at 255.
            table->push_back(std::min(255, (k * 37) % 100 + static_cast<int>(rng() % static_cast<unsigned>(spread[k]))));
        }
    return [table, rows, columns, base](int k, int i, int j) {
        (void)rows;
        // The pixel coordinates are absolute, so the base is taken off before indexing.
        return (*table)[static_cast<std::size_t>((k * rows + (i - base[0])) * columns + (j - base[1]))];
    };
}

TEST_F(HistogramUpdatersTest, EveryPlaneMatchesThePlainReference)
{
    struct Case {
        int rows, columns;
        IntPoint base;
        Params q;
    };
    const Case cases[] = {
        {13, 11, IntPoint(0, 0), {8, 0, 4, 1}},    // last cell row [12, 12) is empty
        {13, 11, IntPoint(0, 0), {4, 1, 4, 1}},
        {13, 11, IntPoint(0, 0), {8, 2, 4, 0}},
        {13, 11, IntPoint(0, 0), {6, 3, 4, 2}},
        {13, 11, IntPoint(0, 0), {8, 7, 4, 1}},    // no such mode: default cells
        {10, 17, IntPoint(5, 3), {8, 0, 3, 1}},    // a sub-image: cells start inside the image
        {10, 17, IntPoint(5, 3), {3, 2, 3, 9}},    // the window spans both directions
        {9, 9, IntPoint(0, 0), {8, 3, 2, 1}},
        {1, 7, IntPoint(0, 0), {8, 0, 2, 1}},      // one row: every cell is empty
        {16, 16, IntPoint(0, 0), {5, 1, 5, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rows << "x" << c.columns << " bits " << c.q.bits << " mode " << c.q.mode
                                        << " res " << c.q.resolution << " overlap " << c.q.overlap);
        makeState(c.rows, c.columns, c.base, randomPlanes(11, c.rows, c.columns, c.base));
        setParams(c.q);
        EXPECT_TRUE(runHistogramUpdaters(*state_, ProgressRange()));
        for (int k = 0; k < 6; ++k)
            expectPlaneEquals(k, c.q);
    }
}

TEST_F(HistogramUpdatersTest, UniformCellsHoldOneBinOf1024PerPixel)
{
    makeState(9, 9, IntPoint(0, 0), [](int k, int, int) { return 50 + k; });
    setParams({8, 0, 4, 0});   // window 1: each cell its own histogram
    runHistogramUpdaters(*state_, ProgressRange());
    HistogramPlane p = cells(2);
    // Blocks start at rows 0 to 7 of the nine, since each needs the row after it. Cells 0 and 1
    // therefore hold 4 x 4 = 16 blocks each, and cell 2 holds none.
    ASSERT_EQ(p.extent(0), 3);
    EXPECT_EQ(p(0, 0).counts, std::vector<std::int32_t>{16 * 1024});
    EXPECT_EQ(p(0, 0).lo, 52);
    EXPECT_EQ(p(1, 0).counts, std::vector<std::int32_t>{16 * 1024});
    // The third row and column of cells cover [8, 8): empty, one bin holding 1024.
    EXPECT_EQ(p(2, 0).counts, std::vector<std::int32_t>{1024});
    EXPECT_EQ(p(2, 2).counts, std::vector<std::int32_t>{1024});
}

TEST_F(HistogramUpdatersTest, ColourBitsSetTheBinWidth)
{
    // The ramp ends at 63 * 4 = 252; the last pixel is raised by 3 so that the range is exactly
    // 0..255. At 8 bits that is 256 bins of one value, at 4 bits 16 bins of 16.
    makeState(8, 8, IntPoint(0, 0), [](int, int i, int j) { return (i * 8 + j) * 4 + (i == 7 && j == 7 ? 3 : 0); });
    for (const auto& [bits, shift, bins] : {std::tuple{8, 0, 256}, std::tuple{4, 4, 16}}) {
        setParams({bits, 2, 8, 0});   // one cell over the image, values 0..255
        // Marks all planes stale, so that each round counts afresh.
        state_->planeSnapshots.fill(kInvalidSnapshot);
        runHistogramUpdaters(*state_, ProgressRange());
        EXPECT_EQ(cells(0)(0, 0).shift, shift);
        EXPECT_EQ(cells(0)(0, 0).binCount(), bins);
    }
}

TEST_F(HistogramUpdatersTest, OverlapBeyondTheGridGivesEveryCellTheWholeSum)
{
    makeState(20, 14, IntPoint(0, 0), randomPlanes(5, 20, 14, IntPoint(0, 0)));
    // Overlap 10 asks for 21 cells, but the grid has only 5 x 4, so every window is the whole
    // grid.
    setParams({8, 0, 4, 10});
    runHistogramUpdaters(*state_, ProgressRange());
    HistogramPlane p = cells(4);
    for (auto it = p.begin(); it != p.end(); ++it) {
        EXPECT_EQ(it->lo, p(0, 0).lo);
        EXPECT_EQ(it->counts, p(0, 0).counts);
    }
}

TEST_F(HistogramUpdatersTest, WindowSumsSaturateInsteadOfWrapping)
{
    // One bin per cell; the whole grid sums 1499 * 1499 pixels of 1024, past 2^31.
    makeState(1500, 1500, IntPoint(0, 0), [](int, int, int) { return 9; });
    setParams({8, 1, 64, 100});
    runHistogramUpdaters(*state_, ProgressRange());
    EXPECT_EQ(cells(0)(0, 0).counts, std::vector<std::int32_t>{INT32_MAX});
    EXPECT_EQ(cells(5)(23, 23).counts, std::vector<std::int32_t>{INT32_MAX});
}

TEST_F(HistogramUpdatersTest, RecomputesOnlyWhenAWordItReadsChanged)
{
    struct Case {
        const char* word;
        std::function<void(ClassificationParameters&)> change;
        bool recomputed;
    };
    const Case cases[] = {
        {"featureTol", [](ClassificationParameters& p) { p.featureTol += 1.0f; }, false},
        {"imageTol", [](ClassificationParameters& p) { p.imageTol += 1.0f; }, false},
        {"focus", [](ClassificationParameters& p) { p.focus += 1.0f; }, false},
        {"inFocusEdgeWidth", [](ClassificationParameters& p) { p.inFocusEdgeWidth += 1; }, false},
        {"BlendMode", [](ClassificationParameters& p) { p.blendMode += 1; }, false},
        {"version above 2", [](ClassificationParameters& p) { p.parameterVersion = 3; }, false},
        {"#colourBits", [](ClassificationParameters& p) { p.colourBits -= 1; }, true},
        {"interpolation", [](ClassificationParameters& p) { p.interpolation = 1; }, true},
        {"#resolution", [](ClassificationParameters& p) { p.resolution += 1; }, true},
        {"overlap", [](ClassificationParameters& p) { p.overlap += 1; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        makeState(12, 12, IntPoint(0, 0), randomPlanes(2, 12, 12, IntPoint(0, 0)));
        setParams({8, 0, 4, 1});
        ASSERT_TRUE(runHistogramUpdaters(*state_, ProgressRange()));
        // Records the parameters the planes were counted with; the next run compares against them
        // and finds nothing to do.
        storeSnapshots(state_->params, *state_);
        EXPECT_FALSE(runHistogramUpdaters(*state_, ProgressRange()));

        // A finished plane has at least 1 in its first bin, so -77 cannot come from counting.
        cells(3)(0, 0).counts[0] = -77;   // marks whether plane 3 is rewritten
        c.change(state_->params);
        EXPECT_EQ(runHistogramUpdaters(*state_, ProgressRange()), c.recomputed);
        EXPECT_EQ(cells(3)(0, 0).counts[0] != -77, c.recomputed);
    }
}

TEST_F(HistogramUpdatersTest, OldSnapshotVersionsAreStale)
{
    makeState(8, 8, IntPoint(0, 0), randomPlanes(3, 8, 8, IntPoint(0, 0)));
    setParams({8, 0, 4, 1});
    runHistogramUpdaters(*state_, ProgressRange());
    storeSnapshots(state_->params, *state_);
    // Ages the snapshot of plane 1 alone, while the parameters stay unchanged.
    state_->planeSnapshots[1].parameterVersion = 2;
    cells(1)(0, 0).counts[0] = -77;
    cells(0)(0, 0).counts[0] = -77;
    EXPECT_TRUE(runHistogramUpdaters(*state_, ProgressRange()));
    EXPECT_NE(cells(1)(0, 0).counts[0], -77);
    EXPECT_EQ(cells(0)(0, 0).counts[0], -77);   // only the stale plane
}

TEST_F(HistogramUpdatersTest, QueueReportsAPlaneAtATimeAsItIsDone)
{
    // The six planes are handed out at once, to six workers: a report per plane done is the
    // only one that tells how far they are.
    makeState(8, 8, IntPoint(0, 0), randomPlanes(3, 8, 8, IntPoint(0, 0)));
    setParams({8, 0, 4, 1});
    UpdateRecorder r;
    ProgressRange root(&r);
    r.fractions.clear();
    runHistogramUpdaters(*state_, root.split(1.0f));
    // Each report is the number of finished planes times a sixth, except the last, which is
    // exactly 1.
    const std::vector<float> want{1 * 0.16666667f, 2 * 0.16666667f, 3 * 0.16666667f, 4 * 0.16666667f,
                                  5 * 0.16666667f, 1.0f};
    ASSERT_EQ(r.fractions.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_FLOAT_EQ(r.fractions[i], want[i]);
}

TEST_F(HistogramUpdatersTest, CancelStopsAfterThePlaneInHand)
{
    // One worker: with one per plane every plane is in hand at once, and which of them a
    // cancel at the third report leaves undone depends on the scheduler.
    const tessaro::testsupport::ForcedProcessors oneWorker(1);
    makeState(8, 8, IntPoint(0, 0), randomPlanes(3, 8, 8, IntPoint(0, 0)));
    setParams({8, 0, 4, 1});
    runHistogramUpdaters(*state_, ProgressRange());   // cells exist to be marked
    state_->planeSnapshots.fill(kInvalidSnapshot);
    for (int k = 0; k < 6; ++k)
        cells(k)(0, 0).counts[0] = -77;
    UpdateRecorder r;
    ProgressRange root(&r);
    r.fractions.clear();
    r.cancelAt = 2;   // plane 3 done
    // The single worker takes the planes from 5 downwards, and a plane is written before it is
    // reported. The third report therefore cancels with planes 5, 4 and 3 counted and 2, 1 and 0
    // still marked.
    EXPECT_THROW(runHistogramUpdaters(*state_, root.split(1.0f)), SvExCancel);
    for (int k = 3; k < 6; ++k)
        EXPECT_NE(cells(k)(0, 0).counts[0], -77) << k;
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(cells(k)(0, 0).counts[0], -77) << k;

    // Cancelled at the first plane's report: the other planes stay undone.
    state_->planeSnapshots.fill(kInvalidSnapshot);
    for (int k = 0; k < 6; ++k)
        cells(k)(0, 0).counts[0] = -77;
    r.fractions.clear();
    r.cancelAt = 0;
    EXPECT_THROW(runHistogramUpdaters(*state_, root.split(1.0f)), SvExCancel);
    EXPECT_NE(cells(5)(0, 0).counts[0], -77);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(cells(k)(0, 0).counts[0], -77) << k;
}

TEST_F(HistogramUpdatersTest, WorkerFailureBecomesTheWorkerText)
{
    makeState(8, 8, IntPoint(0, 0), randomPlanes(3, 8, 8, IntPoint(0, 0)));
    setParams({8, 0, 4, 1});
    // Lets one plane through and fails at the next, so the failure comes in the middle of the
    // work.
    armFault("histogramPlane", FaultKind::Other, 1);
    try {
        runHistogramUpdaters(*state_, ProgressRange());
        FAIL() << "the failure must reach the starter";
    } catch (const WorkerFailure& e) {
        EXPECT_STREQ(e.what(), kWorkerFailureText);
    }
}

TEST_F(HistogramUpdatersTest, GridFollowsTheCellSizeAndRefusesBadOnes)
{
    makeState(10, 17, IntPoint(5, 3), randomPlanes(4, 10, 17, IntPoint(5, 3)));
    setParams({8, 0, 4, 1});
    runHistogramUpdaters(*state_, ProgressRange());
    // Rows 5 to 14 and columns 3 to 19 with size 4 give cells 1..3 by 0..4; size 6 gives 0..2 by
    // 0..3, so the array has to take new bounds between the runs.
    EXPECT_TRUE(boxEquals(arrayDomain(state_->cellHistograms), IntBox(1, 0, 3, 4)));
    setParams({8, 0, 6, 1});
    runHistogramUpdaters(*state_, ProgressRange());
    EXPECT_TRUE(boxEquals(arrayDomain(state_->cellHistograms), IntBox(0, 0, 2, 3)));
    expectPlaneEquals(0, {8, 0, 6, 1});

    // Coordinates are divided by the cell size, so 0 has to be refused before a grid is made.
    setParams({8, 0, 0, 1});
    EXPECT_THROW(runHistogramUpdaters(*state_, ProgressRange()), std::invalid_argument);
}

} // namespace
} // namespace sorvane::classification
