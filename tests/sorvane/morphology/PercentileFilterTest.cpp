/*
 * Checks percentileFilter, slidingPercentiles and percentileFilter2 against referenceFilter, which
 * sorts each window and interpolates at the wanted rank. Helpers build small planes and elements
 * with chosen index bases, or random ones on storage with gaps. expectMatchesReference runs the
 * filter into an output larger than the result box, so that both wrong and stray writes show. Two
 * window conventions meet here: percentileFilter reads input(p - k), while the other two read
 * input(p + k), so their references use the element mirrored through the origin. Further tests
 * cover worked values, bad arguments, progress and cancellation.
 */
#include "core/EngineErrors.h"
#include "morphology/PercentileFilter.h"
#include "progress/NxUI.h"
#include "progress/SvExCancel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace sorvane {
namespace {

using blitz::Range;

// Turns drawn rows into an element: '#' becomes 1 and any other character 0. The bases are the
// index of the top left character, so (-1, -1) with three rows of three puts the origin in the
// centre. The width comes from the first row, and the other rows must be at least as long.
blitz::Array<int, 2> elementOf(int rowBase, int columnBase, const std::vector<std::string>& rows)
{
    blitz::Array<int, 2> e(static_cast<int>(rows.size()), static_cast<int>(rows.empty() ? 0 : rows[0].size()));
    e.reindexSelf(IntPoint(rowBase, columnBase));
    for (int r = 0; r < e.extent(0); ++r)
        for (int c = 0; c < e.extent(1); ++c)
            e(rowBase + r, columnBase + c) = rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '#';
    return e;
}

// Puts the top left value at (rowBase, columnBase). The list must not be empty, since the width is
// read from rows[0], and each value has to fit T because it is cast without a check.
template <class T> blitz::Array<T, 2> planeOf(int rowBase, int columnBase, const std::vector<std::vector<int>>& rows)
{
    blitz::Array<T, 2> p(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
    p.reindexSelf(IntPoint(rowBase, columnBase));
    for (int r = 0; r < p.extent(0); ++r)
        for (int c = 0; c < p.extent(1); ++c)
            p(rowBase + r, columnBase + c) = static_cast<T>(rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
    return p;
}

// The box bounds are inclusive and become the index ranges of the array. The elements start
// uninitialised, so callers fill the plane before they check cells that the filter should leave
// alone.
template <class T> blitz::Array<T, 2> planeOver(const IntBox& b)
{
    return blitz::Array<T, 2>(Range(b.lower[0], b.upper[0]), Range(b.lower[1], b.upper[1]));
}

// The plain definition: sort each window and pick the rank.
template <class T>
blitz::Array<int, 2> referenceFilter(const blitz::Array<int, 2>& element, const blitz::Array<T, 2>& input,
                                     float fraction, IntBox& box)
{
    const IntBox e = arrayDomain(element);
    const IntBox in = arrayDomain(input);
    // A window at y reads the rows y - r for each element row r, and these all lie in the input
    // only when y runs from in.lower + e.upper to in.upper + e.lower. With input rows 0..9 and
    // element rows -1..1 that is 1..8. The caller gets the box even when it is empty.
    box = IntBox(in.lower[0] + e.upper[0], in.lower[1] + e.upper[1], in.upper[0] + e.lower[0], in.upper[1] + e.lower[1]);
    if (isBoxEmpty(box))
        return blitz::Array<int, 2>();
    blitz::Array<int, 2> out = planeOver<int>(box);
    std::vector<int> w;
    for (int y = box.lower[0]; y <= box.upper[0]; ++y) {
        for (int x = box.lower[1]; x <= box.upper[1]; ++x) {
            w.clear();
            for (int r = e.lower[0]; r <= e.upper[0]; ++r)
                for (int c = e.lower[1]; c <= e.upper[1]; ++c)
                    if (element(r, c) != 0)
                        w.push_back(input(y - r, x - c));
            if (w.empty()) {
                // Without members there is no rank to pick, and the filter is expected to write 0.
                out(y, x) = 0;
                continue;
            }
            std::sort(w.begin(), w.end());
            // Ranks count from 1: fraction 0 gives the first value and fraction 1 the last, so the
            // fraction must lie in 0..1 for the lookups below to stay inside w. Four values at 0.5
            // give rank 2.5, between the second and the third.
            const float rank = fraction * static_cast<float>(w.size() - 1) + 1.0f;
            // The tolerance snaps a rank that rounding has left just beside a whole number. At
            // 2.9995, floor(3.0005) and ceil(2.9985) both give 3, so a and b are the same value
            // and frac has no effect.
            const int lo = static_cast<int>(std::floor(rank + 0.001));
            const int hi = static_cast<int>(std::ceil(rank - 0.001));
            const float frac = rank - static_cast<float>(lo);
            const int a = w[static_cast<std::size_t>(lo - 1)];
            const int b = w[static_cast<std::size_t>(hi - 1)];
            // b is never below a, so adding 0.5 before the cast rounds halves up: 20 and 30 with
            // frac 0.5 give 20 + int(5.5) = 25.
            out(y, x) = a + static_cast<int>(static_cast<float>(b - a) * frac + 0.5);
        }
    }
    return out;
}

constexpr int kSentinel = 0x5A;

// Runs the filter into an output larger than the result box and checks it against the
// reference: the same box, the same values inside it, nothing written outside it.
template <class T>
void expectMatchesReference(const blitz::Array<int, 2>& element, const blitz::Array<T, 2>& input, float fraction,
                            int lowest = 0, int highest = std::numeric_limits<T>::max())
{
    IntBox expectedBox;
    const blitz::Array<int, 2> expected = referenceFilter(element, input, fraction, expectedBox);

    const IntBox in = arrayDomain(input);
    const IntBox e = arrayDomain(element);
    // The output reaches at least 2 cells past both the input and the result box. The box can
    // leave the input when the element lies to one side of the origin: element rows 1..2 end it at
    // in.upper + 1, which is why e.lower widens the upper margin when positive and e.upper the
    // lower one when negative.
    const IntBox outBox(in.lower[0] - 2 + std::min(0, e.upper[0]), in.lower[1] - 2 + std::min(0, e.upper[1]),
                        in.upper[0] + 2 + std::max(0, e.lower[0]), in.upper[1] + 2 + std::max(0, e.lower[1]));
    blitz::Array<T, 2> output = planeOver<T>(outBox);
    output = static_cast<T>(kSentinel);

    const IntBox box = percentileFilter(element, output, input, fraction, lowest, highest);
    // A fatal assertion leaves only this helper, not the test that called it, so the tests that
    // call it in a loop look at HasFatalFailure afterwards.
    ASSERT_TRUE(boxEquals(box, expectedBox)) << "box " << box << ", expected " << expectedBox;
    for (int y = outBox.lower[0]; y <= outBox.upper[0]; ++y) {
        for (int x = outBox.lower[1]; x <= outBox.upper[1]; ++x) {
            const bool inside = !isBoxEmpty(box) && y >= box.lower[0] && y <= box.upper[0] && x >= box.lower[1]
                                && x <= box.upper[1];
            const int want = inside ? expected(y, x) : kSentinel;
            ASSERT_EQ(static_cast<int>(output(y, x)), want) << "at (" << y << ", " << x << ")"
                                                            << (inside ? "" : ", outside the result box");
        }
    }
}

template <class T> class PercentileFilterTest : public ::testing::Test {};
using ValueTypes = ::testing::Types<std::uint8_t, std::uint16_t>;
TYPED_TEST_SUITE(PercentileFilterTest, ValueTypes);

enum class Shape { Dense, Sparse, Disc, Ring, OneRow, OneColumn, Single, Empty };

// Bases of -4..2 with extents of 1..6 give elements that contain the origin and others that lie
// wholly to one side of it. The shapes drawn cell by cell at random can come out without members,
// a case the reference also handles.
blitz::Array<int, 2> randomElement(std::mt19937& rng, Shape shape)
{
    std::uniform_int_distribution<int> base(-4, 2);
    std::uniform_int_distribution<int> extent(1, 6);
    int rows = extent(rng), columns = extent(rng);
    if (shape == Shape::OneRow)
        rows = 1;
    if (shape == Shape::OneColumn)
        columns = 1;
    blitz::Array<int, 2> e(rows, columns);
    e.reindexSelf(IntPoint(base(rng), base(rng)));
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double cr = (rows - 1) / 2.0, cc = (columns - 1) / 2.0, rad = std::min(rows, columns) / 2.0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const double d = std::hypot(r - cr, c - cc);
            int v = 0;
            switch (shape) {
            case Shape::Dense: v = u(rng) < 0.75; break;
            case Shape::Sparse: v = u(rng) < 0.3; break;
            case Shape::Disc: v = d <= rad; break;
            case Shape::Ring: v = d <= rad && d >= rad - 1.0; break;
            case Shape::OneRow:
            case Shape::OneColumn: v = u(rng) < 0.7; break;
            case Shape::Single: v = r == rows / 2 && c == columns / 2; break;
            case Shape::Empty: v = 0; break;
            }
            // Any non-zero entry is a member, not only 1.
            e(e.lbound(0) + r, e.lbound(1) + c) = v != 0 ? static_cast<int>(1 + u(rng) * 5) : 0;
        }
    }
    return e;
}

// A plane whose storage is not contiguous: a re-based sub-view of a larger array, every
// second column when `strided`.
template <class T>
blitz::Array<T, 2> randomPlane(std::mt19937& rng, int rows, int columns, bool strided, int lo, int hi)
{
    // The surrounding cells are random too, so a read outside the view brings in plausible wrong
    // values. The view shares the storage of this array, which Blitz counts by reference, so it
    // stays valid after the function returns.
    blitz::Array<T, 2> big(rows + 3, 2 * columns + 4);
    std::uniform_int_distribution<int> value(lo, hi);
    for (auto it = big.begin(); it != big.end(); ++it)
        *it = static_cast<T>(value(rng));
    blitz::Array<T, 2> view = strided ? big(Range(1, rows), Range(1, 2 * columns - 1, 2))
                                      : big(Range(2, rows + 1), Range(3, columns + 2));
    std::uniform_int_distribution<int> base(-6, 6);
    view.reindexSelf(IntPoint(base(rng), base(rng)));
    return view;
}

TYPED_TEST(PercentileFilterTest, MatchesSortedWindowsOnRandomPlanesAndElements)
{
    using T = TypeParam;
    const int maxValue = std::numeric_limits<T>::max();
    // Value spreads: ties everywhere, a narrow band, the whole range, and two clusters at
    // the ends of the range (the rank pointer has to cross the empty middle).
    struct Spread { int lo, hi; bool split; };
    const Spread spreads[] = {{0, 3, false}, {100, 140, false}, {0, maxValue, false}, {0, maxValue, true}};
    const Shape shapes[] = {Shape::Dense, Shape::Sparse, Shape::Disc, Shape::Ring,
                            Shape::OneRow, Shape::OneColumn, Shape::Single, Shape::Empty};
    const float fractions[] = {0.0f, 0.16f, 0.5f, 1.0f / 3.0f, 0.84f, 1.0f};
    std::mt19937 rng(20240611u + sizeof(T));
    std::uniform_int_distribution<int> size(1, 24);
    int run = 0;
    for (const Spread& s : spreads) {
        for (Shape shape : shapes) {
            for (float f : fractions) {
                const blitz::Array<int, 2> element = randomElement(rng, shape);
                // Sizes from 1 to 24 against elements of up to 6 include inputs too small for any
                // window, where the box must be empty and nothing may be written.
                blitz::Array<T, 2> input = randomPlane<T>(rng, size(rng), size(rng), run % 2 == 1, s.lo, s.hi);
                // For one-byte pixels an even value becomes 0, 2 or 4 and an odd one 254, 252 or
                // 250; 27, for example, has remainder 3 and becomes 252. A small change of the
                // window can then move the percentile across the whole range.
                if (s.split)
                    for (auto it = input.begin(); it != input.end(); ++it)
                        *it = static_cast<T>(*it % 2 == 0 ? *it % 6 : maxValue - *it % 6);
                SCOPED_TRACE("run " + std::to_string(run) + ", spread " + std::to_string(s.lo) + ".."
                             + std::to_string(s.hi) + (s.split ? " split" : "") + ", shape "
                             + std::to_string(static_cast<int>(shape)) + ", fraction " + std::to_string(f));
                expectMatchesReference(element, input, f);
                if (this->HasFatalFailure())
                    return;
                ++run;
            }
        }
    }
}

// Windows of many rows, whose outlines pass through the histogram's four partial counts many
// times over: a tall random element and the texture discs of 12 and 48 MP photographs.
TYPED_TEST(PercentileFilterTest, TallWindowsAndLargeTextureDiscs)
{
    using T = TypeParam;
    struct Case { int elementRows, elementColumns; bool disc; int rows, columns, lo, hi; float fraction; };
    // The inputs are only a little taller than the elements, so few result rows arise, 131 - 128 +
    // 1 = 4 in the first case, while each row slides a long way: 200 - 33 + 1 = 168 positions for
    // the larger disc.
    const Case cases[] = {
        {128, 3, false, 131, 100, 0, 3, 0.16f},     // few values, many ties
        {128, 3, false, 130, 90, 0, 255, 0.84f},
        {33, 33, true, 41, 200, 20, 90, 0.16f},     // the 48 MP texture disc
        {16, 16, true, 20, 300, 0, 127, 0.5f},      // the 12 MP one
    };
    std::mt19937 rng(4240u + sizeof(T));
    for (const Case& k : cases) {
        blitz::Array<int, 2> element(k.elementRows, k.elementColumns);
        // The centre is used for rows as well, which works because the discs are square. It is 16
        // for 33 columns, with radius 16.5, and 7.5 for 16 columns, with radius 8.
        const double c = (k.elementColumns - 1) / 2.0;
        for (int r = 0; r < k.elementRows; ++r)
            for (int x = 0; x < k.elementColumns; ++x)
                element(r, x) = k.disc ? (r - c) * (r - c) + (x - c) * (x - c) <= (c + 0.5) * (c + 0.5)
                                       : rng() % 4 != 0;
        const blitz::Array<T, 2> input = randomPlane<T>(rng, k.rows, k.columns, false, k.lo, k.hi);
        SCOPED_TRACE(std::to_string(k.elementRows) + " x " + std::to_string(k.elementColumns) + " window over "
                     + std::to_string(k.rows) + " x " + std::to_string(k.columns));
        expectMatchesReference(element, input, k.fraction);
        if (this->HasFatalFailure())
            return;
    }
}

TYPED_TEST(PercentileFilterTest, ThreeByThreeMedianFillsTheInnerBox)
{
    using T = TypeParam;
    blitz::Array<T, 2> input(10, 10);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
            input(r, c) = static_cast<T>((r * 37 + c * 11) % 23);
    const blitz::Array<int, 2> element = elementOf(-1, -1, {"###", "###", "###"});
    blitz::Array<T, 2> output(10, 10);
    output = 0;
    const IntBox box = percentileFilter(element, output, input, 0.5f, 0, 255);
    EXPECT_TRUE(boxEquals(box, IntBox(1, 1, 8, 8))) << box;
    // The window at (1, 1) is rows and columns 0..2: the fifth smallest of its nine values.
    std::vector<int> w;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            w.push_back(input(r, c));
    std::sort(w.begin(), w.end());
    // Rank 0.5 * 8 + 1 = 5 is whole, so the median is itself a value of the window. This check
    // does not lean on referenceFilter.
    EXPECT_EQ(static_cast<int>(output(1, 1)), w[4]);
    expectMatchesReference(element, input, 0.5f);
}

TYPED_TEST(PercentileFilterTest, WorkedCases)
{
    using T = TypeParam;
    {
        SCOPED_TRACE("2 x 2 element, fraction 0.5: rank 2.5 of {10, 20, 30, 40} interpolates to 25");
        const blitz::Array<T, 2> input = planeOf<T>(0, 0, {{40, 10}, {30, 20}});
        blitz::Array<T, 2> output(3, 3);
        output = 0;
        const IntBox box = percentileFilter(elementOf(0, 0, {"##", "##"}), output, input, 0.5f, 0, 255);
        EXPECT_TRUE(boxEquals(box, IntBox(1, 1, 1, 1))) << box;
        EXPECT_EQ(static_cast<int>(output(1, 1)), 25);
    }
    {
        SCOPED_TRACE("row offset 0, column offsets 0..1, fraction 0: min of the pixel and its left neighbour");
        const blitz::Array<T, 2> input = planeOf<T>(2, 5, {{9, 4, 7, 7, 1}, {3, 8, 2, 6, 6}});
        blitz::Array<T, 2> output(Range(2, 3), Range(5, 9));
        output = 99;
        const IntBox box = percentileFilter(elementOf(0, 0, {"##"}), output, input, 0.0f, 0, 255);
        EXPECT_TRUE(boxEquals(box, IntBox(2, 6, 3, 9))) << box;
        // Column 5 has no left neighbour in the input, so the box starts at column 6 and the 99
        // stays. In the upper row, column 7 gets min(7, 4) = 4.
        const int want[2][5] = {{99, 4, 4, 7, 1}, {99, 3, 2, 2, 6}};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 5; ++c)
                EXPECT_EQ(static_cast<int>(output(2 + r, 5 + c)), want[r][c]) << r << ", " << c;
    }
    {
        SCOPED_TRACE("equal values give that value at every fraction");
        blitz::Array<T, 2> input(6, 7);
        input = 77;
        for (float f : {0.0f, 0.2f, 0.5f, 0.9f, 1.0f}) {
            blitz::Array<T, 2> output(6, 7);
            output = 0;
            const IntBox box = percentileFilter(elementOf(-1, -2, {".#.#.", "#####"}), output, input, f, 0, 255);
            // Element rows are -1..0 and columns -2..2, so the box rows run from 0 + 0 to 5 - 1
            // and the columns from 0 + 2 to 6 - 2.
            EXPECT_TRUE(boxEquals(box, IntBox(0, 2, 4, 4))) << box;
            for (int r = box.lower[0]; r <= box.upper[0]; ++r)
                for (int c = box.lower[1]; c <= box.upper[1]; ++c)
                    ASSERT_EQ(static_cast<int>(output(r, c)), 77);
        }
    }
    {
        SCOPED_TRACE("an element without members writes 0 over the result box only");
        blitz::Array<T, 2> input(5, 5);
        input = 200;
        blitz::Array<T, 2> output(5, 5);
        output = 9;
        const IntBox box = percentileFilter(elementOf(-1, -1, {"...", "...", "..."}), output, input, 0.5f, 0, 255);
        EXPECT_TRUE(boxEquals(box, IntBox(1, 1, 3, 3))) << box;
        EXPECT_EQ(static_cast<int>(blitz::sum(T(0) == output)), 9);
        EXPECT_EQ(static_cast<int>(output(0, 0)), 9);
    }
    {
        SCOPED_TRACE("a result box of one column is each row's initial window");
        const blitz::Array<T, 2> input = planeOf<T>(0, 0, {{5, 1, 9}, {2, 8, 3}, {7, 7, 0}, {4, 6, 1}});
        expectMatchesReference(elementOf(-1, -1, {"#.#", ".##", "#.."}), input, 0.5f);
        blitz::Array<T, 2> output(4, 3);
        // Element columns -1..1 over three input columns leave only column 1, so no window ever
        // slides sideways; element rows -1..0 leave rows 0..2.
        const IntBox box = percentileFilter(elementOf(-1, -1, {"###", "###"}), output, input, 1.0f, 0, 255);
        EXPECT_TRUE(boxEquals(box, IntBox(0, 1, 2, 1))) << box;
    }
    {
        SCOPED_TRACE("an input smaller than the element fills nothing");
        blitz::Array<T, 2> input(2, 2);
        input = 1;
        blitz::Array<T, 2> output(2, 2);
        output = 3;
        const IntBox box = percentileFilter(elementOf(-1, -1, {"###", "###", "###"}), output, input, 0.5f, 0, 255);
        EXPECT_TRUE(isBoxEmpty(box)) << box;
        EXPECT_EQ(static_cast<int>(blitz::sum(T(3) == output)), 4);
    }
}

