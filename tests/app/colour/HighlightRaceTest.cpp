// Highlight requests while the real engine runs a Select on its thread and the canvas paints
// on the GUI thread. Run under ThreadSanitizer by scripts/test: the threads read only their
// own copies, so no race is reported; in every build the highlight that lands is the one of
// the last request over the statuses it was made with.

#include "support/AppTestSupport.h"
#include "support/Photos.h"
#include "colour/ColourTestPhotos.h"

#include "canvas/KwZoomWidget.h"
#include "engine/SorvaneThread.h"
#include "model/Brushing.h"
#include "model/KwModel.h"
#include "model/KwStatusArray.h"
#include "model/SegmentationStuff.h"
#include "model/SvCmdSelect.h"
#include "model/TsSourceImage.h"

#include <colourSpace/RgbToHsl.h>

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

namespace highlight_race_test {

using namespace tessaro::testsupport;


// The highlight a plain walk gives for the upper half of lightness over every hue.
QImage upperLightness(const QImage& workspace, const QImage& overlay, quint8 statuses)
{
    QImage want(workspace.size(), QImage::Format_Mono);
    for (int y = 0; y < workspace.height(); ++y)
        for (int x = 0; x < workspace.width(); ++x)
            want.setPixel(x, y, (overlay.pixelIndex(x, y) & statuses)
                                    && Dv::colour::rgbToLightness(workspace.pixel(x, y)) >= 128);
    return want;
}

bool sameBits(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixelIndex(x, y) != b.pixelIndex(x, y))
                return false;
    return true;
}

class HighlightRace : public ::testing::Test {
protected:
    ~HighlightRace() override
    {
        model.closeImage();
        waitForIdle(thread);
    }

    KwModel model;
    SorvaneThread thread;
};

TEST_F(HighlightRace, RequestsWhileTheEngineSelectsAndTheCanvasPaints)
{
    const QImage image = photoCut(320, 240);
    TESSARO_REQUIRE_PHOTO(!image.isNull());
    ASSERT_TRUE(model.setImage(nullptr, 1, new TsSourceImage(image)));
    ASSERT_TRUE(waitForIdle(thread));
    model.segmentation()->analyseImage();
    ASSERT_TRUE(waitForIdle(thread));
    KwStatusArray& overlay = *model.statusArray();

    KwZoomWidget canvas;
    canvas.resize(400, 300);
    canvas.imageChangedSlot();
    canvas.viewTabChangedSlot(2);

    QImage upper(256, 256, QImage::Format_Mono);
    upper.fill(0);
    for (int v = 128; v < 256; ++v)
        for (int h = 0; h < 256; ++h)
            upper.setPixel(h, v, 1);
    // Unassigned only, so every stroke's Keep pixels leave the next round's highlight.
    constexpr quint8 kStatuses = SvPixelStatus::Unassigned;
    Brushing::setBrushSize(12);
    for (int round = 0; round < 3; ++round) {
        const QImage statusesAsked = overlay.overlayImage().copy();
        auto* stroke = new Brushing(Qt::green);
        stroke->beginStroke({60.0 + 80 * round, 40});
        stroke->strokeTo({60.0 + 80 * round, 200});
        thread.submit(new SvCmdSelect(&model, stroke, 15, SvPixelStatus::Keep, SvSelectMode::Exact, 0));
        // Two requests in quick succession: the second stops the first.
        overlay.highlightChanged(std::vector<bool>(256, true), Dv::colour::red, SvPixelStatus::Value(kStatuses));
        overlay.highlightChanged(upper, Dv::colour::hue, Dv::colour::lightness, SvPixelStatus::Value(kStatuses));
        // The canvas and a painter over the overlay and highlight, as the Workspace tab draws them.
        canvas.grab();
        QImage view(model.workspaceImage().size(), QImage::Format_ARGB32_Premultiplied);
        {
            QPainter painter(&view);
            painter.drawImage(0, 0, model.workspaceImage());
            painter.drawImage(0, 0, overlay.overlayImage());
            painter.drawImage(0, 0, overlay.highlightImage());
        }
        ASSERT_TRUE(waitForIdle(thread));
        const QImage want = upperLightness(model.workspaceImage(), statusesAsked, kStatuses);
        EXPECT_TRUE(QTest::qWaitFor([&] { return sameBits(overlay.highlightImage(), want); }, 30000)) << round;
    }
    // The strokes landed: Keep pixels under the last one.
    EXPECT_EQ(overlay.statusAt(220, 120), SvPixelStatus::Keep);
}

} // namespace highlight_race_test

} // namespace
