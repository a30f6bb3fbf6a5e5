/*
 * Checks the segmentation phase from its parts up to whole runs. The histogram tests compare mode
 * finding and split choice with results worked out by hand, and the gradient tests do so for cell
 * blending, tolerances and width limits. The fixture then builds a small feature image with fixed
 * parameters, runs the phase on it and inspects the state it fills: edge channels, edge widths,
 * labels and parameter snapshots. Reruns on the same state show which steps a parameter change
 * repeats, and what a cancel or a worker failure leaves behind. Worker count and armed faults live
 * outside the fixture, so tear-down resets them.
 */
#include "classification/ClassificationState.h"
#include "core/FaultInjection.h"
#include "pool/ProcessorCount.h"
#include "progress/SvExCancel.h"
#include "segmentation/EdgeWidths.h"
#include "segmentation/GradientUpdaters.h"
#include "segmentation/SegmentLabelCleanup.h"
#include "segmentation/SegmentLabels.h"
#include "segmentation/Segmentation.h"
#include "sorvane/FeatureStateFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace sorvane::classification {
namespace {

// ---- mode finding and the best split, worked out by hand ----------------------------

Histogram1D histogramOf(const std::vector<std::int32_t>& counts)
{
    // The counts are assigned after setRange, so the histogram ends up with exactly the given
    // bins, one per entry, numbered from 0.
    Histogram1D h;
    h.setRange(8, 0, static_cast<int>(counts.size()) - 1, 0);
    h.counts = counts;
    return h;
}

// The part of a mode the tests compare: the bin of its peak and the bin of the valley after it,
// with -1 for a last mode that no valley closes.
struct ModeFields {
    int peakBin, valleyBin;
    bool operator==(const ModeFields&) const = default;
};

// Runs the search on a fresh list and keeps only the two bins, so a failing comparison points at a
// wrong position and not at a count.
std::vector<ModeFields> modesOf(const Histogram1D& h, float tolerance)
{
    ModeList list;
    findHistogramModes(h, list, tolerance);
    std::vector<ModeFields> out;
    for (const HistogramMode& m : list)
        out.push_back({m.peakBin, m.valleyBin});
    return out;
}

TEST(HistogramModes, FindsModesUnderTheRatioTolerance)
{
    struct Case {
        float tolerance;
        std::vector<std::int32_t> counts;
        std::vector<ModeFields> modes;
    };
    // A mode closes once a count falls below peak / tolerance, and the next opens once a count
    // rises above valley x tolerance. With 2.5, bin 1 closes the first mode because 2 < 10 / 2.5,
    // and 8 opens the second because 8 > 2 x 2.5.
    const Case cases[] = {
        // Tolerance 1: every local maximum is a mode.
        {1.0f, {10, 2, 8, 1, 20, 3, 5}, {{0, 1}, {2, 3}, {4, 5}, {6, -1}}},
        // 2.5: 5 is not 2.5 times 3, so the last rise does not open a mode.
        {2.5f, {10, 2, 8, 1, 20, 3, 5}, {{0, 1}, {2, 3}, {4, -1}}},
        {1.0f, {7}, {{0, -1}}},                       // one bin
        {1.1f, {5, 5, 5, 5}, {{0, -1}}},              // plateau: no strict decrease
        {2.0f, {10, 6, 10, 6}, {{0, -1}}},            // never below peak / 2
        {1.0f, {1, 3, 3, 1, 2}, {{1, 3}, {4, -1}}},   // a plateau peak keeps its first bin
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "tolerance " << c.tolerance << " bins " << c.counts.size());
        EXPECT_EQ(modesOf(histogramOf(c.counts), c.tolerance), c.modes);
    }
}

// Records as step 2 completes them: peak bins, peak counts and valley counts.
ModeList modeRecords(const std::vector<std::array<int, 3>>& r)
{
    // The side count and peak span keep their defaults here; chooseBestSplit has to fill them.
    ModeList list;
    for (auto [bin, peak, valley] : r) {
        HistogramMode m;
        m.peakBin = bin;
        m.peakCount = peak;
        m.valleyCount = valley;
        list.push_back(m);
    }
    return list;
}

