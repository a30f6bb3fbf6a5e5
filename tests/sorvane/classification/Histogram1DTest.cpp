#include "morphology/Histogram1D.h"

#include <gtest/gtest.h>

#include <climits>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace sorvane::classification {
namespace {

TEST(Histogram1D, DefaultIsOneBinOverZeroHoldingOne)
{
    const Histogram1D h;
    EXPECT_EQ(h.lo, 0);
    EXPECT_EQ(h.hi, 0);
    EXPECT_EQ(h.shift, 0);
    EXPECT_EQ(h.counts, std::vector<std::int32_t>{1});
    EXPECT_EQ(h.firstMode, 0);
    EXPECT_EQ(h.endMode, 0);
}

TEST(Histogram1D, SetRangeKeepsAtMostTwoToTheBitsBins)
{
    struct Case {
        int bits, minShift, hi, lo;
        int shift, firstBin, bins;
    };
    const Case cases[] = {
        {8, 0, 255, 0, 0, 0, 256},
        {4, 0, 255, 0, 4, 0, 16},
        {4, 0, 15, 0, 0, 0, 16},
        {4, 0, 16, 0, 1, 0, 9},     // floor(log2 16) = 4: bins of 2 over 0..16
        {4, 0, 200, 100, 3, 12, 14},   // width 100: bins of 8, 100 >> 3 = 12 .. 200 >> 3 = 25
        {8, 0, 7, 7, 0, 7, 1},      // one value: the width counts as 1
        {8, 0, 2, 1, 0, 1, 2},
        {1, 0, 0, 0, 0, 0, 1},
        {8, 3, 20, 0, 3, 0, 3},     // the minimum shift wins over the range
        {0, 0, 3, 0, 2, 0, 1},      // zero colour bits: the coarsest bins, not a failure
        {0, 0, INT32_MAX, INT32_MIN, 31, -1, 2},   // the shift stops at 31
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "bits " << k.bits << " range " << k.lo << ".." << k.hi);
        Histogram1D h;
        h.setRange(k.bits, k.minShift, k.hi, k.lo);
        EXPECT_EQ(h.shift, k.shift);
        EXPECT_EQ(h.firstBin(), k.firstBin);
        EXPECT_EQ(h.binCount(), k.bins);
        EXPECT_EQ(h.lastBin(), k.firstBin + k.bins - 1);
    }
}

TEST(Histogram1D, SetRangeRefusesRangesItCannotHold)
{
    Histogram1D h;
    EXPECT_THROW(h.setRange(8, 0, 3, 4), std::invalid_argument);
    EXPECT_THROW(h.setRange(-1, 0, 3, 0), std::invalid_argument);
    EXPECT_THROW(h.setRange(8, 32, 3, 0), std::invalid_argument);
    EXPECT_EQ(h.counts, std::vector<std::int32_t>{1});   // unchanged
}

TEST(Histogram1D, CopyTakesTheValuesAndLeavesTheModes)
{
    Histogram1D source;
    source.setRange(8, 0, 12, 10);
    source.counts = {3, 4, 5};
    source.firstMode = 9;
    Histogram1D target;
    target.firstMode = 2;
    target.endMode = 3;
    target.bestSplit = 1;
    copyHistogram(target, source);
    EXPECT_EQ(target.lo, 10);
    EXPECT_EQ(target.hi, 12);
    EXPECT_EQ(target.counts, source.counts);
    EXPECT_EQ(target.firstMode, 2);
    EXPECT_EQ(target.endMode, 3);
    EXPECT_EQ(target.bestSplit, 1);
}

Histogram1D filled(int bits, int lo, int hi, std::vector<std::int32_t> counts)
{
    Histogram1D h;
    h.setRange(bits, 0, hi, lo);
    EXPECT_EQ(h.counts.size(), counts.size());
    h.counts = std::move(counts);
    return h;
}

TEST(Histogram1D, MergeRebinsBothOperandsIntoTheUnionRange)
{
    // With 2 bits, 0..3 has bins of 1 and 2..9 bins of 2 (floor(log2 7) = 2 -> shift 1);
    // the union 0..9 has floor(log2 9) = 3 -> bins of 4: 0..3, 4..7, 8..11.
    const Histogram1D a = filled(2, 0, 3, {1, 2, 4, 8});
    const Histogram1D b = filled(2, 2, 9, {16, 32, 64, 128});   // bins 1..4 of width 2
    Histogram1D t;
    t.firstMode = 5;
    mergeHistograms(t, a, b, 2, 0);
    EXPECT_EQ(t.lo, 0);
    EXPECT_EQ(t.hi, 9);
    EXPECT_EQ(t.shift, 2);
    EXPECT_EQ(t.counts, (std::vector<std::int32_t>{1 + 2 + 4 + 8 + 16, 32 + 64, 128}));
    EXPECT_EQ(t.firstMode, 5);

    // Disjoint ranges leave the bins between them at 0.
    mergeHistograms(t, filled(8, 0, 0, {7}), filled(8, 3, 3, {9}), 8, 0);
    EXPECT_EQ(t.counts, (std::vector<std::int32_t>{7, 0, 0, 9}));
}

TEST(Histogram1D, MergeIntoOneOfItsOperands)
{
    Histogram1D a = filled(8, 0, 1, {1, 2});
    const Histogram1D b = filled(8, 1, 2, {10, 20});
    mergeHistograms(a, a, b, 8, 0);
    EXPECT_EQ(a.counts, (std::vector<std::int32_t>{1, 12, 20}));
}

// Window sums over large images exceed 32 bits; they stop at the limit instead of wrapping.
TEST(Histogram1D, MergeSaturatesAtTheLimit)
{
    const Histogram1D big = filled(8, 0, 1, {INT32_MAX - 5, 1 << 30});
    Histogram1D t;
    mergeHistograms(t, big, filled(8, 0, 1, {6, 1 << 30}), 8, 0);
    EXPECT_EQ(t.counts, (std::vector<std::int32_t>{INT32_MAX, INT32_MAX}));
    // Re-binning several bins into one saturates too: with 1 bit, 0..3 has bins of 2.
    const Histogram1D four = filled(8, 0, 3, {INT32_MAX - 5, 1 << 30, 3, 4});
    mergeHistograms(t, four, four, 1, 0);
    EXPECT_EQ(t.counts, (std::vector<std::int32_t>{INT32_MAX, 14}));
}

} // namespace
} // namespace sorvane::classification
