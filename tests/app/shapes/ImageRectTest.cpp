/*
 * Checks the arithmetic of ImageRectF and ImagePointF: growing to whole pixels, scaling, overlap,
 * and conversion to integers. Each test builds its own values and shares no state, so their order
 * does not matter. Negative sizes, huge values and NaN are included because they must give defined
 * results.
 */
#include "model/ImageRectF.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ImageRectF, AlignToPixelsTakesTheWholePixelsAround)
{
    // The edges 0.5 and 1.5 move out to 0 and 2, so a width of 1 becomes 2.
    ImageRectF r(0.5, 0.5, 1.0, 1.0);
    EXPECT_EQ(r.alignToPixels(), ImageRectF(0, 0, 2, 2));
    // Horizontally -1.5 to 1.5 becomes -2 to 2; truncating towards zero would lose the leftmost
    // pixel.
    ImageRectF negative(-1.5, 2.25, 3.0, 0.5);
    EXPECT_EQ(negative.alignToPixels(), ImageRectF(-2, 2, 4, 1));
}

TEST(ImageRectF, DividedScalesEveryEdge)
{
    EXPECT_EQ(ImageRectF(3, 5, 10, 10).divided(2), ImageRectF(1.5, 2.5, 5, 5));
    EXPECT_EQ(ImageRectF(2, 2, 4, 4).grown(1.5), ImageRectF(0.5, 0.5, 7, 7));
}

TEST(ImageRectF, IntersectsCountsTouchingAndZeroSizesButNeverNegativeOnes)
{
    struct Case {
        ImageRectF a, b;
        bool expected;
    } const cases[] = {
        {{0, 0, 0, 0}, {0, 0, 5, 5}, true},
        {{5, 5, 0, 0}, {0, 0, 5, 5}, true},    // a point on the far corner
        {{5, 0, 3, 3}, {0, 0, 5, 5}, true},    // touching edges
        {{5.1, 0, 3, 3}, {0, 0, 5, 5}, false},
        {{1, 1, -1, 2}, {0, 0, 5, 5}, false},
        {{0, 0, 5, 5}, {1, 1, 2, -0.5}, false},
        {{0, 0, -1, -1}, {-3, -3, 10, 10}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.y << "," << c.a.width << "," << c.a.height);
        // Asked both ways round, since the answer must not depend on which rectangle is the
        // receiver.
        EXPECT_EQ(c.a.intersects(c.b), c.expected);
        EXPECT_EQ(c.b.intersects(c.a), c.expected);
    }
}

// Doubles beyond the int range (a damaged project's coordinates) saturate instead of
// converting out of range; sums of a coordinate and an extent still fit an int.
TEST(ImageRectF, RoundedSaturatesFarCoordinates)
{
    // Position and size are rounded separately, halves away from zero: -2.5 gives -3, and 3.4
    // gives 3.
    EXPECT_EQ(ImageRectF(1.5, -2.5, 3.4, 0.5).rounded(), QRect(2, -3, 3, 1));
    constexpr int limit = 1 << 29;
    EXPECT_EQ(ImageRectF(1e300, -1e300, 1e300, 1e300).rounded(), QRect(limit, -limit, limit, limit));
    // NaN compares false with any limit, so it needs its own result, 0.
    EXPECT_EQ(ImageRectF(-3e9, 0, std::nan(""), 4).rounded(), QRect(-limit, 0, 0, 4));
}

TEST(ImageRectF, HandleRectAndFlooredPoint)
{
    EXPECT_EQ(ImageRectF::handleRect({10, 20}, 2.5), ImageRectF(7.5, 17.5, 5, 5));
    // Flooring goes towards minus infinity; a plain cast would turn -0.5 into 0.
    EXPECT_EQ(ImagePointF(-0.5, 2.75).floored(), QPointF(-1, 2));
}