TEST(HistogramModes, ChooseBestSplitWalksAsWorkedOut)
{
    // The expected values have one entry per valley between two modes, so one fewer than the
    // modes. A split's side count is the smaller of the highest peaks its two walks reach, its
    // span is the distance between those peaks' bins, and the largest side count / valley count
    // wins.
    struct Case {
        const char* what;
        std::vector<std::array<int, 3>> modes;   // peakBin, peakCount, valleyCount
        std::vector<int> sideCounts, peakSpans;
        // Position among this case's modes, counted from 0.
        int best;
    };
    // Ties keep the nearer peak: in "empty valley", s=1 walks left from the 9 at bin 5 to the
    // equal 9 at bin 0 and stays with bin 5, so the span is 9 - 5 = 4 and not 9.
    const Case cases[] = {
        // s=0: the right walk passes 8 for 20 and stops when 10 > 20 fails: side 10, span 4.
        // s=1: the left walk crosses the shallower valley 2 to peak 10; ratio 10/1 wins.
        // s=2: no deeper valley on the left; right is the last mode: side 5, span 2.
        {"three valleys", {{0, 10, 2}, {2, 8, 1}, {4, 20, 3}, {6, 5, 0}}, {10, 10, 5}, {4, 4, 2}, 1},
        // s=0: right goes to 6 and stops there, its valley 1 being deeper than 2.
        // s=1: the left walk stops at once (valley 2 < 4).
        // s=2: left walks over both to 10, right is 30: ratio 10/1.
        {"right walk stops at a deeper valley", {{0, 10, 2}, {10, 3, 4}, {20, 6, 1}, {30, 30, 0}}, {6, 3, 10},
         {20, 10, 30}, 2},
        // A zero valley count makes an infinite ratio, which wins.
        {"empty valley", {{0, 9, 3}, {5, 9, 0}, {9, 9, 0}}, {9, 9}, {5, 4}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModeList list = modeRecords(c.modes);
        list.insert(list.begin(), HistogramMode{});   // another histogram's record before
        Histogram1D h;
        // The histogram owns the records from firstMode up to but not including endMode: four
        // modes behind the foreign record are 1 to 5.
        h.firstMode = 1;
        h.endMode = static_cast<int>(list.size());
        chooseBestSplit(h, list);
        // bestSplit is a position in the shared list, not within the histogram, hence the shift by
        // the one foreign record: best 1 is expected as 2.
        EXPECT_EQ(h.bestSplit, c.best + 1);
        // The last mode has no valley after it to split at, so its record is not checked.
        for (std::size_t s = 0; s < c.sideCounts.size(); ++s) {
            EXPECT_EQ(list[s + 1].sideCount, c.sideCounts[s]) << "mode " << s;
            EXPECT_EQ(list[s + 1].peakSpan, c.peakSpans[s]) << "mode " << s;
        }
    }
}

TEST(HistogramModes, OneModeHasNoSplit)
{
    // A lone mode has no neighbour to be split from. The answer must be -1, because 0 would be a
    // valid list position.
    ModeList list = modeRecords({{3, 4, 0}});
    Histogram1D h;
    h.firstMode = 0;
    h.endMode = 1;
    chooseBestSplit(h, list);
    EXPECT_EQ(h.bestSplit, -1);
}

TEST(GradientParts, CellCoordinatesAndTolerance)
{
    // Cell size 8: position 3 lies left of cell 0's centre 4, so both cells are 0.
    const CellCoordinate a = cellCoordinate(3, 0.125f, 0, 3);
    // t = 3 x 0.125 + 0.0625 = 0.4375, measured in cells from the pixel's centre; less half a cell
    // it is -0.0625, whose floor is -1. The weight belongs to the lower cell and is taken before
    // the clamp: 1 - 0.9375 = 0.0625.
    EXPECT_EQ(a.lower, 0);
    EXPECT_EQ(a.upper, 0);
    EXPECT_FLOAT_EQ(a.weight, 0.0625f);   // c = -1, clamped to cell 0
    const CellCoordinate b = cellCoordinate(12, 0.125f, 0, 3);   // t = 1.5625
    EXPECT_EQ(b.lower, 1);
    EXPECT_EQ(b.upper, 2);
    EXPECT_FLOAT_EQ(b.weight, 0.9375f);
    // t = 3.9375 gives lower cell 3, and the upper one would be 4, outside the grid, so it is
    // clamped to 3.
    EXPECT_EQ(cellCoordinate(31, 0.125f, 0, 3).upper, 3);

    // The tolerance is a level difference between bytes, so it has to end in 0..255: infinity and
    // huge products give 255, while NaN and the negative logarithm of a ratio below 1 give 0.
    EXPECT_EQ(segmentTolerance(2.0f, 100.0f), 69);   // trunc(ln 2 * 100)
    EXPECT_EQ(segmentTolerance(std::numeric_limits<float>::infinity(), 1.0f), 255);
    EXPECT_EQ(segmentTolerance(std::nanf(""), 1.0f), 0);
    EXPECT_EQ(segmentTolerance(1e30f, 1e30f), 255);
    EXPECT_EQ(segmentTolerance(0.5f, 10.0f), 0);

    // With width 2 the limits are 49152 and four times that, 196608. The width tests further down
    // start their hand calculation from this upper limit.
    const EdgeWidthLimits l = edgeWidthLimits(8, 1, 2);
    EXPECT_EQ(l.lower, 2 * 24 * 1024);
    EXPECT_EQ(l.upper, 4 * 2 * 24 * 1024);
    EXPECT_EQ(edgeWidthLimits(8, -3, 2).window, 1);   // a negative overlap still divides
}

// ---- the phase on small feature images ------------------------------------------------

class SegmentationRecorder : public dravik::utility::NxUI {
public:
    // The message is recorded before the throw, so the one that cancelled is kept too. The test
    // for an empty cancelOn is needed because find("") matches at position 0 in any string, which
    // would cancel at the first message.
    void progress(float f, const std::string& message) override
    {
        fractions.push_back(f);
        messages.push_back(message);
        if (cancelOn.empty() ? false : message.find(cancelOn) != std::string::npos)
            throw SvExCancel{};
    }
    std::vector<float> fractions;
    std::vector<std::string> messages;
    std::string cancelOn;
};

class SegmentationTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT left the test body early, so a forced worker count or a fault still
    // armed cannot reach the next test.
    void TearDown() override
    {
        setProcessorCountForTesting(0);
        disarmFault();
    }

    // Replaces the whole state, so the next run has no earlier snapshots to lean on and computes
    // every step. The value function gets the feature channel first, then row and column in image
    // coordinates, which start at base.
    void makeState(int rows, int columns, const std::function<int(int, int, int)>& value,
                   IntPoint base = IntPoint(0, 0))
    {
        state_ = sorvane::fixtures::featureState(source_, rows, columns, base, value);
        ClassificationParameters& p = state_->params;
        // The hand-worked numbers in the tests rest on these values: resolution 8, overlap 1 and
        // width 2 lead to the width byte 8. Changing one means working those numbers out again.
        p.colourBits = 5;
        p.featureTol = 1.1f;
        p.imageTol = 2.0f;
        p.interpolation = 0;
        p.resolution = 8;
        p.overlap = 1;
        p.parameterVersion = ClassificationParameters::kParameterVersion;
        p.inFocusEdgeWidth = 2;
    }

    // Returns the phase's own result: true when it recomputed something, false when the state was
    // already up to date.
    bool run(dravik::utility::NxUI* ui = nullptr) { return runSegmentationPhase(*state_, ProgressRange(ui)); }

    EdgePixel edge(int i, int j) const { return state_->edgeImage(i, j); }

    blitz::Array<Rgba8::Pixel, 2> source_;
    std::unique_ptr<ClassificationState> state_;
};

