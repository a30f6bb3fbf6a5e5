/*
 * Pins down integer box and point arithmetic by comparing results with literal values worked out
 * by hand. A box is written as lower row, lower column, upper row, upper column, and both corners
 * belong to it. The small results go through boxEquals and the point comparisons, while text()
 * renders both sides when a row of the table fails. The last two tests run extendBoxEdges on real
 * byte planes, where the pixels themselves are compared. The tests share no state, so they can run
 * in any order.
 */
#include "geometry/Boxes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace sorvane {
namespace {

std::string text(const IntBox& b)
{
    std::ostringstream os;
    os << b;
    return os.str();
}

// One axis with upper below lower is enough to make a box empty, however long the other axis is:
// the second case fails on rows (4..3), the third on columns (5..4).
TEST(Boxes, EmptinessFollowsTheInclusiveRule)
{
    EXPECT_FALSE(isBoxEmpty(IntBox(3, 4, 3, 4)));        // one pixel
    EXPECT_TRUE(isBoxEmpty(IntBox(4, 0, 3, 9)));         // lower.row = upper.row + 1
    EXPECT_TRUE(isBoxEmpty(IntBox(0, 5, 9, 4)));
    EXPECT_TRUE(isBoxEmpty(IntBox()));
    EXPECT_TRUE(isBoxEmpty(emptyBoxForUnion()));
}

struct BoxCase {
    const char* name;
    IntBox result;
    IntBox expected;
};

TEST(Boxes, ArithmeticTable)
{
    // Growing adds size - 1 on both sides of an axis: for the 3x3 box that is 2, so rows 10..30
    // become 8..32. A one-pixel box adds 0, and its position at (7, 7) plays no part.
    const IntBox q(10, 20, 30, 40);
    const BoxCase cases[] = {
        {"boxFromCorners swaps per axis", boxFromCorners(IntPoint(5, 2), IntPoint(1, 7)), IntBox(1, 2, 5, 7)},
        {"intersectBoxes", intersectBoxes(IntBox(0, 0, 5, 5), IntBox(3, -2, 9, 4)), IntBox(3, 0, 5, 4)},
        {"intersectBoxes disjoint keeps max/min", intersectBoxes(IntBox(0, 0, 2, 2), IntBox(5, 5, 9, 9)), IntBox(5, 5, 2, 2)},
        {"boxAdd", boxAdd(IntBox(1, 2, 3, 4), IntBox(10, 20, 30, 40)), IntBox(11, 22, 33, 44)},
        {"reflectBox", reflectBox(IntBox(1, 2, 3, 5)), IntBox(-3, -5, -1, -2)},
        {"boxPlusNegated", boxPlusNegated(IntBox(0, 0, 2, 2), IntBox(10, 10, 12, 12)), IntBox(8, 8, 12, 12)},
        {"growBoxBySize one pixel", growBoxBySize(IntBox(7, 7, 7, 7), q), q},
        {"growBoxBySize 3x3", growBoxBySize(IntBox(-1, -1, 1, 1), q), IntBox(8, 18, 32, 42)},
        {"boxErodedBy", boxErodedBy(IntBox(0, 0, 9, 9), IntBox(-1, -1, 1, 1)), IntBox(1, 1, 8, 8)},
        {"boxDivide truncates toward zero", boxDivide(IntBox(-3, -3, 5, 5), 2), IntBox(-1, -1, 2, 2)},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(boxEquals(c.result, c.expected)) << text(c.result) << " vs " << text(c.expected);
    }
    // Eroding by a box larger than the target crosses the corners: the lower ones become 0 + 2 = 2
    // and the upper ones 2 - 2 = 0, which counts as empty.
    EXPECT_TRUE(isBoxEmpty(boxErodedBy(IntBox(0, 0, 2, 2), IntBox(-2, -2, 2, 2))));
}

TEST(Boxes, InPlaceOperations)
{
    IntBox b(0, 0, 2, 2);
    EXPECT_FALSE(intersectBoxInPlace(b, IntBox(5, 1, 9, 9)));
    EXPECT_TRUE(boxEquals(b, IntBox(5, 1, 2, 2)));   // computed values, not a reset form

    IntBox c(0, 0, 5, 5);
    EXPECT_TRUE(intersectBoxInPlace(c, IntBox(2, 3, 9, 9)));
    EXPECT_TRUE(boxEquals(c, IntBox(2, 3, 5, 5)));

    IntBox e1(1, 7, 0, 8);
    const IntBox e2(9, 9, -4, -4);
    unionBox(e1, e2);
    EXPECT_TRUE(boxEquals(e1, e2));   // an empty box takes the other's form, even empty

    // An empty operand has to be skipped, not merged. Plain min/max with (1, 0, 0, 0) would pull
    // the lower column of n from 1 down to 0.
    IntBox n(1, 1, 4, 4);
    unionBox(n, IntBox(1, 0, 0, 0));
    EXPECT_TRUE(boxEquals(n, IntBox(1, 1, 4, 4)));
    unionBox(n, IntBox(-2, 3, 2, 8));
    EXPECT_TRUE(boxEquals(n, IntBox(-2, 1, 4, 8)));

    // Starting from the empty form, the first point must become the whole box, with no trace of
    // the starting corners. The second then widens each axis only where needed.
    IntBox grown = emptyBoxForUnion();
    includePointInBox(grown, IntPoint(3, 4));
    EXPECT_TRUE(boxEquals(grown, IntBox(3, 4, 3, 4)));
    includePointInBox(grown, IntPoint(1, 9));
    EXPECT_TRUE(boxEquals(grown, IntBox(1, 4, 3, 9)));
}

TEST(Points, ArithmeticAndFloatHelpers)
{
    // Division truncates toward zero, so -3 / 2 gives -1, where flooring would give -2. The
    // conversion from float below follows the same rule.
    EXPECT_TRUE(pointEquals(pointDivide(IntPoint(-3, 7), 2), IntPoint(-1, 3)));
    EXPECT_TRUE(pointEquals(pointPlusScalar(IntPoint(1, 2), 3), IntPoint(4, 5)));
    EXPECT_TRUE(pointEquals(pointMinusScalar(IntPoint(1, 2), 3), IntPoint(-2, -1)));
    EXPECT_TRUE(pointEquals(truncateToIntPoint(FloatPoint(-1.7f, 2.9f)), IntPoint(-1, 2)));
    EXPECT_FLOAT_EQ(squaredDistanceF(FloatPoint(1, 2), FloatPoint(4, 6)), 25.0f);
    const FloatPoint centre = pointPlusFloat(IntPoint(2, 3), 0.5f);
    EXPECT_TRUE(pointEqualsF(centre, FloatPoint(2.5f, 3.5f)));

    const FloatPoint withNaN(std::nanf(""), 1.0f);
    EXPECT_FALSE(pointEqualsF(withNaN, withNaN));   // same bits, still unequal
}

TEST(Boxes, TextForm)
{
    EXPECT_EQ(text(IntBox(1, 2, 3, 4)), "[[1,2], [3,4]]");
}

// A 5x6 plane whose box (1..2, 2..3) holds distinct values and the rest zeros.
TEST(Boxes, ExtendBoxEdgesFillsRowsThenColumns)
{
    // Pixels outside the box copy the nearest box pixel: row 0 repeats row 1, rows 3 and 4 repeat
    // row 2, and the corners take the box's corner values.
    blitz::Array<std::uint8_t, 2> plane(5, 6);
    plane = 0;
    plane(1, 2) = 1; plane(1, 3) = 2;
    plane(2, 2) = 3; plane(2, 3) = 4;
    extendBoxEdges(plane, IntBox(1, 2, 2, 3));
    const char* expected[] = {
        "111222",
        "111222",
        "333444",
        "333444",
        "333444",
    };
    for (int r = 0; r < 5; ++r) {
        std::string row;
        for (int c = 0; c < 6; ++c)
            row += static_cast<char>('0' + plane(r, c));
        EXPECT_EQ(row, expected[r]) << "row " << r;
    }

    blitz::Array<std::uint8_t, 2> whole(3, 3);
    for (int i = 0; i < 9; ++i)
        whole.data()[i] = static_cast<std::uint8_t>(i);
    // copy() is needed because a plain blitz copy shares storage, and the comparison would then
    // hold whatever extendBoxEdges wrote.
    blitz::Array<std::uint8_t, 2> before = whole.copy();
    extendBoxEdges(whole, arrayDomain(whole));
    EXPECT_TRUE(blitz::all(whole == before));
}

TEST(Boxes, ExtendBoxEdgesOnAViewKeepsItsIndexSpace)
{
    // The view shares storage with base, so the 9s around it act as a guard ring that shows writes
    // past the view's edges.
    blitz::Array<std::uint8_t, 2> base(6, 6);
    base = 9;
    blitz::Array<std::uint8_t, 2> view = base(blitz::RectDomain<2>(IntPoint(1, 1), IntPoint(4, 4)));
    view.reindexSelf(IntPoint(10, 20));   // domain (10..13, 20..23)
    view = 0;
    view(11, 21) = 5;
    extendBoxEdges(view, IntBox(11, 21, 11, 21));
    EXPECT_TRUE(blitz::all(5 == view));
    EXPECT_EQ(base(0, 0), 9);   // outside the view untouched
    EXPECT_EQ(base(5, 5), 9);
}

} // namespace
} // namespace sorvane
