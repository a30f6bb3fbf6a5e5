/*
 * Checks that the result plane reaches one pixel beyond its domain on each side, with ones in that
 * frame and zeros inside, and that both arrays are indexed in the domain's own coordinates.
 */
#include "status/StatusResultBuffer.h"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

TEST(StatusResultBuffer, FrameOfOneAroundAZeroInteriorInDomainCoordinates)
{
    // A sub-session's domain: rows 20..22, columns 10..13.
    const IntBox domain(20, 10, 22, 13);
    StatusResultBuffer buffer(domain);
    auto& framed = buffer.framed();
    EXPECT_TRUE(boxEquals(arrayDomain(framed), IntBox(19, 9, 23, 14)));
    EXPECT_TRUE(boxEquals(arrayDomain(buffer.interior()), domain));
    for (int r = 19; r <= 23; ++r)
        for (int c = 9; c <= 14; ++c) {
            const bool inside = r >= 20 && r <= 22 && c >= 10 && c <= 13;
            EXPECT_EQ(framed(r, c), inside ? 0 : 1) << r << "," << c;
        }
    // The interior shares the framed plane's memory.
    buffer.interior()(21, 12) = 9;
    EXPECT_EQ(framed(21, 12), 9);
    EXPECT_EQ(&buffer.interior()(20, 10), &framed(20, 10));
}

TEST(StatusResultBuffer, OnePixelAndEmptyDomains)
{
    StatusResultBuffer one(IntBox(0, 0, 0, 0));
    EXPECT_EQ(one.framed().extent(0), 3);
    EXPECT_EQ(one.framed().extent(1), 3);
    // 3 × 3 pixels, ones around a single 0, sum to 8.
    EXPECT_EQ(blitz::sum(one.framed()), 8);
    // Without the extra parentheses this line would declare a function instead of a buffer.
    StatusResultBuffer none((IntBox()));
    EXPECT_EQ(none.interior().numElements(), 0);
}

} // namespace
} // namespace sorvane