// The same value in every channel; the colours meet between columns 15 and 16.
int halfHalf(int, int, int j) { return j < 16 ? 40 : 200; }

TEST_F(SegmentationTest, TwoColoursGiveAnEdgeAndTwoSegments)
{
    makeState(24, 32, halfHalf);
    EXPECT_TRUE(run());
    ClassificationState& s = *state_;
    // A scale of 1 is what images without any strength range get, so this shows that the edge was
    // found at all.
    EXPECT_NE(s.edgeScale, 1.0f);
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(::testing::Message() << "row " << i);
        // Inside a colour every block lies inside one mode: peak and valley strength differ
        // only by the drift of the cell blend over the 2x2 window.
        for (int j : {0, 3, 8, 12, 20, 24, 31})
            EXPECT_LT(edge(i, j)[0] - edge(i, j)[1], 16) << "column " << j;
        // The blocks of columns 15 and 16 straddle the valley between the colours.
        for (int j : {15, 16})
            EXPECT_GT(edge(i, j)[0] - edge(i, j)[1], 100) << "column " << j;
    }
    // The margin copies the nearest image pixel.
    for (int c = 0; c < 3; ++c) {
        // The margin is two pixels wide on each side, so (-2, -2) and (25, 33) are the outermost
        // corners around the 24 x 32 image.
        EXPECT_EQ(edge(-2, -2)[c], edge(0, 0)[c]);
        EXPECT_EQ(edge(25, 33)[c], edge(23, 31)[c]);
    }

    // Step 5: the margin's 0 and one label per colour; the clean-up renumbers from 0.
    ASSERT_EQ(s.segmentCount, 3);
    EXPECT_EQ(s.segmentLabelFrame(-1, -1), 0);
    EXPECT_EQ(s.segmentLabels(0, 0), 1);
    for (int i = 0; i < 24; ++i)
        for (int j = 0; j < 32; ++j)
            ASSERT_EQ(s.segmentLabels(i, j), s.segmentLabels(0, j < 16 ? 0 : 31)) << i << "," << j;
    // The loop above would also pass with one label over the whole image; this rules that out.
    EXPECT_NE(s.segmentLabels(0, 0), s.segmentLabels(0, 31));
    // The clean-up is handed the frame, yet its numbers must show through segmentLabels. The
    // margin's label no longer counts, so the count falls from 3 to 2.
    cleanSegmentLabels(s.params.imageTol, s.imageBox, s.segmentLabelFrame, s.segmentCount);
    EXPECT_EQ(s.segmentCount, 2);
    EXPECT_EQ(s.segmentLabels(0, 0), 0);
    EXPECT_EQ(s.segmentLabels(23, 31), 1);
}

