#include "mask/Feathering.h"

#include "StatusFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace sorvane {
namespace {

using testing_fixtures::statusFromRows;

// Work cells: Keep in columns 0..4, Blend in 5..14, Delete in 15..19, all open for the stage.
constexpr int kRows = 6, kCols = 20;
bool isKeepColumn(int c) { return c < 5; }
bool isDeleteColumn(int c) { return c >= 15; }

template <class Px>
struct FeatheringTest : ::testing::Test {
    using Pixel = typename Px::Pixel;
    using C = typename Px::Channel;
    static constexpr int kMax = Px::opaque;
    const Pixel red{C(kMax), 0, 0, C(kMax)};
    const Pixel blue{0, 0, C(kMax), C(kMax)};

    FeatherInputs<Px> in;
    int k = 1;

    // True alpha of output column j: 1 where a Keep cell has weight, 0 where a Delete cell
    // has, else a linear ramp across the blend cells.
    double trueAlpha(int j) const
    {
        const double xc = (j + 0.5) / k;
        const int c0 = std::max(int(std::floor(xc - 0.5)), 0), c1 = std::min(int(std::floor(xc + 0.5)), kCols - 1);
        const bool one = c0 == c1 || c1 + 0.5 - xc == 1.0;
        if (isKeepColumn(c0) || (!one && isKeepColumn(c1)))
            return 1.0;
        if (isDeleteColumn(c1) || isDeleteColumn(c0))
            return 0.0;
        return std::clamp((15.0 - xc) / 10.0, 0.0, 1.0);
    }

    void setUp(int scale, float ratio, ColourModel model)
    {
        k = scale;
        blitz::Array<std::uint8_t, 2> status(kRows, kCols);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                status(r, c) = isKeepColumn(c) ? SvPixelStatus::Keep
                                               : isDeleteColumn(c) ? SvPixelStatus::Delete : SvPixelStatus::Complex;
        in.distancePairs.reference(distanceTransform(status, ProgressRange()));
        status |= kWorkBitStage;
        in.status.reference(status);
        in.coarseBox = IntBox(0, 0, kRows - 1, kCols - 1);
        in.blendAreaBox = in.coarseBox;
        in.scale = FloatPoint(float(k), float(k));
        in.ratioPlane.resize(kRows, kCols);
        in.ratioPlane = std::uint8_t(ratio * 255.0f);
        in.colourModel = model;
        in.record = defaultPatchBlendRecord();
        in.record.membraneFraction = 0.5f;
        in.workColour.resize(kRows, kCols);
        in.sourceImage.resize(kRows, kCols);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) {
                in.workColour(r, c) = isDeleteColumn(c) ? blue : isKeepColumn(c) ? red : Pixel(7, 7, 7, C(kMax));
                in.sourceImage(r, c) = isDeleteColumn(c) ? Rgba8::Pixel(0, 0, 255, 255)
                                       : isKeepColumn(c) ? Rgba8::Pixel(255, 0, 0, 255) : Rgba8::Pixel(7, 7, 7, 255);
            }
        in.source.resize(kRows * k, kCols * k);
        in.output.resize(kRows * k, kCols * k);
        for (int i = 0; i < kRows * k; ++i)
            for (int j = 0; j < kCols * k; ++j) {
                const double a = trueAlpha(j);
                in.source(i, j) = Pixel(C(std::lround(a * kMax)), 0, C(std::lround((1 - a) * kMax)), C(kMax));
            }
        in.output = Pixel(1, 2, 3, 4);
    }

    // The feather formula alone: a = S(d), d the bilinear distance fraction.
    int featherAlpha(int i, int j) const
    {
        auto frac = [&](int r, int c) {
            return distanceFraction(in.status, in.distancePairs, IntPoint(r, c));
        };
        const float yc = (float(i) + 0.5f) / float(k), xc = (float(j) + 0.5f) / float(k);
        const int r0 = std::max(int(std::floor(yc - 0.5f)), 0), r1 = std::min(int(std::floor(yc + 0.5f)), kRows - 1);
        const int c0 = std::max(int(std::floor(xc - 0.5f)), 0), c1 = std::min(int(std::floor(xc + 0.5f)), kCols - 1);
        const float wr0 = r0 == r1 ? 1.0f : float(r1) + 0.5f - yc, wr1 = 1.0f - wr0;
        const float wc0 = c0 == c1 ? 1.0f : float(c1) + 0.5f - xc, wc1 = 1.0f - wc0;
        const float d = wr0 * wc0 * frac(r0, c0) + wr0 * wc1 * frac(r0, c1) + wr1 * wc0 * frac(r1, c0) +
                        wr1 * wc1 * frac(r1, c1);
        const float a = d * d * d * (d * (6.0f * d - 15.0f) + 10.0f);
        return int((1.0f - a) * (float(kMax) + 0.99f));
    }
};

using PixelTypes = ::testing::Types<Rgba8, Rgba16, Rgba32768>;
TYPED_TEST_SUITE(FeatheringTest, PixelTypes);

