// The editing road on the real engine, headless, through the queue and the document model:
// a new image, edge finding, a Keep and a Delete stroke with their auto complex, undo and
// redo, the cut-out, and a Local stroke, on the centre of the small photograph; and the Blend
// band an auto complex lays where two strokes' basins meet across a soft edge.

#include "support/AppTestSupport.h"

#include "engine/SorvaneThread.h"
#include "model/Brushing.h"
#include "model/KwModel.h"
#include "model/KwStatusArray.h"
#include "model/SegmentationStuff.h"
#include "model/SvCmdSelect.h"
#include "model/SvCmdUndoRedo.h"
#include "model/TsSourceImage.h"

#include "support/Photos.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using tessaro::testsupport::loadStandardPhoto;
using tessaro::testsupport::PhotoSize;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

QImage photoCentre(const tessaro::testsupport::Photo& photo)
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    const int x0 = (photo.width - kWidth) / 2;
    const int y0 = (photo.height - kHeight) / 2;
    for (int y = 0; y < kHeight; ++y) {
        const std::uint8_t* p = photo.data() + (y0 + y) * photo.rowBytes() + 4 * x0;
        for (int x = 0; x < kWidth; ++x, p += 4)
            image.setPixel(x, y, qRgba(p[0], p[1], p[2], p[3]));
    }
    return image;
}

/// A vertical stroke from (x, y0) to (x, y1) in image pixels.
Brushing* verticalStroke(double x, double y0, double y1)
{
    auto* stroke = new Brushing(Qt::green);
    stroke->beginStroke({x, y0});
    stroke->strokeTo({x, y1});
    return stroke;
}

int countDiffering(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.constScanLine(y)[x] != b.constScanLine(y)[x];
    return n;
}

class EditingRoad : public ::testing::Test {
protected:
    ~EditingRoad() override
    {
        model.closeImage();
        waitForIdle(thread);
    }

    void run(SorvaneCommand* command)
    {
        thread.submit(command);
        ASSERT_TRUE(waitForIdle(thread));
    }

    QImage status() const { return model.statusQImage().copy(); }
    int statusAt(int x, int y) const { return model.statusQImage().constScanLine(y)[x]; }
    int alphaAt(int x, int y) const { return qAlpha(model.workingImage()->displayImage().pixel(x, y)); }

    KwModel model;
    SorvaneThread thread;
};

TEST_F(EditingRoad, StrokesUndoRedoCutOutAndLocalReach)
{
    const auto photo = loadStandardPhoto(PhotoSize::Small);
    TESSARO_REQUIRE_PHOTO(photo);
    ASSERT_TRUE(model.setImage(nullptr, 1, new TsSourceImage(photoCentre(*photo))));
    ASSERT_TRUE(waitForIdle(thread));
    ASSERT_EQ(model.resolutionDivisor(), 1);
    ASSERT_NE(model.statusImage(), nullptr);

    model.segmentation()->analyseImage();
    ASSERT_TRUE(waitForIdle(thread));
    ASSERT_TRUE(model.segmentation()->hasSegmentation());

    Brushing::setBrushSize(8);
    run(new SvCmdSelect(&model, verticalStroke(150, 100, 140), 15, SvPixelStatus::Keep, SvSelectMode::Exact, 0));
    ASSERT_EQ(statusAt(150, 120), SvPixelStatus::Keep);
    const QImage afterKeep = status();
    run(new SvCmdSelect(&model, verticalStroke(170, 100, 140), 15, SvPixelStatus::Delete, SvSelectMode::Exact, 0));
    ASSERT_EQ(statusAt(170, 120), SvPixelStatus::Delete);
    const QImage afterDelete = status();
    // The auto complex runs after the Delete stroke and joins its undo group. Between these two
    // strokes the photograph has an object of its own: the flood opens a third basin there, the
    // strokes' basins never meet and no band is laid (the soft-edge case below lays one).

    run(new SvCmdUndo(&model));
    EXPECT_EQ(countDiffering(status(), afterKeep), 0) << "the Delete stroke and its auto complex are gone";
    run(new SvCmdRedo(&model));
    EXPECT_EQ(countDiffering(status(), afterDelete), 0);

    model.generateMaskSlot();
    ASSERT_TRUE(waitForIdle(thread));
    EXPECT_EQ(alphaAt(150, 120), 255);
    EXPECT_EQ(alphaAt(170, 120), 0);

    // A Local stroke takes the objects it touches: more pixels than it paints.
    Brushing* local = verticalStroke(60, 60, 64);
    const QImage mask = local->pixelState().image(*local, QPen(), QBrush());
    int covered = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            covered += mask.constScanLine(y)[x] != 0;
    const QImage before = status();
    run(new SvCmdSelect(&model, local, 15, SvPixelStatus::Keep, SvSelectMode::Local, 0));
    EXPECT_GT(countDiffering(status(), before), covered);
}

/// Two flat colours, red-brown on the left and blue on the right, blended linearly over the
/// columns [kRampStart, kRampEnd), with a faint deterministic grain so the histograms are not
/// degenerate.
constexpr int kRampStart = 74;
constexpr int kRampEnd = 86;

QImage softEdgeImage()
{
    QImage image(160, 120, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double t = std::clamp((x - kRampStart) / double(kRampEnd - kRampStart), 0.0, 1.0);
            const int grain = int((x * 7 + y * 13) % 5) - 2;
            auto mix = [&](int a, int b) { return std::clamp(int(a + (b - a) * t) + grain, 0, 255); };
            image.setPixel(x, y, qRgb(mix(200, 40), mix(60, 90), mix(40, 200)));
        }
    return image;
}

TEST_F(EditingRoad, AutoComplexLaysABlendBandWithPartialAlphaAcrossASoftEdge)
{
    ASSERT_TRUE(model.setImage(nullptr, 1, new TsSourceImage(softEdgeImage())));
    ASSERT_TRUE(waitForIdle(thread));
    model.segmentation()->analyseImage();
    ASSERT_TRUE(waitForIdle(thread));
    ASSERT_TRUE(model.segmentation()->hasSegmentation());

    // The strokes stand 28 px apart: the auto complex looks only 32 px around the Delete stroke.
    Brushing::setBrushSize(6);
    run(new SvCmdSelect(&model, verticalStroke(kRampStart - 8, 30, 90), 15, SvPixelStatus::Keep, SvSelectMode::Exact, 0));
    const QImage afterKeep = status();
    run(new SvCmdSelect(&model, verticalStroke(kRampEnd + 8, 30, 90), 15, SvPixelStatus::Delete, SvSelectMode::Exact, 0));

    int blend = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            blend += (statusAt(x, y) & SvPixelStatus::Complex) != 0;
    ASSERT_GT(blend, 0) << "the strokes' basins meet at the ramp, so discs of Blend are laid there";

    model.generateMaskSlot();
    ASSERT_TRUE(waitForIdle(thread));
    EXPECT_EQ(alphaAt(kRampStart - 8, 60), 255);
    EXPECT_EQ(alphaAt(kRampEnd + 8, 60), 0);
    int partial = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            if (statusAt(x, y) & SvPixelStatus::Complex) {
                const int a = alphaAt(x, y);
                partial += a > 0 && a < 255;
            }
    EXPECT_GT(partial, 0) << "the Blend band gets partial alpha";

    run(new SvCmdUndo(&model));
    EXPECT_EQ(countDiffering(status(), afterKeep), 0) << "undo takes the Delete stroke and its band";
}

} // namespace