// Plain loops over blitz indexing: the block values from the cells around each block, the
// scale over finite values, the bytes, then the 2x2 maximum and minimum with the nearest
// valid pixel copied outwards.
void expectEdgeChannelsMatchReference(ClassificationState& s)
{
    // Box bounds are inclusive and block (i, j) covers pixels i and i + 1, so blocks end one
    // before the last pixel: rows 5..74 give blocks 5..73. The box must have at least three rows
    // and columns, or the clamp bounds further down would cross.
    const IntBox& b = s.imageBox;
    const int res = s.params.resolution;
    const IntBox grid = arrayDomain(s.cellHistograms);
    const float invS = 1.0f / static_cast<float>(res);
    blitz::Array<blitz::TinyVector<float, 2>, 2> blocks(blitz::Range(b.lower[0], b.upper[0] - 1),
                                                       blitz::Range(b.lower[1], b.upper[1] - 1));
    for (int i = b.lower[0]; i < b.upper[0]; ++i)
        for (int j = b.lower[1]; j < b.upper[1]; ++j) {
            // Smallest and largest value of the block's four pixels in each of the six feature
            // channels.
            BlockRange r;
            for (int k = 0; k < 6; ++k) {
                const int v[4] = {s.featureImage(i, j)[k], s.featureImage(i + 1, j)[k], s.featureImage(i, j + 1)[k],
                                  s.featureImage(i + 1, j + 1)[k]};
                r.mn[k] = static_cast<std::uint8_t>(*std::min_element(v, v + 4));
                r.mx[k] = static_cast<std::uint8_t>(*std::max_element(v, v + 4));
            }
            const CellCoordinate ci = cellCoordinate(i, invS, grid.lower[0], grid.upper[0]);
            const CellCoordinate cj = cellCoordinate(j, invS, grid.lower[1], grid.upper[1]);
            // Indexed by row cell (0 lower, 1 upper), column cell (likewise) and strength: 0 goes
            // into edge channel 0, 1 into edge channel 1.
            double a[2][2][2];
            for (int x = 0; x < 2; ++x)
                for (int y = 0; y < 2; ++y)
                    lookupCellSplits(s.cellHistograms(x ? ci.upper : ci.lower, y ? cj.upper : cj.lower),
                                     s.modeLists.data(), r, a[x][y][0], a[x][y][1]);
            // cellCoordinate measures from a pixel's centre, but a block's centre lies half a
            // pixel further, so each weight of the lower cell drops by half a pixel in cell units.
            // At position 12 with cell size 8, 0.9375 becomes 0.875. The blend is done on
            // logarithms, so a zero split value turns into infinity here.
            for (int n = 0; n < 2; ++n)
                blocks(i, j)[n] = static_cast<float>(
                    -0.5 * bilinearBlend(ci.weight - 0.5f * invS, cj.weight - 0.5f * invS, std::log(a[0][0][n]),
                                         std::log(a[0][1][n]), std::log(a[1][0][n]), std::log(a[1][1][n])));
        }
    // One scale serves both channels, from the smallest value of channel 1 to the largest of
    // channel 0. Infinite values are left out, since a single one would make the range infinite
    // and the scale 0.
    float min1 = 1e30f, max0 = -1e30f;
    for (auto it = blocks.begin(); it != blocks.end(); ++it) {
        if (std::isfinite((*it)[1]))
            min1 = std::min(min1, (*it)[1]);
        if (std::isfinite((*it)[0]))
            max0 = std::max(max0, (*it)[0]);
    }
    const float scale = max0 == min1 ? 1.0f : 255.99f / (max0 - min1);
    // An exact comparison: the reference has to do the same float arithmetic in the same order as
    // the phase. A failing ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(s.edgeScale, scale);
    // The largest finite value reaches 255.99 + 0.005 and is clamped to 255. NaN is caught first
    // because clamp would pass it through, and converting it to int is undefined.
    const auto byteOf = [&](float v) {
        const float x = (v - min1) * scale + 0.005f;
        return std::isnan(x) ? 0 : static_cast<int>(std::clamp(x, 0.0f, 255.0f));
    };
    for (int i = b.lower[0] - 2; i <= b.upper[0] + 2; ++i)
        for (int j = b.lower[1] - 2; j <= b.upper[1] + 2; ++j) {
            // A pixel takes the blocks above and to the left of it as well as its own, so only
            // pixels from lower + 1 to upper - 1 have all four. Border and margin pixels use the
            // nearest of these: rows 3..76 are clamped to 6..73.
            const int pi = std::clamp(i, b.lower[0] + 1, b.upper[0] - 1);
            const int pj = std::clamp(j, b.lower[1] + 1, b.upper[1] - 1);
            int hi = 0, lo = 255;
            for (int x = pi - 1; x <= pi; ++x)
                for (int y = pj - 1; y <= pj; ++y) {
                    hi = std::max(hi, byteOf(blocks(x, y)[0]));
                    lo = std::min(lo, byteOf(blocks(x, y)[1]));
                }
            ASSERT_EQ(s.edgeImage(i, j)[0], hi) << i << "," << j;
            ASSERT_EQ(s.edgeImage(i, j)[1], lo) << i << "," << j;
        }
}