TYPED_TEST(PercentileFilterTest, BadArgumentsNeitherCrashNorWriteOutsideTheOutput)
{
    using T = TypeParam;
    std::mt19937 rng(7);
    const blitz::Array<T, 2> input = randomPlane<T>(rng, 9, 11, false, 0, 255);
    const blitz::Array<int, 2> element = elementOf(-1, -1, {"##.", "###", ".##"});
    {
        SCOPED_TRACE("fractions outside 0..1 act as 0 or 1");
        IntBox box;
        const blitz::Array<int, 2> minimum = referenceFilter(element, input, 0.0f, box);
        const blitz::Array<int, 2> maximum = referenceFilter(element, input, 1.0f, box);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        for (float f : {-0.5f, nan, 1.5f, std::numeric_limits<float>::infinity()}) {
            blitz::Array<T, 2> output = planeOver<T>(arrayDomain(input));
            percentileFilter(element, output, input, f, 0, 255);
            // NaN fails this comparison, so it is expected to act like a negative fraction and
            // give the minimum.
            const blitz::Array<int, 2>& want = f > 1.0f ? maximum : minimum;
            for (int r = box.lower[0]; r <= box.upper[0]; ++r)
                for (int c = box.lower[1]; c <= box.upper[1]; ++c)
                    ASSERT_EQ(static_cast<int>(output(r, c)), want(r, c)) << "fraction " << f;
        }
    }
    {
        SCOPED_TRACE("values outside the promised range still give the true percentile");
        // The plane holds values from 0..255 while the call promises 10..20, so the limits must
        // not clip the values counted or the result.
        expectMatchesReference(element, input, 0.5f, 10, 20);
    }
    {
        SCOPED_TRACE("an output that does not cover the result box is refused before any write");
        // The result box ends at input.ubound(1) - 1 and this output one column earlier, so a
        // shortfall of a single column must already be noticed.
        blitz::Array<T, 2> output(Range(input.lbound(0), input.ubound(0)), Range(input.lbound(1), input.ubound(1) - 2));
        output = 5;
        try {
            percentileFilter(element, output, input, 0.5f, 0, 255);
            ADD_FAILURE() << "no exception";
        } catch (const InvalidArrayError& e) {
            EXPECT_STREQ(e.what(), "Percentile filter output does not cover its box.");
        }
        EXPECT_EQ(static_cast<int>(blitz::sum(T(5) != output)), 0);
    }
}

