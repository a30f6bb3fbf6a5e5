#include "mask/ForcedEdgeBands.h"

#include "StatusFixture.h"
#include "image/ArrayBoxes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sorvane {
namespace {

using testing_fixtures::statusFromRows;

// ---- side probing -----------------------------------------------------------------

TEST(ForcedEdgeSide, ProbesOutwardUntilOneSideDecides)
{
    struct Case {
        const char* what;
        std::initializer_list<const char*> rows;
        float column;   // a vertical edge from row 0 to row 3 at this column, scale 1
        int side;
    };
    const Case cases[] = {
        {"Keep left: the negative side", {"KKKKDDDD", "KKKKDDDD", "KKKKDDDD"}, 4.5f, -1},
        {"swapped classes flip the side", {"DDDDKKKK", "DDDDKKKK", "DDDDKKKK"}, 4.5f, 1},
        {"same class at first: probes go on", {"KKKKKKKKDD", "KKKKKKKKDD", "KKKKKKKKDD"}, 4.5f, -1},
        {"Delete found farther left", {"DDKKKKKKKK", "DDKKKKKKKK", "DDKKKKKKKK"}, 4.5f, 1},
        {"-0.5 truncates to column 0; then only the right probe is inside", {"KKKKKK", "KKKKKK", "KKKKKK"}, 1.0f, 1},
        {"only the left probe is inside, on Delete", {"DDDDDD", "DDDDDD", "DDDDDD"}, 5.0f, 1},
        {"both probes leave at the same step", {"KKKK", "KKKK", "KKKK"}, 1.5f, 0},
        {"no class anywhere", {"......", "BBBBBB", "......"}, 2.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto status = statusFromRows(c.rows);
        EXPECT_EQ(forcedEdgeSide(status, FloatPoint(1, 1), {FloatPoint(0, c.column), FloatPoint(3, c.column)}),
                  c.side);
    }
}

TEST(ForcedEdgeSide, ProbesAtWorkResolution)
{
    const auto status = statusFromRows({"KKKKDDDD", "KKKKDDDD", "KKKKDDDD"});
    // Output points at scale 2: the probe midpoint is (1.5, 4.25) in work cells.
    EXPECT_EQ(forcedEdgeSide(status, FloatPoint(2, 2), {FloatPoint(0, 8.5f), FloatPoint(6, 8.5f)}), -1);
    EXPECT_EQ(forcedEdgeSide(status, FloatPoint(1, 1), {FloatPoint(1, 1)}), 0);
    EXPECT_EQ(forcedEdgeSide(status, FloatPoint(1, 1), {FloatPoint(1, 1), FloatPoint(1, 1)}), 0);
}

// ---- band profile, three pixel types --------------------------------------------

template <class Px> struct Profile;
// Alphas of the band at s = 1, 0.75, 0.5, 0.25 across the transition, worked by hand:
// S = s^2 (3 - 2s) is 1, 0.84375, 0.5, 0.15625.
template <> struct Profile<Rgba8> {
    static constexpr int full = 255, threeQuarter = 215, middle = 127, quarter = 39;
};
template <> struct Profile<Rgba16> {
    static constexpr int full = 65535, threeQuarter = 55296, middle = 32768, quarter = 10240;
};
template <> struct Profile<Rgba32768> {
    static constexpr int full = 32768, threeQuarter = 27648, middle = 16384, quarter = 5120;
};

template <class Px>
struct ForcedEdgeBandsTest : ::testing::Test {
    using Pixel = typename Px::Pixel;
    using C = typename Px::Channel;
    static constexpr C kMax = Px::opaque;

    Pixel sourceColour{C(10), C(20), C(30), kMax};
    Pixel before{C(200), C(100), C(50), C(250)};   // what earlier stages left in the output

    blitz::Array<Pixel, 2> source, output;

    void makeImages(int height, int width)
    {
        source.resize(height, width);
        output.resize(height, width);
        source = sourceColour;
        output = before;
    }

    int run(const blitz::Array<std::uint8_t, 2>& status, FloatPoint scale, std::vector<ForcedEdgeRecord> edges)
    {
        return forcedEdgeBands<Px>(1.0f, output, source, status, scale, edges, ProgressRange());
    }

    // The alpha of a pixel at signed distance delta (Keep positive) from the band alone.
    static int bandAlpha(double delta, double w)
    {
        const double q = std::floor(std::clamp(delta / w, -4.0, 4.0) * 8192.0 + 0.5);
        const double s = std::clamp((1.0 + q / 8192.0) / 2.0, 0.0, 1.0);
        const double S = s * s * (3.0 - 2.0 * s);
        if (kMax == 255)
            return int(255.999 * S);
        return std::min<int>(kMax, int((kMax + 1.0) * S));
    }

    void expectBand(int i, int j, int alpha)
    {
        SCOPED_TRACE(::testing::Message() << "pixel " << i << "," << j);
        const Pixel& p = output(i, j);
        EXPECT_EQ(p[0], sourceColour[0]);
        EXPECT_EQ(p[1], sourceColour[1]);
        EXPECT_EQ(p[2], sourceColour[2]);
        EXPECT_EQ(int(p[3]), alpha);
    }
    void expectUntouched(int i, int j)
    {
        SCOPED_TRACE(::testing::Message() << "pixel " << i << "," << j);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(output(i, j)[c], before[c]);
    }
};

using PixelTypes = ::testing::Types<Rgba8, Rgba16, Rgba32768>;
TYPED_TEST_SUITE(ForcedEdgeBandsTest, PixelTypes);

// Work cells 10 x 11 at scale 2; Keep left of work column 5, Delete right. The edge runs
// down output column 10.5 with width 2 (band radius min(8, max(2, 4)) = 4), so pixel j lies
// 10 - j from it, positive on the Keep side.
blitz::Array<std::uint8_t, 2> halves(bool keepLeft)
{
    blitz::Array<std::uint8_t, 2> s(10, 11);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 11; ++c)
            s(r, c) = (c < 5) == keepLeft ? SvPixelStatus::Keep : SvPixelStatus::Delete;
    return s;
}
ForcedEdgeRecord verticalEdge(float rowEnd, float width = 2.0f)
{
    return ForcedEdgeRecord{width, {FloatPoint(0, 10.5f), FloatPoint(rowEnd, 10.5f)}};
}

TYPED_TEST(ForcedEdgeBandsTest, StraightEdgeGivesTheSmoothstepProfile)
{
    using P = Profile<TypeParam>;
    for (bool keepLeft : {true, false}) {
        SCOPED_TRACE(keepLeft ? "Keep left" : "Keep right");
        this->makeImages(20, 22);
        EXPECT_EQ(this->run(halves(keepLeft), FloatPoint(2, 2), {verticalEdge(20)}), 0);
        // Column -> alpha with Keep on the left; mirrored around column 10 otherwise.
        const int profile[] = {P::full, P::full, P::threeQuarter, P::middle, P::quarter, 0, 0};
        for (int i = 0; i < 20; ++i)
            for (int j = 0; j < 22; ++j) {
                const int k = keepLeft ? j - 7 : 13 - j;
                if (j < 7 || j > 13)
                    this->expectUntouched(i, j);   // four widths' radius reaches 3.5 pixels
                else
                    this->expectBand(i, j, profile[k]);
            }
    }
}

// The pipeline passes views over the output box, indexed in output coordinates: the band
// is the same there, and nothing outside the box is written.
TYPED_TEST(ForcedEdgeBandsTest, WorksOnViewsOverTheOutputBox)
{
    using P = Profile<TypeParam>;
    this->makeImages(20, 22);
    const IntBox box(2, 9, 15, 16);
    auto output = viewOverBox(this->output, box);
    const auto source = viewOverBox(this->source, box);
    std::vector<ForcedEdgeRecord> edges = {verticalEdge(20)};
    EXPECT_EQ(forcedEdgeBands<TypeParam>(1.0f, output, source, halves(true), FloatPoint(2, 2), edges, ProgressRange()),
              0);
    const int profile[] = {P::full, P::full, P::threeQuarter, P::middle, P::quarter, 0, 0};
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 22; ++j) {
            if (i < 2 || i > 15 || j < 9 || j > 13)
                this->expectUntouched(i, j);
            else
                this->expectBand(i, j, profile[j - 7]);
        }
}