TEST_F(SegmentationTest, EdgeChannelsMatchAPlainReference)
{
    std::mt19937 rng(11);
    // Drawn once, before the loop, so both worker counts segment the same image.
    std::vector<int> noise(70 * 45 * 6);
    for (int& v : noise)
        v = static_cast<int>(rng() % 60);
    // Subtracts the base (5, 3) to index the noise from 0. The largest value is 40 + 120 + 59 =
    // 219, so nothing is cut off at a byte's limit.
    const auto value = [&](int k, int i, int j) {
        const int region = ((i - 5) / 19 + (j - 3) / 13) % 2;
        return 40 + 120 * region + noise[static_cast<std::size_t>(((i - 5) * 45 + (j - 3)) * 6 + k)];
    };
    for (int workers : {1, 4}) {
        SCOPED_TRACE(::testing::Message() << workers << " workers");
        setProcessorCountForTesting(workers);
        makeState(70, 45, value, IntPoint(5, 3));
        ASSERT_TRUE(run());
        expectEdgeChannelsMatchReference(*state_);
    }
}

TEST_F(SegmentationTest, FlatImagesGiveZerosWithScaleOne)
{
    struct Case {
        int rows, columns;
    };
    for (const Case c : {Case{20, 20}, Case{2, 2}, Case{1, 9}, Case{9, 1}}) {
        SCOPED_TRACE(::testing::Message() << c.rows << "x" << c.columns);
        // The 2 x 2 image is not flat: its pixels are 0, 50, 100 and 150 plus k. It has a single
        // block, so no pixel has four blocks around it, and the result must still be zeros. One
        // row or one column has no block at all.
        makeState(c.rows, c.columns, [&](int k, int i, int j) { return c.rows == 2 ? 50 * (i + 2 * j) + k : 77; });
        EXPECT_TRUE(run());
        EXPECT_EQ(state_->edgeScale, 1.0f);
        const auto& e = state_->edgeImage;
        for (auto it = e.begin(); it != e.end(); ++it) {
            ASSERT_EQ((*it)[0], 0);
            ASSERT_EQ((*it)[1], 0);
        }
    }
}

