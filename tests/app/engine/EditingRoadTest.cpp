// The editing road on the real engine, headless, through the queue and the document model:
// a new image, edge finding, a Keep and a Delete stroke with their auto complex, undo and
// redo, the cut-out, and a Local stroke, on the centre of the small photograph.

#include "support/AppTestSupport.h"

#include "model/Brushing.h"
#include "model/KwModel.h"
#include "model/KwStatusArray.h"
#include "model/SegmentationStuff.h"
#include "model/SorvaneThread.h"
#include "model/SvCmdSelect.h"
#include "model/SvCmdUndoRedo.h"
#include "model/TsSourceImage.h"

#include "support/Photos.h"

#include <gtest/gtest.h>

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
    // The auto complex runs after the Delete stroke (it joins the stroke's undo group), but on
    // this photograph it lays no Blend band between two Exact strokes; the band's partial
    // alpha is therefore not checked here.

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

} // namespace
