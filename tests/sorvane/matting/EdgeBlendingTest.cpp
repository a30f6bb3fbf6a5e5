/*
 * Runs blendEdges on flat scenes whose result can be worked out by hand, and on a textured
 * composite of known alpha. The status plane steers each pixel: Keep gives the opaque source,
 * Delete gives transparent black, and blend cells get an alpha and a recovered foreground colour.
 * A call writes to the output and also changes marks in the status plane, so a plane that was used
 * once is not a fresh input. The return value is 0 on success and 1 for input that is refused.
 */
#include "mask/EdgeBlending.h"

#include "image/PixelStatus.h"
#include "pool/ProcessorCount.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

namespace {

namespace edge_blending_test {

using namespace dravik::matting;
using sorvane::IntBox;

template <class Px> using Image = blitz::Array<typename Px::Pixel, 2>;

// One status letter per work cell: K Keep, D Delete, B blend (Complex), all carrying the
// stage mark; lower-case letters carry the done mark too; '.' is outside.
blitz::Array<std::uint8_t, 2> statusFrom(const std::vector<std::string>& rows)
{
    // The first row fixes the width, so there must be at least one row and the others must not be
    // shorter.
    blitz::Array<std::uint8_t, 2> s(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
    for (int r = 0; r < s.extent(0); ++r)
        for (int c = 0; c < s.extent(1); ++c) {
            const char k = rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            std::uint8_t v = 0;
            switch (std::toupper(k)) {
            case 'K': v = SvPixelStatus::Keep | 0x80; break;
            case 'D': v = SvPixelStatus::Delete | 0x80; break;
            case 'B': v = SvPixelStatus::Complex | 0x80; break;
            default: v = 0; break;
            }
            // The mask 0x3F drops both top bits before 0x40 is set, so 'k' becomes Keep | 0x40
            // without 0x80. A '.' is not a lower-case letter and stays 0.
            if (std::islower(k))
                v = static_cast<std::uint8_t>((v & 0x3F) | 0x40);
            s(r, c) = v;
        }
    return s;
}

template <class Px> typename Px::Pixel pixel(int r, int g, int b, int a = Px::opaque)
{
    using C = typename Px::Channel;
    return typename Px::Pixel(static_cast<C>(r), static_cast<C>(g), static_cast<C>(b), static_cast<C>(a));
}

sorvane::PatchBlendRecord patchRecord(float keepSize = 0.5f, float deleteSize = 0.5f)
{
    sorvane::PatchBlendRecord r;
    r.isChoices = 1;
    r.choicesFirstFraction = keepSize;
    r.choicesSecondFraction = deleteSize;
    return r;
}

// Widening to int makes gtest print 8-bit channels as numbers instead of characters, and
// std::array compares as a whole, where == on blitz vectors works element by element.
template <class P> std::array<int, 4> rgba(const P& p) { return {int(p[0]), int(p[1]), int(p[2]), int(p[3])}; }

template <class Px> bool everyPixelIs(const Image<Px>& image, const typename Px::Pixel& p)
{
    for (int r = 0; r < image.extent(0); ++r)
        for (int c = 0; c < image.extent(1); ++c)
            if (rgba(image(r, c)) != rgba(p))
                return false;
    return true;
}

bool sameBytes(const blitz::Array<std::uint8_t, 2>& a, const blitz::Array<std::uint8_t, 2>& b)
{
    return blitz::all(a == b);
}

struct Recorder : dravik::utility::NxUI {
    std::vector<float> seen;
    void progress(float f, const std::string&) override { seen.push_back(f); }
};

// Two Keep columns of colour f, two blend columns of colour c, two Delete columns of b.
template <class Px> struct ThreeBands {
    blitz::Array<std::uint8_t, 2> status = statusFrom({"KKBBDD", "KKBBDD", "KKBBDD", "KKBBDD"});
    Image<Px> source{4, 6};
    Image<Px> output{4, 6};
    ThreeBands(typename Px::Pixel f, typename Px::Pixel c, typename Px::Pixel b)
    {
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 6; ++k)
                source(r, k) = k < 2 ? f : k < 4 ? c : b;
        // A colour that marks untouched pixels: where it is still found after a run, nothing was
        // written.
        output = pixel<Px>(1, 2, 3, 4);
    }
    int run(sorvane::ProgressRange progress = sorvane::ProgressRange())
    {
        // With a scale of 1 the 4 by 6 cells match the pixels one to one. The box corners are
        // inclusive, rows 0 to 3 and columns 0 to 5. The status is passed itself, not a copy, so
        // tests can read the marks afterwards.
        return blendEdges<Px>(status, sorvane::FloatPoint(1, 1), output, source, IntBox(0, 0, 3, 5), patchRecord(),
                              progress);
    }
};

TEST(BlendEdges, ComposesAlphaAndDecontaminatedColour)
{
    using Px = sorvane::Rgba8;
    struct Case {
        const char* name;
        int f[3], c[3], b[3];
        int colour[3];
        int alpha;
    };
    // The colours follow C - a(B - F), where a is the background share: midway gives 100 - 0.5 *
    // (0 - 200) = 200. Alpha follows a curve: a share of 0.25 gives s = 0.1768 and 255 * (1 - s) =
    // 209.9, expected as 210, while a half gives 127.5, expected as 127. With foreground and
    // background just 10 apart, the source colour is kept and stays opaque.
    const Case cases[] = {
        {"midway", {200, 0, 0}, {100, 0, 0}, {0, 0, 0}, {200, 0, 0}, 127},
        {"at the background", {200, 0, 0}, {0, 0, 0}, {0, 0, 0}, {200, 0, 0}, 0},
        {"at the foreground", {200, 0, 0}, {200, 0, 0}, {0, 0, 0}, {200, 0, 0}, 255},
        {"too close to tell apart", {100, 0, 0}, {105, 0, 0}, {110, 0, 0}, {105, 0, 0}, 255},
        {"a quarter", {0, 200, 0}, {0, 150, 0}, {0, 0, 0}, {0, 200, 0}, 210},   // s = (0.25 + 0.25³ × 6.625) / 2
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ThreeBands<Px> scene(pixel<Px>(k.f[0], k.f[1], k.f[2]), pixel<Px>(k.c[0], k.c[1], k.c[2]),
                             pixel<Px>(k.b[0], k.b[1], k.b[2]));
        ASSERT_EQ(scene.run(), 0);
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(rgba(scene.output(r, 0)), rgba(pixel<Px>(k.f[0], k.f[1], k.f[2])));   // Keep: the source, opaque
            EXPECT_EQ(rgba(scene.output(r, 5)), rgba(pixel<Px>(0, 0, 0, 0)));               // Delete: transparent black
            for (int c = 2; c < 4; ++c)
                EXPECT_EQ(rgba(scene.output(r, c)), rgba(pixel<Px>(k.colour[0], k.colour[1], k.colour[2], k.alpha)));
        }
    }
}

TEST(BlendEdges, ColoursOfTheZeroTo32768TypeClampAtItsMaximum)
{
    using Px = sorvane::Rgba32768;
    ThreeBands<Px> scene(pixel<Px>(32000, 0, 0), pixel<Px>(32768, 10000, 0), pixel<Px>(30000, 20000, 0));
    ASSERT_EQ(scene.run(), 0);
    // C - a D overshoots red (about 33750): held at the channel maximum.
    EXPECT_EQ(scene.output(1, 2)[0], 32768);
    // The source red is already 32768, so the check above would also pass for a pixel copied
    // through unchanged. An alpha strictly between 0 and the maximum shows that it was blended;
    // its background share is about 0.49.
    EXPECT_LT(scene.output(1, 2)[3], 32768);
    EXPECT_GT(scene.output(1, 2)[3], 0);
}

TEST(BlendEdges, MarksOfTheFirstWorkRowBecomeDone)
{
    ThreeBands<sorvane::Rgba8> scene(pixel<sorvane::Rgba8>(200, 0, 0), pixel<sorvane::Rgba8>(100, 0, 0),
                                     pixel<sorvane::Rgba8>(0, 0, 0));
    // A cell outside the work area must stay 0 and gain no mark.
    scene.status(2, 0) = 0;
    ASSERT_EQ(scene.run(), 0);
    // The mark moves from 0x80 to 0x40 in row 0 alone; the other rows keep 0x80 after a successful
    // run.
    const blitz::Array<std::uint8_t, 2> expected = statusFrom({"kkbbdd", "KKBBDD", "KKBBDD", "KKBBDD"});
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(scene.status(r, c), r == 2 && c == 0 ? 0 : expected(r, c)) << r << "," << c;
}

TEST(BlendEdges, DoneAndNonOpaquePixelsAreLeftAlone)
{
    using Px = sorvane::Rgba8;
    ThreeBands<Px> scene(pixel<Px>(200, 0, 0), pixel<Px>(100, 0, 0), pixel<Px>(0, 0, 0));
    // 0x80 stays set here, so the done mark must win over the stage mark.
    scene.status(1, 2) = static_cast<std::uint8_t>(scene.status(1, 2) | 0x40);
    scene.source(2, 3)[3] = 254;
    ASSERT_EQ(scene.run(), 0);
    EXPECT_EQ(rgba(scene.output(1, 2)), rgba(pixel<Px>(1, 2, 3, 4)));
    EXPECT_EQ(rgba(scene.output(2, 3)), rgba(pixel<Px>(1, 2, 3, 4)));
    // The neighbour is blended as usual, which rules out a call that simply did nothing.
    EXPECT_EQ(rgba(scene.output(1, 3)), rgba(pixel<Px>(200, 0, 0, 127)));
}

TEST(BlendEdges, NothingMarkedReturnsAfterTheFirstReport)
{
    using Px = sorvane::Rgba8;
    ThreeBands<Px> scene(pixel<Px>(200, 0, 0), pixel<Px>(100, 0, 0), pixel<Px>(0, 0, 0));
    scene.status = statusFrom({"kkbbdd", "kkbbdd", "kkbbdd", "kkbbdd"});
    // Constructing one blitz array from another shares the storage. Without copy(), before would
    // change along with the status and the comparison could not fail.
    const blitz::Array<std::uint8_t, 2> before = scene.status.copy();
    Recorder recorder;
    ASSERT_EQ(scene.run(sorvane::ProgressRange(&recorder)), 0);
    EXPECT_EQ(recorder.seen, (std::vector<float>{0.0f, 0.05f}));
    EXPECT_TRUE(everyPixelIs<Px>(scene.output, pixel<Px>(1, 2, 3, 4)));
    EXPECT_TRUE(sameBytes(scene.status, before));
}

TEST(BlendEdges, MissingPaletteReturnsOneAndTouchesNothing)
{
    using Px = sorvane::Rgba16;
    // The first pattern has no Keep cells and the second no Delete cells, so each leaves one side
    // without colours to draw a palette from.
    for (const char* rows : {"BBBBDD", "KKBBBB"}) {
        SCOPED_TRACE(rows);
        ThreeBands<Px> scene(pixel<Px>(200, 0, 0), pixel<Px>(100, 0, 0), pixel<Px>(0, 0, 0));
        scene.status = statusFrom({rows, rows, rows, rows});
        const blitz::Array<std::uint8_t, 2> before = scene.status.copy();
        EXPECT_EQ(scene.run(), 1);
        EXPECT_TRUE(everyPixelIs<Px>(scene.output, pixel<Px>(1, 2, 3, 4)));
        EXPECT_TRUE(sameBytes(scene.status, before));
    }
}

TEST(BlendEdges, RefusesAScaleThatIsNotPositive)
{
    ThreeBands<sorvane::Rgba8> scene(pixel<sorvane::Rgba8>(200, 0, 0), pixel<sorvane::Rgba8>(100, 0, 0),
                                     pixel<sorvane::Rgba8>(0, 0, 0));
    // NAN is in the list because ordered comparisons with it are false, so a check written as s <=
    // 0 would let it through.
    for (float s : {0.0f, -1.0f, NAN})
        EXPECT_EQ(blendEdges8(scene.status, sorvane::FloatPoint(s, 1), scene.output, scene.source, IntBox(0, 0, 3, 5),
                              patchRecord(), sorvane::ProgressRange()),
                  1);
}

// ---- a textured composite of known alpha --------------------------------------------------

template <class Px> class TexturedComposite : public ::testing::Test {};
using PixelTypes = ::testing::Types<sorvane::Rgba8, sorvane::Rgba16, sorvane::Rgba32768>;
TYPED_TEST_SUITE(TexturedComposite, PixelTypes);

// One minus the mean of a and the smooth step 6a^5 - 15a^4 + 10a^3. Shares of 0, 0.5 and 1 give
// alphas of 1, 0.5 and 0 as a straight line would, but 0.25 gives 0.823 instead of 0.75.
double sharpened(double backgroundShare)
{
    const double a = backgroundShare;
    return 1.0 - (a + a * a * a * (a * (6 * a - 15) + 10)) * 0.5;
}

TYPED_TEST(TexturedComposite, AlphaFollowsTheTrueAlphaAndColoursTheForeground)
{
    using Px = TypeParam;
    const double unit = Px::opaque / 255.0;
    // Work cells: Keep on the left, a blend band, Delete on the right; the output has two
    // pixels per work cell, and the blend band is 12 cells wide.
    const int workRows = 10, workColumns = 24, k = 2;
    std::vector<std::string> rows(workRows, std::string(6, 'K') + std::string(12, 'B') + std::string(6, 'D'));
    blitz::Array<std::uint8_t, 2> status = statusFrom(rows);
    const int outRows = workRows * k, outColumns = workColumns * k;
    Image<Px> source(outRows, outColumns), output(outRows, outColumns);
    output = pixel<Px>(0, 0, 0, 0);
    blitz::Array<double, 2> alpha(outRows, outColumns);
    const double fg[2][3] = {{200, 60, 40}, {190, 70, 46}};
    const double bg[2][3] = {{30, 90, 180}, {36, 100, 170}};
    const int bandLow = 6 * k, bandHigh = 18 * k;
    for (int r = 0; r < outRows; ++r)
        for (int c = 0; c < outColumns; ++c) {
            const int tone = ((r / 3) + (c / 5)) % 2;   // the texture: two tones in patches
            // Falls linearly over the 24 band pixels, measured at pixel centres: column 12 gives
            // 23.5 / 24 = 0.979 and column 35 gives 0.5 / 24 = 0.021. The clamp yields 1 over Keep
            // and 0 over Delete.
            const double a = std::clamp((bandHigh - 0.5 - c) / double(bandHigh - bandLow), 0.0, 1.0);
            alpha(r, c) = a;
            int v[3];
            for (int ch = 0; ch < 3; ++ch)
                v[ch] = static_cast<int>(std::lround((a * fg[tone][ch] + (1 - a) * bg[tone][ch]) * unit));
            source(r, c) = pixel<Px>(v[0], v[1], v[2]);
        }
    // The same bytes from any number of search workers.
    std::vector<Image<Px>> outputs;
    for (int workers : {1, 2, 8}) {
        sorvane::setProcessorCountForTesting(workers);
        // A run turns some marks into done marks, and done pixels are skipped, so each worker
        // count needs a fresh plane.
        blitz::Array<std::uint8_t, 2> work = status.copy();
        output = pixel<Px>(0, 0, 0, 0);
        ASSERT_EQ(blendEdges<Px>(work, sorvane::FloatPoint(k, k), output, source,
                                 IntBox(0, 0, workRows - 1, workColumns - 1), patchRecord(0.9f, 0.9f),
                                 sorvane::ProgressRange()),
                  0);
        // Without copy() the vector would hold three handles to the one buffer that the next run
        // overwrites.
        outputs.push_back(output.copy());
    }
    sorvane::setProcessorCountForTesting(0);
    for (std::size_t n = 1; n < outputs.size(); ++n)
        for (int r = 0; r < outRows; ++r)
            for (int c = 0; c < outColumns; ++c)
                ASSERT_EQ(rgba(outputs[n](r, c)), rgba(outputs[0](r, c))) << n << ": " << r << "," << c;
    // Away from the band's edge cells, where the up-sampled Keep and Delete shares mix in.
    for (int r = 0; r < outRows; ++r)
        for (int c = bandLow + k; c < bandHigh - k; ++c) {
            SCOPED_TRACE(::testing::Message() << r << "," << c);
            const double a = alpha(r, c);
            EXPECT_NEAR(output(r, c)[3] / double(Px::opaque), sharpened(1 - a), 0.04);
            if (a > 0.3) {
                const int tone = ((r / 3) + (c / 5)) % 2;
                // The two foreground tones differ by 10 in red and green, so a tolerance of 6
                // still catches a pixel coloured from the wrong tone.
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_NEAR(output(r, c)[ch] / unit, fg[tone][ch], 6.0) << "channel " << ch;
            }
        }
}

} // namespace edge_blending_test

} // namespace
