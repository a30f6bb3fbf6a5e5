/*
 * Traces outlines from small label images written as strings and checks the polylines, then their
 * copy into the exported point arrays. collect() builds an image, runs collectRegionOutlines with
 * a given shaping and returns the records, so a case reads as picture in, vertices out. Points are
 * (row, column) on pixel corners: the edge between pixel columns 1 and 2 lies at column 2. The
 * export cases take records on to SvOutline arrays, where each pair is swapped to x, y, and hand
 * the array to releaseOutlineArray at the end.
 */
#include "outline/CornerRounding.h"
#include "outline/OutlineExport.h"
#include "outline/PointModes.h"
#include "outline/RegionOutlines.h"
#include "sorvane/outline/LabelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace sorvane {
namespace {

using testing::fpts;
using testing::labelImage;
using testing::text;

// Vertices as traced, no shaping: the default mode keeps them (with p0 repeated when open).
constexpr OutlineShaping kPlain{6, 0.0f, 0.0f};

// Builds a new image for each call, since tracing writes to the margin of the frame it is given.
std::vector<OutlineRecord> collect(std::vector<std::string> rows, OutlineShaping shaping = kPlain, float imageTol = 2.0f)
{
    auto img = labelImage(rows);
    std::vector<OutlineRecord> out;
    collectRegionOutlines(imageTol, img.box, img.frame, shaping, out);
    return out;
}

// Needs at least one point, as front() of an empty vector is undefined. The repeated first vertex
// of an open polyline stands at its start, so it does not look closed.
bool isClosed(const OutlineRecord& o) { return pointEqualsF(o.points.front(), o.points.back()); }

TEST(CollectRegionOutlines, NoObjectsUnlessImageTolIsAboveOne)
{
    const std::vector<std::string> rows = {"aab", "aab"};
    EXPECT_EQ(collect(rows, kPlain, 2.0f).size(), 1u);
    EXPECT_TRUE(collect(rows, kPlain, 1.0f).empty());
    // NaN fails every ordered comparison, so the condition has to be a passed test for above 1;
    // leaving early on imageTol <= 1 would let NaN through.
    EXPECT_TRUE(collect(rows, kPlain, std::numeric_limits<float>::quiet_NaN()).empty());
}

TEST(CollectRegionOutlines, BordersAndWorkAreaEdgesGiveNoOutline)
{
    EXPECT_TRUE(collect({"aaaa", "aaaa", "aaaa"}).empty());
    // A pixel labelled -1 is no object, so neither side of the gap between a and b counts as a
    // boundary.
    EXPECT_TRUE(collect({"a..b"}).empty());
    EXPECT_TRUE(collect({"a"}).empty());
}

TEST(CollectRegionOutlines, EnclosedObjectGivesOneClosedPolyline)
{
    const auto out = collect({"aaaa", "abba", "aaaa"});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(isClosed(out[0]));
    // The b pair spans corners (1,1) to (2,3), a perimeter of six pixel edges: six vertices, those
    // on straight runs included, plus the first again to close.
    EXPECT_EQ(text(out[0].points), text(fpts({{1, 1}, {1, 2}, {1, 3}, {2, 3}, {2, 2}, {2, 1}, {1, 1}})));
}

TEST(CollectRegionOutlines, ObjectsSideBySideGiveOneOpenPolylineEndingAtTheBorder)
{
    const auto out = collect({"aab", "aab", "aab"});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(isClosed(out[0]));
    // The default mode repeats the first vertex of an open polyline.
    EXPECT_EQ(text(out[0].points), text(fpts({{0, 2}, {0, 2}, {1, 2}, {2, 2}, {3, 2}})));
}

TEST(CollectRegionOutlines, TJunctionGivesThreePolylines)
{
    // The three regions meet at corner (2,2), and each polyline has an end there: a|b comes down
    // column 2, a|c and b|c lie along row 2.
    const auto out = collect({"aab", "aab", "ccc"});
    ASSERT_EQ(out.size(), 3u);
    for (const OutlineRecord& o : out)
        EXPECT_FALSE(isClosed(o));
}

TEST(CollectRegionOutlines, SingleCrackInModeZeroGivesThreePoints)
{
    const auto out = collect({"ab"}, OutlineShaping{0, 0.0f, 0.0f});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(text(out[0].points), text(fpts({{0, 1}, {0.5f, 1}, {1, 1}})));
}

TEST(CollectRegionOutlines, FrameOutsideTheBoxBecomesNoObject)
{
    // Labels left in the margin would otherwise make boundaries of their own.
    auto img = labelImage({"ab", "ab"}, 7);
    std::vector<OutlineRecord> out;
    collectRegionOutlines(2.0f, img.box, img.frame, kPlain, out);
    EXPECT_EQ(out.size(), 1u);
    // (-2, -2) is in the outer ring of the margin, (-1, 1) and (2, 2) are in the inner one; label
    // b at (0, 1) must survive.
    EXPECT_EQ(img.frame(-2, -2), -1);
    EXPECT_EQ(img.frame(-1, 1), -1);
    EXPECT_EQ(img.frame(2, 2), -1);
    EXPECT_EQ(img.frame(0, 1), 1);
}

TEST(CollectRegionOutlines, ShapingStepsRunInOrderAndRoundTwice)
{
    const std::vector<std::string> rows = {"aaaaaa", "aabbba", "abbbba", "aabbaa", "aaaaaa"};
    const auto plain = collect(rows, OutlineShaping{3, 0.0f, 0.0f});
    ASSERT_EQ(plain.size(), 1u);
    // Starts from the same mode unrounded and applies both passes here, so a path that rounds only
    // once does not match.
    std::vector<FloatPoint> expected = plain[0].points;
    roundCorners(expected, 0.4f);
    roundCorners(expected, 0.4f);
    const auto rounded = collect(rows, OutlineShaping{3, 0.0f, 0.4f});
    ASSERT_EQ(rounded.size(), 1u);
    EXPECT_EQ(text(rounded[0].points), text(expected));

    // Simplification comes first and removes the straight runs of the traced steps.
    const auto simplified = collect(rows, OutlineShaping{6, 0.1f, 0.0f});
    ASSERT_EQ(simplified.size(), 1u);
    EXPECT_LT(simplified[0].points.size(), collect(rows)[0].points.size());
    EXPECT_TRUE(isClosed(simplified[0]));
}

TEST(CollectRegionOutlines, RoundingTheDefaultModesRepeatedPointGivesNoNaN)
{
    // Open polylines of the default mode start with the same point twice; rounding that
    // zero-length side used to divide 0 by 0.
    const auto out = collect({"aab", "aab", "ccc"}, OutlineShaping{7, 0.0f, 0.4f});
    ASSERT_EQ(out.size(), 3u);
    for (const OutlineRecord& o : out)
        for (const FloatPoint& p : o.points) {
            EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1])) << text(o.points);
        }
}