TEST_F(SegmentationTest, NoSplitGivesTheUpperWidthEverywhere)
{
    makeState(20, 20, [](int, int, int) { return 77; });
    run();
    // upper = 4 * lower = 196608; K = ceil(24 * 1024 / 145.54) = 169; 196608 / 169 = 1163,
    // and trunc(0.5 + 1163 / 145.54) = 8.
    const auto& e = state_->edgeImage;
    // Goes over the whole array, so the margin has to carry the width as well.
    for (auto it = e.begin(); it != e.end(); ++it)
        ASSERT_EQ((*it)[2], 8);
    EXPECT_EQ(state_->edgeWidthView(5, 5), 8);
}

TEST_F(SegmentationTest, WidthsFollowTheSplitsWithLimitedSlope)
{
    // Peaks 60 bins apart in every plane: cells holding both colours get the width
    // sqrt(T / F) from their best splits, cells of one colour the upper limit (byte 8).
    makeState(64, 64, [](int, int, int j) { return j < 32 ? 60 : 120; });
    ASSERT_TRUE(run());
    const auto& w = state_->edgeWidthView;
    EXPECT_EQ(w(10, 0), 8);
    EXPECT_EQ(w(10, 63), 8);
    EXPECT_LT(w(10, 31), 8);
    // The chamfer allows 70 per step and 145.54 make one byte: neighbours differ by at most 1.
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j + 1 < 64; ++j) {
            ASSERT_LE(std::abs(w(i, j) - w(i, j + 1)), 1) << i << "," << j;
            if (i + 1 < 64) {
                ASSERT_LE(std::abs(w(i, j) - w(i + 1, j)), 1) << i << "," << j;
            }
        }
    // Only the width parameter changed: the widths follow it.
    state_->params.inFocusEdgeWidth = 1;
    // w refers to the state's member, so it reads the new run's widths below.
    EXPECT_TRUE(run());
    // In numbers: 98304 / 169 = 581, and trunc(0.5 + 581 / 145.54) = 4.
    EXPECT_EQ(w(10, 0), 4);   // upper = 4 * lower halves with it
}

TEST_F(SegmentationTest, AnEmptyImageGivesNoSegments)
{
    makeState(0, 0, [](int, int, int) { return 0; });
    EXPECT_TRUE(run());
    // An empty image counts as segmented, with 0 segments; -1 is kept for runs that make no
    // labels.
    EXPECT_EQ(state_->segmentCount, 0);
    EXPECT_EQ(state_->edgeImage.numElements(), 0);
    EXPECT_EQ(state_->edgeScale, 1.0f);
}