// The multi-fraction core over forward windows, as the classification phase runs it: one
// histogram for two fractions into two-byte elements, each byte equal to a one-fraction run.
TEST(SlidingPercentiles, TwoFractionsShareOneHistogram)
{
    std::mt19937 rng(31);
    const blitz::Array<std::uint8_t, 2> input = randomPlane<std::uint8_t>(rng, 17, 23, true, 0, 31);
    blitz::Array<int, 2> element = elementOf(0, 0, {".##.", "####", "#..#", ".##."});
    const IntBox in = arrayDomain(input);
    // The element covers 0..3 both ways, so the box loses three rows at the bottom and three
    // columns at the right, leaving 14 x 20 positions of the 17 x 23 input.
    const IntBox box = boxErodedBy(in, arrayDomain(element));   // the window at p is input(p + k)
    const PercentileOffsets offsets = percentileOffsets(element);

    blitz::Array<blitz::TinyVector<std::uint8_t, 2>, 2> both = planeOver<blitz::TinyVector<std::uint8_t, 2>>(box);
    ProgressRange none;
    slidingPercentiles<std::uint8_t, blitz::TinyVector<std::uint8_t, 2>, 2>(
        planeAddress(input), planeAddress(both), box, offsets, {0.16f, 0.84f}, none);

    for (int i = 0; i < 2; ++i) {
        blitz::Array<std::uint8_t, 2> single = planeOver<std::uint8_t>(box);
        slidingPercentiles<std::uint8_t, std::uint8_t, 1>(planeAddress(input), planeAddress(single), box, offsets,
                                                          {i == 0 ? 0.16f : 0.84f}, none);
        // The same windows through the mirrored filter: input(p + k) is the mirrored element.
        blitz::Array<int, 2> mirrored(Range(-3, 0), Range(-3, 0));
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                mirrored(-r, -c) = element(r, c);
        IntBox refBox;
        const blitz::Array<int, 2> ref = referenceFilter(mirrored, input, i == 0 ? 0.16f : 0.84f, refBox);
        // Mirroring turns the element rows 0..3 into -3..0, so the reference box runs from
        // in.lower + 0 to in.upper - 3, the same as the eroded box.
        ASSERT_TRUE(boxEquals(refBox, box));
        for (int r = box.lower[0]; r <= box.upper[0]; ++r) {
            for (int c = box.lower[1]; c <= box.upper[1]; ++c) {
                ASSERT_EQ(static_cast<int>(both(r, c)[i]), ref(r, c)) << "fraction " << i << " at " << r << ", " << c;
                ASSERT_EQ(static_cast<int>(single(r, c)), ref(r, c));
            }
        }
    }
}