TYPED_TEST(ForcedEdgeBandsTest, PixelsThatAreNotOpaqueKeepTheirOutput)
{
    this->makeImages(20, 22);
    this->source(5, 10)[3] = TestFixture::kMax - 1;
    this->source(12, 10)[3] = TestFixture::kMax - 1;   // under the cap below
    EXPECT_EQ(this->run(halves(true), FloatPoint(2, 2), {verticalEdge(10)}), 0);
    this->expectUntouched(5, 10);
    this->expectUntouched(12, 10);
    this->expectBand(5, 9, Profile<TypeParam>::threeQuarter);
}

// The open end at row 10 fades over one width (rows 10 and 11, t = 0.25 and 0.75) into
// what the output held: output = trunc((1 - t) x (source with the cap alpha) + t x before).
TYPED_TEST(ForcedEdgeBandsTest, OpenEndsFadeIntoTheOutput)
{
    using P = Profile<TypeParam>;
    this->makeImages(20, 22);
    EXPECT_EQ(this->run(halves(true), FloatPoint(2, 2), {verticalEdge(10)}), 0);
    this->expectBand(9, 10, P::middle);
    const auto mix = [](double t, double pixel, double old) { return int((1 - t) * pixel + t * old); };
    for (int i : {10, 11}) {
        const double t = i == 10 ? 0.25 : 0.75;
        SCOPED_TRACE(::testing::Message() << "row " << i);
        const auto& on = this->output(i, 10);   // on the line: the middle alpha
        EXPECT_EQ(int(on[0]), mix(t, 10, 200));
        EXPECT_EQ(int(on[1]), mix(t, 20, 100));
        EXPECT_EQ(int(on[2]), mix(t, 30, 50));
        EXPECT_EQ(int(on[3]), mix(t, P::middle, 250));
        EXPECT_EQ(int(this->output(i, 8)[3]), mix(t, P::full, 250));   // one width into Keep
        EXPECT_EQ(int(this->output(i, 12)[3]), mix(t, 0, 250));
    }
    this->expectUntouched(12, 10);
    this->expectUntouched(11, 6);   // beyond the band radius across
    if (TestFixture::kMax == 255) {
        EXPECT_EQ(int(this->output(10, 10)[0]), 57);   // 0.75 x 10 + 0.25 x 200
        EXPECT_EQ(int(this->output(10, 10)[3]), 157);  // 0.75 x 127 + 0.25 x 250
    }
}