TEST_F(SegmentationTest, ImageToleranceOneGivesNoLabels)
{
    makeState(24, 32, halfHalf);
    state_->params.imageTol = 1.0f;
    run();
    // -1 says that no labels were made, and both label arrays must be empty with it.
    EXPECT_EQ(state_->segmentCount, -1);
    EXPECT_EQ(state_->segmentLabels.numElements(), 0);
    EXPECT_EQ(state_->segmentLabelFrame.numElements(), 0);
}

// Marks one result of each step, so that a rerun shows by its mark being overwritten.
struct Marks {
    // One flag per step in the order the phase runs them; true means the step's mark was
    // overwritten.
    bool histograms, modes, gradients, widths, labels;
    bool operator==(const Marks&) const = default;
};

// Needs a state whose last run succeeded and made labels, since it writes marks into the results
// of all five steps before applying the change.
Marks markAndRerun(ClassificationState& s, const std::function<void(ClassificationParameters&)>& change,
                   bool& result)
{
    Histogram1D& h = cellPlane(s.cellHistograms, 0)(0, 0);
    // A count is never negative, so -7 can only be the mark.
    h.counts[0] = -7;
    s.modeLists[3][0].peakCount = -7;
    s.edgeImage(0, 0)[0] = 254;
    s.edgeImage(0, 0)[2] = 254;
    s.segmentLabels(3, 3) = -7;
    change(s.params);
    result = runSegmentationPhase(s, ProgressRange());
    // Labels that have become empty count as rerun, and the size is tested first because an empty
    // array has no element (3, 3) to read.
    return {h.counts[0] != -7, s.modeLists[3][0].peakCount != -7, s.edgeImage(0, 0)[0] != 254,
            s.edgeImage(0, 0)[2] != 254, s.segmentLabels.numElements() == 0 || s.segmentLabels(3, 3) != -7};
}