TYPED_TEST(FeatheringTest, RatioOneIsThePureFeatherFormula)
{
    for (ColourModel model : {ColourModel::Pyramid, ColourModel::Membrane})
        for (int k : {1, 2, 4}) {
            SCOPED_TRACE(::testing::Message() << "K " << k << " model " << int(model));
            this->setUp(k, 1.0f, model);
            EXPECT_EQ(featherCore<TypeParam>(this->in, ProgressRange()), 0);
            for (int i = 0; i < kRows * k; i += 3)
                for (int j = 0; j < kCols * k; ++j) {
                    const int alpha = int(this->in.output(i, j)[3]);
                    const double xc = (j + 0.5) / k;
                    if (xc < 4.5) {   // pure Keep
                        ASSERT_EQ(alpha, TestFixture::kMax) << j;
                    } else if (xc > 15.5) {   // pure Delete
                        ASSERT_EQ(alpha, 0) << j;
                    } else if (xc > 5.0 && xc < 15.0) {
                        ASSERT_EQ(alpha, this->featherAlpha(i, j)) << i << "," << j;
                    }
                }
        }
}

TYPED_TEST(FeatheringTest, RatioZeroRecoversAlphaAndForegroundOfARamp)
{
    for (ColourModel model : {ColourModel::Pyramid, ColourModel::Membrane})
        for (int k : {1, 2, 4}) {
            SCOPED_TRACE(::testing::Message() << "K " << k << " model " << int(model));
            this->setUp(k, 0.0f, model);
            featherCore<TypeParam>(this->in, ProgressRange());
            const double kMax = TestFixture::kMax;
            for (int i = 0; i < kRows * k; i += 5)
                for (int j = 0; j < kCols * k; ++j) {
                    const auto& p = this->in.output(i, j);
                    const double a = this->trueAlpha(j);
                    ASSERT_NEAR(p[3] / kMax, a, 2.0 / 255.0) << i << "," << j;
                    if (a > 0.0) {   // a fully transparent pixel carries no colour
                        ASSERT_NEAR(double(p[0]), kMax, 2.0) << i << "," << j;
                        ASSERT_NEAR(double(p[1]), 0.0, 2.0);
                        ASSERT_NEAR(double(p[2]), 0.0, 2.0);
                    }
                }
        }
}

TYPED_TEST(FeatheringTest, SkipsTranslucentAndDonePixelsAndMarksRows)
{
    this->setUp(2, 0.2f, ColourModel::Pyramid);
    this->in.source(3, 20)[3] = TestFixture::kMax - 1;
    for (int r = 0; r < kRows; ++r)
        this->in.status(r, 12) |= kWorkBitDone;   // composed by an earlier stage
    this->in.status(2, 3) &= kNoWorkBits;         // not in this stage
    featherCore<TypeParam>(this->in, ProgressRange());
    const typename TestFixture::Pixel untouched(1, 2, 3, 4);
    auto same = [&](int i, int j) {
        const auto& p = this->in.output(i, j);
        return p[0] == untouched[0] && p[1] == untouched[1] && p[2] == untouched[2] && p[3] == untouched[3];
    };
    EXPECT_TRUE(same(3, 20));
    for (int i = 0; i < kRows * 2; ++i) {
        EXPECT_TRUE(same(i, 24) && same(i, 25)) << i;   // nearest cell column 12
        EXPECT_FALSE(same(i, 22)) << i;
    }
    EXPECT_TRUE(same(4, 6) && same(5, 7));   // nearest cell (2, 3)
    EXPECT_EQ(int(this->in.output(0, 0)[3]), TestFixture::kMax);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            if (!(r == 2 && c == 3)) {
                EXPECT_TRUE(this->in.status(r, c) & kWorkBitDone) << r << "," << c;
            }
        }
}

struct ProgressLog : dravik::utility::NxUI {
    std::vector<float> values;
    void progress(float fraction, const std::string&) override { values.push_back(fraction); }
};

// Reports come after output rows whose own index is a multiple of 16, at the share of rows done.
TYPED_TEST(FeatheringTest, ReportsAfterEverySixteenthRow)
{
    this->setUp(4, 0.2f, ColourModel::Membrane);   // 24 output rows; the membrane model reports nothing else
    ProgressLog log;
    featherCore<TypeParam>(this->in, ProgressRange(&log));
    ASSERT_EQ(log.values.size(), 3u);   // the range's own start, then rows 0 and 16
    EXPECT_FLOAT_EQ(log.values[1], 1.0f / 24.0f);
    EXPECT_FLOAT_EQ(log.values[2], 17.0f / 24.0f);
}