// Keep inside a square, Delete outside; the closed polyline gets its closing joint and no
// caps, so every pixel within the radius holds the band of its signed distance to the
// square: distance to the nearer side, or to the corner outside a corner.
TYPED_TEST(ForcedEdgeBandsTest, ClosedSquareHasJointsAndNoCaps)
{
    blitz::Array<std::uint8_t, 2> s(20, 20);
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 20; ++c)
            s(r, c) = (r >= 4 && r < 16 && c >= 4 && c < 16) ? SvPixelStatus::Keep : SvPixelStatus::Delete;
    const float w = 2.0f;   // radius min(8, max(2, 2)) = 2
    const std::vector<FloatPoint> square = {FloatPoint(4, 4), FloatPoint(4, 16), FloatPoint(16, 16),
                                            FloatPoint(16, 4), FloatPoint(4, 4)};
    this->makeImages(20, 20);
    EXPECT_EQ(this->run(s, FloatPoint(1, 1), {ForcedEdgeRecord{w, square}}), 0);
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) {
            const double y = i + 0.5, x = j + 0.5;
            const double dy = std::max({4.0 - y, y - 16.0, 0.0});
            const double dx = std::max({4.0 - x, x - 16.0, 0.0});
            const bool inside = dy == 0 && dx == 0;
            const double d = inside ? std::min({y - 4, 16 - y, x - 4, 16 - x}) : std::hypot(dy, dx);
            if (std::abs(d - w) < 1e-3)
                continue;   // on the radius: float rounding decides
            if (d > w) {
                this->expectUntouched(i, j);
                continue;
            }
            const int expected = TestFixture::bandAlpha(inside ? d : -d, w);
            SCOPED_TRACE(::testing::Message() << "pixel " << i << "," << j);
            EXPECT_NEAR(int(this->output(i, j)[3]), expected, 1);
            EXPECT_EQ(this->output(i, j)[0], this->sourceColour[0]);
        }
    // Outside the corner (4, 4) only the joint reaches: 0.707 pixels, 0.35 widths, into Delete.
    EXPECT_GT(int(this->output(3, 3)[3]), Profile<TypeParam>::quarter);
    EXPECT_LT(int(this->output(3, 3)[3]), Profile<TypeParam>::middle);
}

// Two edges cross at (10.5, 10.5) over a quadrant map; each pixel keeps the band of the
// nearer edge (the earlier edge on a tie).
TYPED_TEST(ForcedEdgeBandsTest, WhereEdgesCrossTheNearerWins)
{
    blitz::Array<std::uint8_t, 2> s(20, 20);
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 20; ++c)
            s(r, c) = ((r < 10) != (c < 10)) ? SvPixelStatus::Keep : SvPixelStatus::Delete;
    const float w = 3.0f;   // radius 3
    const ForcedEdgeRecord vertical{w, {FloatPoint(0, 10.5f), FloatPoint(20, 10.5f)}};
    const ForcedEdgeRecord horizontal{w, {FloatPoint(10.5f, 0), FloatPoint(10.5f, 20)}};
    this->makeImages(20, 20);
    EXPECT_EQ(this->run(s, FloatPoint(1, 1), {vertical, horizontal}), 0);
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) {
            // Keep lies left of the vertical edge (rows below 10) and above the horizontal one.
            const double dv = 10.0 - j, dh = 10.0 - i;
            const bool nearV = std::abs(dv) < w, nearH = std::abs(dh) < w;
            if (!nearV && !nearH) {
                this->expectUntouched(i, j);
                continue;
            }
            const double d = !nearH || (nearV && std::abs(dv) <= std::abs(dh)) ? dv : dh;
            SCOPED_TRACE(::testing::Message() << "pixel " << i << "," << j);
            EXPECT_EQ(int(this->output(i, j)[3]), TestFixture::bandAlpha(d, w));
        }
    // Pixel (8, 11): one pixel into Delete of the vertical edge, two into Keep of the other.
    EXPECT_EQ(int(this->output(8, 11)[3]), TestFixture::bandAlpha(-1, w));
}