TEST_F(SegmentationTest, ChangesRerunTheirStepAndEveryLaterOne)
{
    struct Case {
        const char* what;
        std::function<void(ClassificationParameters&)> change;
        Marks rerun;
    };
    // Once a step is true, all later ones are too, because each builds on the results before it. A
    // new parameter belongs at the first step that reads it.
    const Case cases[] = {
        {"nothing", [](ClassificationParameters&) {}, {false, false, false, false, false}},
        {"featureTol", [](ClassificationParameters& p) { p.featureTol = 1.3f; }, {false, true, true, true, true}},
        {"imageTol", [](ClassificationParameters& p) { p.imageTol = 3.0f; }, {false, false, false, false, true}},
        {"inFocusEdgeWidth", [](ClassificationParameters& p) { p.inFocusEdgeWidth = 3; },
         {false, false, false, true, true}},
        {"#colourBits", [](ClassificationParameters& p) { p.colourBits = 6; }, {true, true, true, true, true}},
        {"NaN featureTol", [](ClassificationParameters& p) { p.featureTol = std::nanf(""); },
         {false, true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh state for each case, so no mark or changed parameter carries over.
        makeState(24, 32, halfHalf);
        ASSERT_TRUE(run());
        bool result = true;
        EXPECT_EQ(markAndRerun(*state_, c.change, result), c.rerun);
        // The labels are the last step, so any rerun reaches them and their mark equals the
        // phase's result.
        EXPECT_EQ(result, c.rerun.labels);
        // NaN is unequal to itself, so a snapshot holding it cannot match the parameters it was
        // taken from; that case is let through.
        EXPECT_TRUE(snapshotsEqual(state_->segmentationSnapshot, state_->params) || std::isnan(state_->params.featureTol));
    }
}

TEST_F(SegmentationTest, ACancelLeavesEverySnapshotInvalid)
{
    for (const char* where : {"Watershed first", "After array creation"}) {
        SCOPED_TRACE(where);
        makeState(24, 32, halfHalf);
        ASSERT_TRUE(run());
        // This change reruns the phase from its first step; with nothing changed there would be no
        // work to cancel.
        state_->params.colourBits = 6;
        SegmentationRecorder r;
        r.cancelOn = where;
        EXPECT_THROW(run(&r), SvExCancel);
        // The arrays may be half rewritten at this point. Invalid snapshots keep the next run from
        // taking them as finished.
        EXPECT_TRUE(snapshotsEqual(state_->segmentationSnapshot, kInvalidSnapshot));
        for (const ParameterSnapshot& p : state_->planeSnapshots)
            EXPECT_TRUE(snapshotsEqual(p, kInvalidSnapshot));
        // The next run recomputes and succeeds.
        EXPECT_TRUE(run());
        EXPECT_EQ(state_->segmentCount, 3);
    }
}

TEST_F(SegmentationTest, AFailedGradientWorkerFailsThePhase)
{
    setProcessorCountForTesting(3);
    // 150 rows make three bands of at most 64 rows, so there is work for each of the three
    // workers.
    makeState(150, 40, halfHalf);
    armFault("gradientBand", FaultKind::Other, 1);
    // Written as try and catch because the text is checked as well as the type. The caller must
    // see WorkerFailure with its fixed text, whatever the worker itself threw.
    try {
        run();
        FAIL() << "the worker's failure must reach the caller";
    } catch (const WorkerFailure& e) {
        EXPECT_STREQ(e.what(), kWorkerFailureText);
    }
    EXPECT_TRUE(snapshotsEqual(state_->segmentationSnapshot, kInvalidSnapshot));
    EXPECT_TRUE(snapshotsEqual(state_->planeSnapshots[0], kInvalidSnapshot));
}

TEST_F(SegmentationTest, ProgressRisesThroughTheSteps)
{
    makeState(24, 32, halfHalf);
    SegmentationRecorder r;
    run(&r);
    // An ASSERT, because back() below is undefined on an empty list.
    ASSERT_FALSE(r.fractions.empty());
    for (std::size_t n = 1; n < r.fractions.size(); ++n)
        EXPECT_GE(r.fractions[n], r.fractions[n - 1]) << n;
    EXPECT_LE(r.fractions.back(), 1.0f);
    // Counts the messages that contain both the source path and the step's text; each match adds
    // 1.
    int watershedFirst = 0;
    for (const std::string& m : r.messages)
        watershedFirst += m.find("sorvane/include/classification/Segmentation") != std::string::npos
                          && m.find("Watershed first") != std::string::npos;
    EXPECT_EQ(watershedFirst, 6);
}

TEST_F(SegmentationTest, AnyWorkerCountGivesTheSameBytes)
{
    // A textured image with soft regions, taller than two bands of 64 rows.
    std::mt19937 rng(7);
    std::vector<int> noise(150 * 90);
    for (int& v : noise)
        v = static_cast<int>(rng() % 40);
    // The largest sum is 30 + 160 + 39 + 25 = 254, so the cap at 255 does not flatten the texture.
    const auto value = [&](int k, int i, int j) {
        const int region = ((i / 37) + (j / 23)) % 3;
        return std::min(255, 30 + 80 * region + noise[static_cast<std::size_t>(i * 90 + j)] + 5 * k);
    };
    std::vector<blitz::Array<EdgePixel, 2>> edges;
    std::vector<blitz::Array<std::int32_t, 2>> labels;
    for (int workers : {1, 2, 8}) {
        setProcessorCountForTesting(workers);
        makeState(150, 90, value);
        state_->params.imageTol = 1.5f;
        ASSERT_TRUE(run());
        // Copying a blitz array normally shares its data; copy() gives each run's result memory of
        // its own.
        edges.push_back(state_->edgeImage.copy());
        labels.push_back(state_->segmentLabelFrame.copy());
    }
    // More labels than the margin and two regions, so that the comparison below covers a labelling
    // where the order of work could show.
    EXPECT_GT(state_->segmentCount, 3);
    // Each run is compared with the first, which used one worker, and the edge image one channel
    // at a time.
    for (std::size_t n = 1; n < edges.size(); ++n) {
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(blitz::all(edges[n].extractComponent(std::uint8_t(), c, 3)
                                   == edges[0].extractComponent(std::uint8_t(), c, 3)));
        EXPECT_TRUE(blitz::all(labels[n] == labels[0]));
    }
}

} // namespace
} // namespace sorvane::classification
