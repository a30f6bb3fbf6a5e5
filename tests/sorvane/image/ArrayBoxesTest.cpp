/*
 * Checks the helpers that give byte sizes for pixel types, fill an array outside a box and shape
 * an array to a box. The fill is compared element by element with a direct inclusive test, over
 * ordinary, edge-touching and moved domains. A strided view and a storage pointer then show that
 * the helpers respect memory layout as well as indices.
 */
#include "image/ArrayBoxes.h"
#include "image/PixelType.h"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

// Types 0 to 3 have a size; a number on either side of that range gives 0 instead of an error.
TEST(PixelTypeBytes, TableAndOutsideTypes)
{
    EXPECT_EQ(pixelTypeBytes(0), 1);
    EXPECT_EQ(pixelTypeBytes(1), 4);
    EXPECT_EQ(pixelTypeBytes(2), 8);
    EXPECT_EQ(pixelTypeBytes(3), 8);
    EXPECT_EQ(pixelTypeBytes(4), 0);
    EXPECT_EQ(pixelTypeBytes(-1), 0);
}

TEST(FillOutsideBox, EveryElementOutsideTheBoxAndNoneInside)
{
    struct Case {
        IntBox domain, box;
    };
    const Case cases[] = {
        {IntBox(0, 0, 4, 5), IntBox(1, 1, 3, 4)},
        {IntBox(0, 0, 4, 5), IntBox(0, 0, 4, 5)},     // box = domain: nothing changes
        {IntBox(0, 0, 4, 5), IntBox(0, 2, 4, 2)},     // one column, touching top and bottom
        {IntBox(0, 0, 4, 5), IntBox(4, 5, 4, 5)},     // the corner pixel
        {IntBox(-2, 7, 3, 9), IntBox(-1, 8, 2, 8)},   // a moved index space
        {IntBox(0, 0, 0, 0), IntBox(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.domain << " box " << c.box);
        blitz::Array<int, 2> plane;
        // The array takes on the domain's own indices, so the loops below can address it with box
        // coordinates, even from row -2.
        resizeArrayToBox(c.domain, plane);
        plane = 5;
        fillOutsideBox(plane, c.box, -1);
        for (int r = c.domain.lower[0]; r <= c.domain.upper[0]; ++r)
            for (int col = c.domain.lower[1]; col <= c.domain.upper[1]; ++col) {
                const bool inside = r >= c.box.lower[0] && r <= c.box.upper[0] && col >= c.box.lower[1] && col <= c.box.upper[1];
                EXPECT_EQ(plane(r, col), inside ? 5 : -1) << r << "," << col;
            }
    }
}

TEST(FillOutsideBox, WorksThroughAStridedView)
{
    blitz::Array<int, 2> whole(6, 8);
    whole = 0;
    blitz::Array<int, 2> view = whole(blitz::Range(1, 4), blitz::Range(1, 7, 2));   // columns 1, 3, 5, 7
    fillOutsideBox(view, IntBox(1, 1, 2, 2), 9);
    // Counting over the whole array, not just the view, also catches writes into the skipped
    // columns: 16 view elements less the 2x2 box leave 12.
    EXPECT_EQ(blitz::sum(9 == whole), 16 - 4);
    EXPECT_EQ(whole(2, 3), 0);   // view (1, 1) is inside
    EXPECT_EQ(whole(1, 1), 9);
    EXPECT_EQ(whole(1, 2), 0);   // between the view's columns
}

TEST(ResizeArrayToBox, KeepsStorageOfTheSameShapeAndMovesTheIndexSpace)
{
    blitz::Array<int, 2> a(3, 4);
    a = 7;
    const int* storage = a.data();
    // The box is 3x4 like the array, so only the index base moves: the element at (0, 0) is now
    // reached as (10, 20), with its value kept.
    resizeArrayToBox(IntBox(10, 20, 12, 23), a);
    EXPECT_EQ(a.data(), storage);
    EXPECT_EQ(a(10, 20), 7);
    EXPECT_TRUE(boxEquals(arrayDomain(a), IntBox(10, 20, 12, 23)));

    // Extents are upper - lower + 1, here 3 + 1 + 1 = 5 rows and 0 + 1 + 1 = 2 columns.
    resizeArrayToBox(IntBox(-1, -1, 3, 0), a);
    EXPECT_EQ(a.extent(0), 5);
    EXPECT_EQ(a.extent(1), 2);
    EXPECT_TRUE(boxEquals(arrayDomain(a), IntBox(-1, -1, 3, 0)));

    resizeArrayToBox(emptyBoxForUnion(), a);
    EXPECT_EQ(a.numElements(), 0);
}

} // namespace
} // namespace sorvane