// Each fraction is recorded before the decision to throw, so the report that cancels is in the
// list as well. With cancelAfter = n, report number n + 1 throws; the default of -1 never cancels.
// The filter is expected to report without a message text.
struct RecordingUI : dravik::utility::NxUI {
    std::vector<float> fractions;
    int cancelAfter = -1;
    void progress(float f, const std::string& message) override
    {
        EXPECT_TRUE(message.empty());
        fractions.push_back(f);
        if (cancelAfter >= 0 && static_cast<int>(fractions.size()) > cancelAfter)
            throw SvExCancel{};
    }
};

TEST(PercentileFilterProgress, ReportsAfterEveryRowThatIsAMultipleOf256FromTheBottomUp)
{
    blitz::Array<std::uint8_t, 2> input(600, 3);
    for (int r = 0; r < 600; ++r)
        for (int c = 0; c < 3; ++c)
            input(r, c) = static_cast<std::uint8_t>(r + c);
    // A single member at the origin makes the output a copy of the input and the box cover all 600
    // rows.
    const blitz::Array<int, 2> element = elementOf(0, 0, {"#"});
    {
        RecordingUI ui;
        blitz::Array<std::uint8_t, 2> output(600, 3);
        percentileFilter(element, output, input, 0.5f, 0, 255, ProgressRange(&ui));
        // Rows 599 down to 0 are processed; reports follow rows 512, 256 and 0.
        EXPECT_EQ(ui.fractions, (std::vector<float>{0.0f, 88.0f / 600.0f, 344.0f / 600.0f, 1.0f}));
    }
    {
        RecordingUI ui;
        ui.cancelAfter = 2;   // the report after row 256 cancels
        blitz::Array<std::uint8_t, 2> output(600, 3);
        output = 255;
        EXPECT_THROW(percentileFilter(element, output, input, 0.5f, 0, 255, ProgressRange(&ui)), SvExCancel);
        EXPECT_EQ(output(256, 1), input(256, 1));   // rows already written stay written
        // Had row 255 been written, this cell would hold (255 + 1) mod 256 = 0, so the 255 shows
        // that the cancellation came first.
        EXPECT_EQ(output(255, 1), 255);
    }
}

} // namespace
} // namespace sorvane

