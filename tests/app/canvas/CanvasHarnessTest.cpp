// The canvas as a person sees it: a real window on a virtual X server (the xvfb-labelled test
// runs this under xvfb-run with the xcb platform), a photograph at zoom 1, a Keep Exact stroke
// painted with the mouse through the real engine, the pointer parked over the image, and a
// screenshot of the whole screen taken by ImageMagick's import and checked pixel by pixel.
#include "support/AppTestSupport.h"
#include "support/WindowManager.h"

#include "canvas/BrushingTool.h"
#include "canvas/ImageView.h"
#include "canvas/KwZoomWidget.h"
#include "canvas/SelectTool.h"
#include "canvas/TsWorkspace.h"
#include "engine/SorvaneThread.h"
#include "model/KwModel.h"
#include "model/KwRegion.h" // SelectTool.h needs it complete
#include "model/KwStatusArray.h"
#include "model/TsSourceImage.h"

#include "support/Photos.h"

#include <QApplication>
#include <QCursor>
#include <QVBoxLayout>
#include <QMouseEvent>
#include <QProcess>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#ifndef TESSARO_HARNESS_SHOT
#define TESSARO_HARNESS_SHOT "canvas-harness.png"
#endif

namespace {

// An unpremultiplied overlay colour over an opaque pixel.
QRgb over(QRgb top, QRgb under)
{
    const int a = qAlpha(top);
    auto mix = [a](int t, int u) { return (t * a + u * (255 - a) + 127) / 255; };
    return qRgb(mix(qRed(top), qRed(under)), mix(qGreen(top), qGreen(under)), mix(qBlue(top), qBlue(under)));
}

void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

} // namespace

TEST(CanvasHarness, StrokeOutlineAndMarginsOnScreen)
{
    if (const std::string why = screenshotSkipReason(); !why.empty())
        GTEST_SKIP() << why;
    const auto photo = tessaro::testsupport::loadPhoto("ColorfulCups", 640, 480);
    TESSARO_REQUIRE_PHOTO(photo);
    const QImage pixels = QImage(photo->data(), photo->width, photo->height, photo->rowBytes(),
                                 QImage::Format_RGBA8888)
                              .convertToFormat(QImage::Format_ARGB32);

    KwModel model;
    SorvaneThread thread;
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new ImageView;
    layout->addWidget(view, 1);
    KeepExactTool brush;
    layout->addWidget(BrushingTool::brushPanel());
    window.setGeometry(0, 0, 1000, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    ASSERT_TRUE(model.setImage(nullptr, 1, new TsSourceImage(pixels)));
    ASSERT_TRUE(waitForIdle(thread));
    ASSERT_EQ(model.resolutionDivisor(), 1);
    view->zoomTo100PercentSlot();
    brush.selectToolSlot();
    BrushingTool::sizeSpinBox()->setValue(20);
    QApplication::processEvents();
    KwZoomWidget* canvas = view->canvas();
    ASSERT_DOUBLE_EQ(canvas->zoom(), 1.0);
    const QPoint origin = canvas->imageRect().topLeft();
    ASSERT_GT(origin.x(), 0) << "the viewport is wider than the image: margins show";

    // The stroke: from (200, 240) to (440, 240) in image pixels, in steps of 20.
    sendMouse(canvas, QEvent::MouseButtonPress, origin + QPoint(200, 240), Qt::LeftButton, Qt::LeftButton);
    for (int x = 220; x <= 440; x += 20)
        sendMouse(canvas, QEvent::MouseMove, origin + QPoint(x, 240), Qt::NoButton, Qt::LeftButton);
    sendMouse(canvas, QEvent::MouseButtonRelease, origin + QPoint(440, 240), Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(waitForIdle(thread));
    ASSERT_EQ(model.statusAt(320, 240), 2);

    // Park the pointer over the image; the outline follows it.
    const QPoint parked(320, 400);
    QCursor::setPos(canvas->mapToGlobal(origin + parked));
    // The X server moves the pointer and tells the canvas.
    EXPECT_TRUE(QTest::qWaitFor([&] { return canvas->brushPositionValid() && canvas->brushPosition() == parked; }, 30000));
    ASSERT_TRUE(canvas->brushPositionValid());
    ASSERT_EQ(canvas->brushPosition(), parked);

    const QString path = QStringLiteral(TESSARO_HARNESS_SHOT);
    QFile::remove(path);
    ASSERT_TRUE(RunningWindowManager::drawnOnServer());
    ASSERT_EQ(QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}), 0);
    const QImage shot = QImage(path).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull()) << path.toStdString();
    const QPoint screenOrigin = canvas->mapToGlobal(origin);
    auto screen = [&](QPoint imagePoint) { return shot.pixel(screenOrigin + imagePoint); };

    const QImage& overlay = model.statusArray()->overlayImage();
    for (int x = 210; x <= 430; x += 11) {
        const QPoint p(x, 240);
        const QRgb expected = over(overlay.pixel(p), pixels.pixel(p));
        EXPECT_LE(pixelDifference(screen(p), expected), 3) << "Keep tint at " << x;
        EXPECT_GT(pixelDifference(expected, pixels.pixel(p)), 10) << "the tint shows at " << x;
    }
    for (QPoint p : {QPoint(20, 20), QPoint(600, 60), QPoint(100, 450), QPoint(560, 300)})
        EXPECT_LE(pixelDifference(screen(p), pixels.pixel(p)), 2) << "photo at " << p.x() << "," << p.y();
    const QRgb window_ = canvas->palette().color(QPalette::Window).rgb();
    for (QPoint p : {QPoint(-5, 100), QPoint(645, 300)})
        EXPECT_EQ(screen(p) | 0xff000000u, window_ | 0xff000000u) << "margin at " << p.x();
    int ring = 0;
    for (int k = 0; k < 16; ++k) {
        const double a = k * M_PI / 8;
        const QPoint p = parked + QPoint(int(std::lround(10 * std::cos(a))), int(std::lround(10 * std::sin(a))));
        ring += pixelDifference(screen(p), pixels.pixel(p)) > 25;
    }
    EXPECT_GE(ring, 12) << "the outline ring around the pointer";

    model.closeImage();
    waitForIdle(thread);
}
