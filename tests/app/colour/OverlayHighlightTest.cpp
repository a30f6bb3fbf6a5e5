// The mask overlay's highlight driven by the colour workspace's selections: the result of a
// completed run replaces the highlight, a superseded run's result is dropped, and
// unHighlight clears at once.

#include "support/AppTestSupport.h"
#include "support/FakeSorvane.h"

#include "colour/ColourDistribution.h"
#include "model/KwModel.h"
#include "model/KwRegion.h"
#include "model/KwStatusArray.h"
#include "model/TsSourceImage.h"
#include "support/PersistentOptions.h"

#include <colourSpace/RgbToHsl.h>

#include <QTest>

#include <gtest/gtest.h>

namespace {

// Checks the overlay's highlight bit by bit against one computed here by a plain loop over a 16 ×
// 16 workspace. The fixture gives the model a ramp image and a status image from the fake engine.
// A test passes highlightChanged a selection table and a set of statuses, then lets events run
// until the highlight matches or five seconds pass. The last test also makes a Patch active and
// checks that both the colour counts and the highlight stay inside its shape.
class OverlayHighlightTest : public ::testing::Test {
protected:
    OverlayHighlightTest()
    {
        model.setImages(&source, nullptr);
        SvImage* image = fake.makeStatusImage(16, 16);
        // The status bit cycles along the diagonals: pixel (3, 4) gets 1 << (7 % 5) = 4. The five
        // values 1, 2, 4, 8 and 16 all occur, and rows are stepped by rowBytes because it may
        // exceed the width.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                static_cast<uchar*>(image->data)[y * image->rowBytes + x] = uchar(1 << ((x + y) % 5));
        model.setStatusImage(image);
    }
    ~OverlayHighlightTest() override { model.setImages(nullptr, nullptr); }

    KwStatusArray& overlay() { return *model.statusArray(); }

    // The highlight a plain walk gives: status in statuses and selected(colour).
    template <typename Selected>
    QImage expected(quint8 statuses, Selected selected)
    {
        const QImage pixels = model.workspaceImage().convertToFormat(QImage::Format_ARGB32);
        QImage want(16, 16, QImage::Format_Mono);
        want.fill(0);
        // A pixel needs both a wanted status and a selected colour. With statuses 0 the result is
        // blank whatever selected returns, which is how the tests build an empty highlight.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                want.setPixel(x, y, (overlay().statusAt(x, y) & statuses) && selected(pixels.pixel(x, y)));
        return want;
    }

    // Compares pixel indexes and not colours, so a changed colour table goes unnoticed here and
    // has to be checked apart.
    static bool sameBits(const QImage& a, const QImage& b)
    {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (a.pixelIndex(x, y) != b.pixelIndex(x, y))
                    return false;
        return true;
    }

    PersistentOptions options;
    // Members are destroyed in reverse order, so the model goes before the source image and the
    // fake engine whose objects it was given.
    FakeSorvane fake;
    TsSourceImage source{rampImage(16, 16)};
    KwModel model;
};

TEST_F(OverlayHighlightTest, CompletedRunReplacesTheHighlight)
{
    std::vector<bool> evenRed(256);
    for (int v = 0; v < 256; v += 2)
        evenRed[v] = true;
    const quint8 statuses = SvPixelStatus::Keep | SvPixelStatus::Unassigned;
    const QImage want = expected(statuses, [](QRgb c) { return qRed(c) % 2 == 0; });
    ASSERT_FALSE(sameBits(want, expected(0, [](QRgb) { return false; }))); // something to highlight
    // Taken before the run, to show that replacing the bits leaves the colours of the highlight as
    // they were.
    const QList<QRgb> table = overlay().highlightImage().colorTable();
    overlay().highlightChanged(evenRed, Dv::colour::red, SvPixelStatus::Value(statuses));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sameBits(overlay().highlightImage(), want); }, 5000));
    EXPECT_EQ(overlay().highlightImage().colorTable(), table);

    overlay().unHighlight();
    // Compared without waiting: the bits must be clear when unHighlight returns.
    EXPECT_TRUE(sameBits(overlay().highlightImage(), expected(0, [](QRgb) { return false; })));
}

TEST_F(OverlayHighlightTest, SecondRequestSupersedesTheFirst)
{
    std::vector<bool> all(256, true);
    // x is the hue and y the lightness. Rows 128 to 255 are set across their whole width, so
    // lightness alone decides: 200 is selected, 100 is not.
    QImage lightDark(256, 256, QImage::Format_Mono);
    lightDark.fill(0);
    for (int v = 128; v < 256; ++v)
        for (int h = 0; h < 256; ++h)
            lightDark.setPixel(h, v, 1);
    // 31 is the sum of the five status bits the fixture writes, so no pixel is left out for its
    // status. No events run between the two requests.
    overlay().highlightChanged(all, Dv::colour::hue, SvPixelStatus::Value(31));
    overlay().highlightChanged(lightDark, Dv::colour::hue, Dv::colour::lightness, SvPixelStatus::Value(31));
    const QImage want = expected(31, [](QRgb c) { return Dv::colour::rgbToLightness(c) >= 128; });
    ASSERT_FALSE(sameBits(want, expected(31, [](QRgb) { return true; }))); // differs from the first
    EXPECT_TRUE(QTest::qWaitFor([&] { return sameBits(overlay().highlightImage(), want); }, 5000));
    // Late finished signals of the first run change nothing.
    QTest::qWait(50);
    EXPECT_TRUE(sameBits(overlay().highlightImage(), want));
}

TEST_F(OverlayHighlightTest, ActivePatchLimitsCountsAndHighlight)
{
    // A shape image as shapes render them: index 0 (white) outside, the table padded with
    // black by the Patch.
    QImage mask(8, 6, QImage::Format_Indexed8);
    mask.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mask.fill(1);
    mask.scanLine(0)[0] = 0;
    mask.setOffset(QPoint(4, 5));
    KwRegion patch(&model);
    patch.setMask(mask);
    model.setActiveRegion(&patch, KwModel::Permanent);
    // The 8 × 6 mask at (4, 5) covers x 4 to 11 and y 5 to 10. Its cleared first pixel takes out
    // (4, 5) itself, leaving 47 of 48 pixels, so a test against the bounding box alone would fail.
    const auto inside = [](int x, int y) { return x >= 4 && x < 12 && y >= 5 && y < 11 && !(x == 4 && y == 5); };

    ColourDistribution distribution;
    distribution.rebuild();
    std::uint64_t counted = 0;
    for (const auto& bin : distribution.bins())
        counted += bin.second[1];
    // The mask 15 leaves out pixels of status 16, which the distribution is expected not to count.
    std::uint64_t inPatch = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            inPatch += inside(x, y) && (overlay().statusAt(x, y) & 15);
    EXPECT_EQ(counted, inPatch);

    overlay().highlightChanged(std::vector<bool>(256, true), Dv::colour::blue, SvPixelStatus::Value(31));
    const QImage want = expected(31, [](QRgb) { return true; });
    // expected() knows nothing of the active Patch, so its result is cut to the shape here.
    QImage wantInside = want;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            wantInside.setPixel(x, y, inside(x, y) && want.pixelIndex(x, y));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sameBits(overlay().highlightImage(), wantInside); }, 5000));
    // The Patch is a local and dies before the fixture's model, so it is made inactive first.
    model.setActiveRegion(nullptr, KwModel::Permanent);
}

} // namespace