// A scene that a half turn maps onto itself must give a cut-out that the half turn maps
// onto itself. Keep stripes at both sides whose colours change from row to row, Blend
// stripes inside them and Delete in the middle; with ratio 0 the alpha follows the colour
// estimates, so a pyramid sampled off the centre of the pixel's cell shows as a difference
// between a pixel and its turned twin.
TYPED_TEST(FeatheringTest, AHalfTurnedSceneGivesTheHalfTurnedCutOut)
{
    using Pixel = typename TestFixture::Pixel;
    using C = typename TestFixture::C;
    constexpr int n = 16;
    // The left half; the right half is the left one turned. Columns 0..3 Keep, 4..5 Blend,
    // 6..7 Delete.
    auto leftStatus = [](int c) {
        return c < 4 ? SvPixelStatus::Keep : c < 6 ? SvPixelStatus::Complex : SvPixelStatus::Delete;
    };
    auto leftColour = [](int r, int c) {
        const float keep[3] = {100.0f + 9.0f * float(r), 20.0f + 13.0f * float(r % 5), 30.0f};
        const float drop[3] = {10.0f, 10.0f, 200.0f};
        const float a = c < 4 ? 1.0f : c == 4 ? 0.6f : c == 5 ? 0.3f : 0.0f;
        return Pixel(C(a * keep[0] + (1 - a) * drop[0]), C(a * keep[1] + (1 - a) * drop[1]),
                     C(a * keep[2] + (1 - a) * drop[2]), C(TestFixture::kMax));
    };
    blitz::Array<std::uint8_t, 2> status(n, n);
    blitz::Array<Pixel, 2> colour(n, n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const bool left = c < n / 2;
            status(r, c) = std::uint8_t(leftStatus(left ? c : n - 1 - c));
            colour(r, c) = left ? leftColour(r, c) : leftColour(n - 1 - r, n - 1 - c);
        }
    FeatherInputs<TypeParam>& in = this->in;
    in.distancePairs.reference(distanceTransform(status, ProgressRange()));
    status |= kWorkBitStage;
    in.status.reference(status);
    in.coarseBox = IntBox(0, 0, n - 1, n - 1);
    in.blendAreaBox = in.coarseBox;
    in.scale = FloatPoint(1.0f, 1.0f);
    in.ratioPlane.resize(n, n);
    in.ratioPlane = 0;
    in.colourModel = ColourModel::Pyramid;
    in.record = defaultPatchBlendRecord();
    in.workColour.reference(colour);
    in.source.reference(colour);
    in.output.resize(n, n);
    in.output = Pixel(1, 2, 3, 4);
    featherCore<TypeParam>(in, ProgressRange());
    int blended = 0;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const Pixel& p = in.output(r, c);
            const Pixel& twin = in.output(n - 1 - r, n - 1 - c);
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(int(p[k]), int(twin[k])) << r << "," << c << " channel " << k;
            blended += p[3] != 0 && p[3] != TestFixture::kMax;
        }
    EXPECT_GT(blended, 0);
}

TEST(Feathering, PyramidSampleFindsTheNearestBorderColours)
{
    const auto status = statusFromRows({"KKK.....DD", "KKK.....DD", "KKK.....DD", "KKK.....DD"});
    blitz::Array<Rgba8::Pixel, 2> colour(4, 10);
    colour = Rgba8::Pixel(10, 20, 30, 255);
    const ColourSumPyramid keep = buildColourSumPyramid<Rgba8>(status, SvPixelStatus::Keep, colour, ProgressRange());
    ASSERT_GE(keep.size(), 3u);
    const ColourSum s = sampleColourSumPyramid(keep, FloatPoint(1, 6));
    ASSERT_GT(s[3], 0.0f);
    EXPECT_NEAR(s[0] / s[3], 10.0f, 1e-3f);
    EXPECT_NEAR(s[2] / s[3], 30.0f, 1e-3f);
    // No Keep border cells at all: one empty level, and a sample of weight 0.
    const ColourSumPyramid none =
        buildColourSumPyramid<Rgba8>(statusFromRows({"..", ".."}), SvPixelStatus::Keep, colour, ProgressRange());
    EXPECT_EQ(none.size(), 1u);
    EXPECT_EQ(sampleColourSumPyramid(none, FloatPoint(0, 0))[3], 0.0f);
}

// A membrane cell walled in by excluded cells keeps its nearest colour rather than
// dividing by a count of 0.
TEST(Feathering, MembraneCellWithNoNeighbourKeepsItsColour)
{
    blitz::Array<std::uint8_t, 2> status = statusFromRows({"KDD", "DBD", "DDD"});
    status(1, 1) |= kWorkBitStage;
    blitz::Array<Rgba8::Pixel, 2> source(3, 3);
    source = Rgba8::Pixel(0, 0, 200, 255);
    source(0, 0) = Rgba8::Pixel(90, 60, 30, 255);
    const blitz::Array<RgbBytes, 2> plane = membraneColourPlane(source, status, 1.0f, SvPixelStatus::Keep);
    EXPECT_EQ(int(plane(1, 1)[0]), 90);
    EXPECT_EQ(int(plane(1, 1)[1]), 60);
    EXPECT_EQ(int(plane(1, 1)[2]), 30);
}

} // namespace
} // namespace sorvane