TYPED_TEST(ForcedEdgeBandsTest, NoOrientedEdgeReturnsOneAndWritesNothing)
{
    this->makeImages(6, 6);
    blitz::Array<std::uint8_t, 2> unassigned(6, 6);
    unassigned = SvPixelStatus::Unassigned;
    EXPECT_EQ(this->run(unassigned, FloatPoint(1, 1), {}), 1);
    EXPECT_EQ(this->run(unassigned, FloatPoint(1, 1), {ForcedEdgeRecord{1.0f, {FloatPoint(0, 3), FloatPoint(6, 3)}}}),
              1);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            this->expectUntouched(i, j);
}

// Bad records never crash: too few points, non-finite vertices, a zero or absurd width.
TYPED_TEST(ForcedEdgeBandsTest, DegenerateEdgesAreSkippedSafely)
{
    this->makeImages(20, 22);
    const float inf = INFINITY;
    std::vector<ForcedEdgeRecord> edges = {
        ForcedEdgeRecord{2.0f, {FloatPoint(0, 10.5f)}},
        ForcedEdgeRecord{2.0f, {FloatPoint(0, NAN), FloatPoint(20, 10.5f)}},
        ForcedEdgeRecord{2.0f, {FloatPoint(0, inf), FloatPoint(20, 10.5f)}},
        ForcedEdgeRecord{0.0f, {FloatPoint(0, 10.5f), FloatPoint(20, 10.5f)}},
        ForcedEdgeRecord{-1.0f, {FloatPoint(0, 10.5f), FloatPoint(10, 10.5f)}},
    };
    EXPECT_EQ(this->run(halves(true), FloatPoint(2, 2), edges), 0);   // the last two orient
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 22; ++j)
            this->expectUntouched(i, j);
    this->makeImages(20, 22);
    EXPECT_EQ(this->run(halves(true), FloatPoint(2, 2),
                        {ForcedEdgeRecord{1e30f, {FloatPoint(-1e30f, 10.5f), FloatPoint(1e30f, 10.5f)}}}),
              0);
}

// The band plane stores magnitudes below four widths only; the empty marker stays.
TEST(ForcedEdgeBand, FourWidthsAreNeverStoredOverTheEmptyMarker)
{
    blitz::Array<std::int16_t, 2> band(3, 3);
    band = std::int16_t(kBandEmpty);
    std::vector<IntPoint> touched;
    // Joint at (1.5, 1.5) with w tiny: every pixel lies beyond four widths (q = 32768).
    bandJoint(1e-3f, 5.0f, 1, FloatPoint(0, 1.5f), FloatPoint(1.5f, 1.5f), FloatPoint(1.5f, 3), touched, band);
    int stored = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            stored += band(i, j) != kBandEmpty;
    EXPECT_EQ(stored, 1);   // only the pixel whose centre is the vertex: distance 0
    EXPECT_EQ(band(1, 1), 0);
    EXPECT_EQ(touched.size(), 1u);
}

TEST(ForcedEdgeBand, StraightInteriorVertexGetsNoJoint)
{
    blitz::Array<std::int16_t, 2> band(5, 5);
    band = std::int16_t(kBandEmpty);
    std::vector<IntPoint> touched;
    bandJoint(1.0f, 2.0f, 1, FloatPoint(0, 2), FloatPoint(2, 2), FloatPoint(4, 2), touched, band);
    EXPECT_TRUE(touched.empty());
}

TEST(ForcedEdgeBand, ProjectionOutsideTheSegmentIsTheLargestFloat)
{
    const FloatPoint u(0, 1), n(-1, 0);
    EXPECT_EQ(projectOntoSegment(u, n, FloatPoint(2, -0.1f), 5), 3.4028235e38f);
    EXPECT_EQ(projectOntoSegment(u, n, FloatPoint(2, 5.1f), 5), 3.4028235e38f);
    EXPECT_EQ(projectOntoSegment(u, n, FloatPoint(2, 5), 5), -2.0f);
}

} // namespace
} // namespace sorvane