namespace sorvane {
namespace {

using Pair = blitz::TinyVector<std::uint8_t, 2>;

// The element mirrored through the origin: a forward window input(p + k) is the mirrored
// filter's window input(p - k').
blitz::Array<int, 2> mirroredElement(const blitz::Array<int, 2>& element)
{
    const IntBox e = arrayDomain(element);
    // Negation swaps the ends of each range: rows 0..2 become -2..0.
    blitz::Array<int, 2> m(Range(-e.upper[0], -e.lower[0]), Range(-e.upper[1], -e.lower[1]));
    for (int r = e.lower[0]; r <= e.upper[0]; ++r)
        for (int c = e.lower[1]; c <= e.upper[1]; ++c)
            m(-r, -c) = element(r, c);
    return m;
}

TEST(PercentileFilter2, FillsTheErodedBoxWithBothForwardPercentiles)
{
    std::mt19937 rng(77);
    const Shape shapes[] = {Shape::Dense, Shape::Disc, Shape::Ring, Shape::OneRow, Shape::OneColumn, Shape::Single};
    const std::array<float, 2> fractionPairs[] = {{0.0f, 1.0f}, {1.0f / 6.0f, 5.0f / 6.0f}, {0.5f, 0.5f}, {0.3f, 0.7f}};
    std::uniform_int_distribution<int> size(1, 20);
    int run = 0;
    for (Shape shape : shapes) {
        for (const auto& fractions : fractionPairs) {
            const blitz::Array<int, 2> element = randomElement(rng, shape);
            const blitz::Array<std::uint8_t, 2> input =
                randomPlane<std::uint8_t>(rng, size(rng), size(rng), run % 2 == 1, 0, run % 3 == 0 ? 3 : 127);
            SCOPED_TRACE("run " + std::to_string(run++));
            const IntBox expectedBox = boxErodedBy(arrayDomain(input), arrayDomain(element));

            const IntBox in = arrayDomain(input);
            // The box runs from in.lower - e.lower to in.upper - e.upper. As randomElement starts
            // at -4..2, it begins at most 2 cells before the input and ends at most 4 after it, so
            // a margin of 8 holds it and leaves cells around it to watch.
            blitz::Array<Pair, 2> output = planeOver<Pair>(IntBox(pointMinusScalar(in.lower, 8), pointPlusScalar(in.upper, 8)));
            output = Pair(kSentinel, kSentinel);
            const IntBox box = percentileFilter2(input, element, fractions, 0, 127, ProgressRange(), output);
            ASSERT_TRUE(boxEquals(box, expectedBox)) << box << " expected " << expectedBox;

            std::array<blitz::Array<int, 2>, 2> ref;
            for (int i = 0; i < 2; ++i) {
                IntBox refBox;
                // reference() makes the slot share the returned array; a plain assignment would
                // copy elements into an array that has no size yet.
                ref[i].reference(referenceFilter(mirroredElement(element), input, fractions[i], refBox));
                // For an empty box the reference array is empty too, and it is not read below
                // because no cell then counts as inside.
                if (!isBoxEmpty(box)) {
                    ASSERT_TRUE(boxEquals(refBox, box));
                }
            }
            const IntBox o = arrayDomain(output);
            for (int r = o.lower[0]; r <= o.upper[0]; ++r) {
                for (int c = o.lower[1]; c <= o.upper[1]; ++c) {
                    const bool inside = !isBoxEmpty(box) && r >= box.lower[0] && r <= box.upper[0]
                                        && c >= box.lower[1] && c <= box.upper[1];
                    for (int i = 0; i < 2; ++i)
                        ASSERT_EQ(static_cast<int>(output(r, c)[i]), inside ? ref[i](r, c) : kSentinel)
                            << "byte " << i << " at (" << r << ", " << c << ")";
                }
            }
        }
    }
}

TEST(PercentileFilter2, WorkedCaseEmptyElementAndShortOutput)
{
    // Window {10, 20, 30, 40} of a 2 x 2 element at fraction 0.5: rank 2.5 gives 25.
    const blitz::Array<std::uint8_t, 2> input = planeOf<std::uint8_t>(0, 0, {{10, 20}, {30, 40}});
    const blitz::Array<int, 2> square = elementOf(0, 0, {"##", "##"});
    blitz::Array<Pair, 2> out(1, 1);
    const IntBox box = percentileFilter2(input, square, {0.5f, 0.0f}, 0, 255, ProgressRange(), out);
    EXPECT_TRUE(boxEquals(box, IntBox(0, 0, 0, 0)));
    EXPECT_EQ(out(0, 0)[0], 25);
    EXPECT_EQ(out(0, 0)[1], 10);

    const blitz::Array<int, 2> none = elementOf(0, 0, {"..", ".."});
    out = Pair(7, 7);
    percentileFilter2(input, none, {0.5f, 0.5f}, 0, 255, ProgressRange(), out);
    EXPECT_EQ(out(0, 0)[0], 0);
    EXPECT_EQ(out(0, 0)[1], 0);

    const blitz::Array<std::uint8_t, 2> wide = planeOf<std::uint8_t>(0, 0, {{1, 2, 3}, {4, 5, 6}});
    blitz::Array<Pair, 2> shortOut(1, 1);
    shortOut = Pair(9, 9);
    // A 2 x 2 element over a 2 x 3 input gives a box of 1 x 2, but the output has only column 0.
    // The call must throw before it writes, so the 9 stays.
    EXPECT_THROW(percentileFilter2(wide, square, {0.5f, 0.5f}, 0, 255, ProgressRange(), shortOut), InvalidArrayError);
    EXPECT_EQ(shortOut(0, 0)[0], 9);
}

} // namespace
} // namespace sorvane
