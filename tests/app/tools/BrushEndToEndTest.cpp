// A Keep Exact drag across the canvas over a real photograph, through the real engine,
// offscreen: one select command, Keep in the status image under the stroke and nowhere else,
// and the Keep tint over the photograph where the canvas shows the stroke.

#include "support/AppTestSupport.h"

#include "canvas/BrushingTool.h"
#include "canvas/KwZoomWidget.h"
#include "canvas/SelectTool.h"
#include "engine/SorvaneThread.h"
#include "model/KwModel.h"
#include "model/KwStatusArray.h"
#include "model/SvCmdSelect.h"
#include "model/TsSourceImage.h"

#include "support/Photos.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

using tessaro::testsupport::loadPhoto;

// One test sends mouse events to a canvas showing a photograph, lets the engine thread work off
// the resulting command, then checks the status image and a grab of the canvas. The image must be
// set and the thread idle before the drag, and idle again before any result is read. Zoom 1.0 and
// a resolution divisor of 1 make canvas, photograph and status coordinates equal, so the same
// points serve for all three.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The first QImage only wraps the photograph's buffer; the conversion to another format makes a
// copy of its own, so the result may outlive the photo.
QImage toImage(const tessaro::testsupport::Photo& photo)
{
    return QImage(photo.data(), photo.width, photo.height, photo.rowBytes(), QImage::Format_RGBA8888)
        .convertToFormat(QImage::Format_ARGB32);
}

// Delivery is synchronous: the widget has handled the event on return. The held buttons are the
// state after the event, so a release passes none.
void sendMouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

class BrushEndToEnd : public ::testing::Test {
protected:
    // Options stored by an earlier test must not change the brush or the mask colours.
    BrushEndToEnd() { QSettings().clear(); }
    ~BrushEndToEnd() override
    {
        // Closing the image can start commands, so the thread is drained while both members still
        // exist.
        model.closeImage();
        waitForIdle(thread);
    }

    // The status image has one byte per pixel, so the column indexes the scan line directly.
    int statusAt(int x, int y) const { return model.statusQImage().constScanLine(y)[x]; }

    KwModel model;
    SorvaneThread thread;
};

TEST_F(BrushEndToEnd, AKeepExactDragOnAPhotoSelectsOnceAndShowsKeepUnderTheStroke)
{
    const auto photo = loadPhoto("ColorfulCups", kWidth, kHeight);
    TESSARO_REQUIRE_PHOTO(photo);
    ASSERT_TRUE(model.setImage(nullptr, 1, new TsSourceImage(toImage(*photo))));
    ASSERT_TRUE(waitForIdle(thread));
    ASSERT_EQ(model.resolutionDivisor(), 1);

    NoTool none;
    KeepExactTool keep;
    ASSERT_TRUE(keep.installSlot());
    BrushingTool::setBrushSize(12);
    KwZoomWidget canvas;
    canvas.setZoom(true, 1.0);
    canvas.show();
    ASSERT_EQ(canvas.imageRect(), QRect(0, 0, kWidth, kHeight));

    int selects = 0;
    // The counting ends with this scope: commands the fixture's teardown starts find no counter.
    QObject counting;
    // With an object of the test's thread as context, the lambda runs in that thread and the
    // counter needs no lock.
    QObject::connect(&thread, &SorvaneThread::commandStarted, &counting,
        [&](SorvaneCommand* command) { selects += dynamic_cast<SvCmdSelect*>(command) != nullptr; });
    sendMouse(canvas, QEvent::MouseButtonPress, {100, 120}, Qt::LeftButton, Qt::LeftButton);
    // Twenty moves, 5 px apart, closer together than the 12 px brush is wide.
    for (int x = 105; x <= 200; x += 5)
        sendMouse(canvas, QEvent::MouseMove, {x, 120}, Qt::NoButton, Qt::LeftButton);
    sendMouse(canvas, QEvent::MouseButtonRelease, {200, 120}, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(waitForIdle(thread));
    EXPECT_EQ(selects, 1);

    for (int x = 100; x <= 200; x += 10)
        EXPECT_EQ(statusAt(x, 120), SvPixelStatus::Keep) << x;
    int keepPixels = 0;
    QRect keepBounds;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (statusAt(x, y) == SvPixelStatus::Keep) {
                ++keepPixels;
                // Uniting with a null rectangle gives the other one, so the first Keep pixel
                // starts the bounds.
                keepBounds |= QRect(x, y, 1, 1);
            }
    EXPECT_GE(keepPixels, 100 * 10);
    // A radius of 6 around the line reaches x 94 to 206 and y 114 to 126; the rectangle allows 2
    // px more on each side.
    EXPECT_TRUE(QRect(92, 112, 116, 16).contains(keepBounds)) << "the 12 px brush along y = 120 from x = 100 to 200";
    EXPECT_EQ(statusAt(150, 60), SvPixelStatus::Unassigned);

    // The Workspace tab shows the stroke in the Keep tint over the photograph, and the
    // photograph alone beside it (the pointer's outline sits at the stroke's end).
    canvas.viewTabChangedSlot(2);
    const QImage shot = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage& photoPixels = model.sourceImage()->displayImage();
    const QRgb tint = model.statusArray()->overlayImage().color(SvPixelStatus::Keep);
    ASSERT_GT(qAlpha(tint), 64) << "a tint that shows";
    for (QPoint at : {QPoint(110, 120), QPoint(130, 118), QPoint(160, 122)}) {
        SCOPED_TRACE(testing::Message() << at.x() << ", " << at.y());
        const QColor seen = shot.pixelColor(at);
        const QColor under = photoPixels.pixelColor(at);
        // Ordinary alpha blending: with alpha 128, a tint red of 0 over a photograph red of 200
        // gives about 100. The tolerance of 3 absorbs rounding.
        const double a = qAlpha(tint) / 255.0;
        EXPECT_NEAR(seen.red(), qRed(tint) * a + under.red() * (1 - a), 3);
        EXPECT_NEAR(seen.green(), qGreen(tint) * a + under.green() * (1 - a), 3);
        EXPECT_NEAR(seen.blue(), qBlue(tint) * a + under.blue() * (1 - a), 3);
    }
    for (QPoint at : {QPoint(150, 60), QPoint(40, 200)}) {
        const QColor seen = shot.pixelColor(at);
        const QColor under = photoPixels.pixelColor(at);
        EXPECT_NEAR(seen.red(), under.red(), 2) << at.x() << ", " << at.y();
        EXPECT_NEAR(seen.green(), under.green(), 2);
        EXPECT_NEAR(seen.blue(), under.blue(), 2);
    }
}

} // namespace