TEST(CollectRegionOutlines, RefusesAFrameThatDoesNotCoverTheBox)
{
    auto img = labelImage({"ab", "ab"});
    std::vector<OutlineRecord> out(1);
    // The box itself fits, as the frame reaches column 3, but its margin of 2 would need column 5.
    EXPECT_THROW(collectRegionOutlines(2.0f, IntBox(0, 0, 1, 3), img.frame, kPlain, out), std::invalid_argument);
    blitz::Array<std::int32_t, 2> none;
    EXPECT_THROW(collectRegionOutlines(2.0f, img.box, none, kPlain, out), std::invalid_argument);
    EXPECT_EQ(img.frame(0, 0), 0);   // nothing written before the check
}

// ---- export -----------------------------------------------------------------------

TEST(OutlineExport, PointsAreExportedAsXThenY)
{
    std::vector<OutlineRecord> records(2);
    records[0].points = fpts({{1.5f, 2.25f}, {3, 4}});
    SvOutline* array = new SvOutline[2];
    copyOutlineRecords(array, records.data(), records.data() + records.size());
    ASSERT_EQ(array[0].n, 2);
    EXPECT_EQ(array[0].reserved, 0);
    EXPECT_EQ(array[0].points[0], 2.25f);   // x = column
    EXPECT_EQ(array[0].points[1], 1.5f);    // y = row
    EXPECT_EQ(array[0].points[2], 4.0f);
    EXPECT_EQ(array[0].points[3], 3.0f);
    // A record without points still gets n and reserved set to 0.
    EXPECT_EQ(array[1].n, 0);
    EXPECT_EQ(array[1].reserved, 0);
    releaseOutlineArray(array, 2);

    std::vector<BoundaryRecord> vertices(1);
    vertices[0].vertices = {IntPoint(10, 20), IntPoint(11, 20)};
    array = new SvOutline[1];
    copyOutlineRecords(array, vertices.data(), vertices.data() + 1);
    ASSERT_EQ(array[0].n, 2);
    EXPECT_EQ(array[0].points[0], 20.0f);
    EXPECT_EQ(array[0].points[1], 10.0f);
    // The y of the second vertex: entry 2 * k + 1 with k = 1, taken from row 11.
    EXPECT_EQ(array[0].points[3], 11.0f);
    releaseOutlineArray(array, 1);
    releaseOutlineArray(nullptr, 0);
}

TEST(OutlineExport, TopLeftCornerOfTheImageIsTheOrigin)
{
    const auto out = collect({"ab", "cd"}, OutlineShaping{6, 0.0f, 0.0f});
    SvOutline* array = new SvOutline[out.size()];
    copyOutlineRecords(array, out.data(), out.data() + out.size());
    // Starts far above the coordinates of a 2 x 2 image, so an empty result fails the checks below
    // instead of passing.
    float minX = 1e9f, minY = 1e9f;
    for (std::size_t i = 0; i < out.size(); ++i)
        for (int k = 0; k < array[i].n; ++k) {
            minX = std::min(minX, array[i].points[2 * k]);
            minY = std::min(minY, array[i].points[2 * k + 1]);
        }
    // a|b runs down column 1 from row 0, a|c along row 1 from column 0.
    EXPECT_EQ(minX, 0.0f);
    EXPECT_EQ(minY, 0.0f);
    releaseOutlineArray(array, static_cast<int>(out.size()));
}

} // namespace
} // namespace sorvane
