// What the canvas paints, read back from grab().
#include "CanvasFixture.h"

#include "canvas/BrushFootprint.h"
#include "canvas/BrushingTool.h"
#include "canvas/CanvasGeometry.h"
#include "canvas/SelectTool.h"
#include "model/Brushing.h"
#include "model/ForcedEdge.h"
#include "model/KwRegion.h" // SelectTool.h needs it complete
#include "model/MonoImages.h"
#include "model/SegmentationStuff.h"
#include "support/AppTestSupport.h"
#include "support/FakeSorvane.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

// The application's resources live in a static library. The toolkit's macro declares their
// loader in the namespace it stands in, so it is called from the global one.
static void loadCanvasRenderResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace canvas_render_test {

using namespace canvastest;

namespace {

QRgb windowColour(const QWidget& w)
{
    return w.palette().color(QPalette::Window).rgb() | 0xff000000u;
}

} // namespace

TEST(CanvasRendering, NothingBeforeATabWithoutAnImageOrAtZeroSizeButTheWindowColour)
{
    struct Case {
        const char* what;
        QImage image;
        double zoom;
        int tab;
    };
    const Case cases[] = {
        {"before a tab", patternImage(20, 20), 1.0, 0},
        {"no image", QImage(), 1.0, 2},
        {"zoomed to nothing", patternImage(20, 20), 0.01, 1},
    };
    for (const Case& c : cases) {
        CanvasFixture f(c.image, {60, 40}, c.zoom, c.tab);
        const QImage shot = f.grab();
        const QRgb window = windowColour(f.canvas());
        for (QPoint p : {QPoint(0, 0), QPoint(30, 20), QPoint(59, 39)})
            EXPECT_EQ(shot.pixel(p), window) << c.what;
    }
}

TEST(CanvasRendering, SourcePixelsAsBlocksWithTheWindowColourInTheMargins)
{
    const QImage image = patternImage(100, 50);
    CanvasFixture f(image, {400, 300}, 4.0, 1);
    ASSERT_EQ(f.canvas().imageRect(), QRect(0, 50, 400, 200));
    const QImage shot = f.grab();
    const QRgb window = windowColour(f.canvas());
    for (int x = 0; x < 400; x += 7) {
        EXPECT_EQ(shot.pixel(x, 49), window);
        EXPECT_EQ(shot.pixel(x, 250), window);
    }
    for (int y = 0; y < 50; y += 3)
        for (int x = 0; x < 100; x += 3)
            for (QPoint d : {QPoint(0, 0), QPoint(3, 0), QPoint(0, 3), QPoint(3, 3)})
                ASSERT_EQ(shot.pixel(QPoint(4 * x, 50 + 4 * y) + d), image.pixel(x, y)) << x << "," << y;
    // One pixel wider than the image: it sits at (0, 0) and the last column is margin.
    CanvasFixture narrow(image, {101, 50}, 1.0, 1);
    ASSERT_EQ(narrow.canvas().imageRect(), QRect(0, 0, 100, 50));
    const QImage narrowShot = narrow.grab();
    EXPECT_EQ(narrowShot.pixel(100, 20), window);
    EXPECT_EQ(narrowShot.pixel(99, 20), image.pixel(99, 20));
}

// While a camera photo's workspace image is being reduced (a band held in the fake engine),
// the Workspace tab shows the photo from its display pixels; once the reduction is in, the
// canvas repaints by itself from the workspace image.
TEST(CanvasRendering, TheWorkspaceTabShowsThePictureWhileItsReductionRuns)
{
    FakeSorvane fake;
    const QImage pixels = patternImage(2400, 1800); // reduced apart
    fake.hold("SvScaleImage");
    CanvasFixture f(pixels, QSize(120, 90), 1.0, 2, 8); // the Workspace tab at divisor 8
    f.host().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.host()));
    const QImage shown = f.grab();
    ASSERT_EQ(shown.size(), pixels.size());
    EXPECT_EQ(shown, pixels.convertToFormat(QImage::Format_RGB32));
    ASSERT_TRUE(fake.waitUntilHeld());
    EXPECT_FALSE(f.source().workspaceReady());

    PaintRecorder paints(f.canvas());
    fake.release();
    const QDeadlineTimer deadline(5000);
    while (paints.region().isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    EXPECT_FALSE(paints.region().isEmpty()) << "repainted once the workspace image was in";
    EXPECT_TRUE(f.source().workspaceReady());
    EXPECT_EQ(f.source().workspaceImage().size(), QSize(300, 225));
}

TEST(CanvasRendering, WorkspaceBackgroundScalesWithTheZoomAndTheCutoutOneKeepsItsPeriod)
{
    loadCanvasRenderResources();
    const QPixmap tile(QStringLiteral(":images/background_checker.png"));
    ASSERT_EQ(tile.size(), QSize(32, 32));
    const QRgb light = tile.toImage().pixel(0, 0);
    const QRgb dark = tile.toImage().pixel(16, 0);
    ASSERT_NE(light, dark);
    struct Case {
        int tab;
        double zoom;
        int period; // widget pixels per square
    };
    const Case cases[] = {{2, 1.0, 16}, {2, 2.0, 32}, {4, 1.0, 16}, {4, 2.0, 16}};
    for (const Case& c : cases) {
        // A transparent image shows the background everywhere.
        CanvasFixture f(filledImage(64, 64, qRgba(0, 0, 0, 0)), {64, 64}, c.zoom, c.tab);
        canvashooks::Hooks hooks;
        hooks.backgroundBrush = [&] { return QBrush(tile); };
        canvashooks::setHooks(hooks);
        const QImage shot = f.grab();
        for (int x = 0; x < 64; x += 4)
            EXPECT_EQ(shot.pixel(x, 1) | 0xff000000u, ((x / c.period) % 2 ? dark : light) | 0xff000000u)
                << "tab " << c.tab << " zoom " << c.zoom << " x " << x;
    }
}

TEST(CanvasRendering, ObjectEdgesAreOnePixelAtZoom16AndOnlyWhileShown)
{
    CanvasFixture f(filledImage(20, 10, qRgb(255, 255, 255)), {320, 160}, 16.0, 2);
    float points[] = {2, 5, 15, 5};
    SvOutline line{points, 2, 0};
    SvSession session{};
    session.outlines = &line;
    session.outlineCount = 1;
    f.model().segmentation()->setSession(&session);
    for (bool shown : {true, false}) {
        canvashooks::Hooks hooks;
        hooks.showObjectEdges = [shown] { return shown; };
        canvashooks::setHooks(hooks);
        const QImage shot = f.grab();
        int blueRows = 0;
        for (int y = 0; y < 160; ++y)
            blueRows += shot.pixel(100, y) == qRgb(0, 0, 255);
        EXPECT_EQ(blueRows, shown ? 1 : 0);
    }
    f.model().segmentation()->setSession(nullptr);
}

TEST(CanvasRendering, TargetsAreFiveWidgetPixelsWideAtAnyZoom)
{
    // Centre lines on half pixels, so a 5-pixel pen covers 5 whole rows.
    struct Case {
        double zoom;
        double y;
    };
    for (const Case& c : {Case{1.0, 20.5}, Case{8.0, 20.0625}}) {
        CanvasFixture f(filledImage(40, 40, qRgb(255, 255, 255)), {int(40 * c.zoom), int(40 * c.zoom)}, c.zoom, 2);
        auto* edge = new ForcedEdge(&f.model(), 2, c.y, 4);
        edge->polygon().addPoint(QPointF(38, c.y));
        const QImage shot = f.grab();
        const int x = int(20 * c.zoom);
        int rows = 0;
        for (int y = 0; y < shot.height(); ++y)
            rows += qBlue(shot.pixel(x, y)) < 128; // the outline colour has no blue
        EXPECT_EQ(rows, 5) << c.zoom;
    }
}

TEST(CanvasRendering, FootprintIsTheDabOfAStroke)
{
    // Fractional centres and odd and even sizes: the footprint's bits equal the pixels one
    // dab of a real stroke paints at the same point.
    CanvasFixture f(filledImage(64, 64, qRgb(128, 128, 128)), {64, 64}, 1.0, 2);
    for (QPointF c : {QPointF(20.5, 20.5), QPointF(21.25, 19.75), QPointF(30, 30)}) {
        for (double size : {1.0, 4.0, 7.0, 12.0}) {
            Brushing::setBrushSize(size);
            Brushing stroke(Qt::red);
            stroke.beginStroke(c); // divisor 1: image point = workspace point
            const BrushFootprint fp = brushFootprint(c, size);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    const QPoint in = QPoint(x, y) - fp.origin;
                    const int bit = fp.bits.valid(in) ? fp.bits.pixelIndex(in) : 0;
                    ASSERT_EQ(bit, stroke.pixelIndex(x, y)) << c.x() << "," << c.y() << " size " << size
                                                            << " at " << x << "," << y;
                }
        }
    }
}

TEST(CanvasRendering, BrushOutlineFootprintAndCross)
{
    // The footprint shows only where a workspace pixel is larger than a screen pixel; the
    // centre cross spans 4 to 8 screen pixels and the outline area is at least 16 across.
    struct Case {
        double zoom;
        int size;
        QPoint probe; // inside the footprint, off the outline and the cross
        bool tinted;
    };
    const Case cases[] = {{1.0, 20, {5, 5}, false}, {2.0, 20, {10, 10}, true}};
    for (const Case& c : cases) {
        const QRgb grey = qRgb(128, 128, 128);
        CanvasFixture f(filledImage(100, 100, grey), {int(100 * c.zoom), int(100 * c.zoom)}, c.zoom, 2);
        KeepExactTool brush;
        brush.selectToolSlot();
        BrushingTool::sizeSpinBox()->setValue(c.size);
        const QPoint centre(int(50 * c.zoom), int(50 * c.zoom));
        f.canvas().setBrushPosition(centre);
        const QImage shot = f.grab();
        EXPECT_EQ(shot.pixel(centre + c.probe) != grey, c.tinted) << c.zoom;
        EXPECT_EQ(shot.pixel(centre + QPoint(int(40 * c.zoom), 0)), grey); // outside the brush
    }

    CanvasFixture f(filledImage(100, 100, qRgb(128, 128, 128)), {100, 100}, 1.0, 2);
    KeepExactTool brush;
    brush.selectToolSlot();
    BrushingTool::sizeSpinBox()->setValue(1);
    f.canvas().setBrushPosition({50, 50});
    const QImage shot = f.grab();
    // The mark is drawn in the cursor colour at alpha 220.
    const QColor c = brush.cursorColour();
    auto over = [](int top, int under) { return (top * 220 + under * 35 + 127) / 255; };
    const QRgb colour = qRgb(over(c.red(), 128), over(c.green(), 128), over(c.blue(), 128));
    for (QPoint arm : {QPoint(1, 0), QPoint(0, 1), QPoint(-1, 0), QPoint(0, -1)}) {
        for (int d = 5; d <= 7; ++d)
            EXPECT_LE(pixelDifference(shot.pixel(QPoint(50, 50) + d * arm), colour), 2) << d;
        EXPECT_EQ(shot.pixel(QPoint(50, 50) + 2 * arm), qRgb(128, 128, 128));
        EXPECT_EQ(shot.pixel(QPoint(50, 50) + 10 * arm), qRgb(128, 128, 128));
    }
    EXPECT_GE(f.canvas().outlineRect().width(), 16);
    EXPECT_GE(f.canvas().outlineRect().height(), 16);
}

TEST(CanvasRendering, WashTintsEachRepaintFifteenLevelsApart)
{
    CanvasFixture f(filledImage(20, 20, qRgb(255, 255, 255)), {20, 20}, 1.0, 1);
    f.grab(); // the first paint makes the action
    QAction* wash = f.canvas().washAction();
    ASSERT_NE(wash, nullptr);
    EXPECT_EQ(wash->shortcut(), QKeySequence(QStringLiteral("Shift+F6")));
    EXPECT_FALSE(wash->isChecked());
    EXPECT_EQ(f.grab().pixel(5, 5), qRgb(255, 255, 255));
    wash->setChecked(true);
    // alpha 70 over white: level l shows as 255 - 70 (255 - l) / 255 in red and green.
    QRgb last = f.grab().pixel(5, 5);
    for (int i = 0; i < 3; ++i) {
        const QRgb next = f.grab().pixel(5, 5);
        EXPECT_NEAR(std::abs(qRed(next) - qRed(last)), 15 * 70 / 255.0, 1.0);
        EXPECT_EQ(qRed(next), qGreen(next));
        EXPECT_LT(qBlue(next), 255 - 60); // blue is washed to 0
        last = next;
    }
}

TEST(CanvasRendering, OutlineRepaintIsTheUnionOfTheOldAndNewAreas)
{
    // A 20-pixel brush at zoom 1 moved by 5 pixels repaints exactly the union of the two
    // outline areas, 29 × 24.
    CanvasFixture f(filledImage(400, 300, qRgb(128, 128, 128)), {400, 300}, 1.0, 2);
    KeepExactTool brush;
    brush.selectToolSlot();
    BrushingTool::sizeSpinBox()->setValue(20);
    PaintRecorder painted(f.canvas());
    f.host().show();
    QApplication::processEvents();
    f.mouse(QEvent::MouseMove, {100, 100});
    QApplication::processEvents();
    EXPECT_EQ(f.canvas().outlineRect(), QRect(88, 88, 24, 24));
    painted.clear();
    f.mouse(QEvent::MouseMove, {105, 100});
    QApplication::processEvents();
    EXPECT_EQ(painted.region(), QRegion(88, 88, 29, 24));
}

TEST(CanvasRendering, AZoomToTheSameCanvasSizeStillPlacesAndRepaints)
{
    // 100 × 50 in 400 × 300: zooms 1 and 2 both leave the canvas at the viewport's size.
    CanvasFixture f(patternImage(100, 50), {400, 300}, 1.0, 1);
    f.host().show();
    QApplication::processEvents();
    ASSERT_EQ(f.canvas().size(), QSize(400, 300));
    EXPECT_EQ(f.canvas().imageRect(), QRect(150, 125, 100, 50));
    PaintRecorder painted(f.canvas());
    f.canvas().setZoom(true, 2.0);
    QApplication::processEvents();
    EXPECT_EQ(f.canvas().size(), QSize(400, 300));
    EXPECT_EQ(f.canvas().imageRect(), QRect(100, 100, 200, 100));
    EXPECT_TRUE(painted.region().contains(QRect(0, 0, 400, 300)));

    f.canvas().setZoom(true, 8.0);
    EXPECT_EQ(f.canvas().size(), QSize(800, 400));
    EXPECT_EQ(f.canvas().imageRect(), QRect(0, 0, 800, 400));
}

TEST(CanvasRendering, PatchPreviewIsClippedToThePatchUntilThePatchGoes)
{
    // Divisor 2: a Patch mask of 10 × 10 workspace pixels at (5, 5), inside only its left
    // half. The cut-out is transparent, so the preview shows the red background.
    const QRgb grey = qRgb(128, 128, 128);
    CanvasFixture f(filledImage(60, 60, grey), {60, 60}, 1.0, 2, 2, filledImage(60, 60, qRgba(0, 0, 0, 0)));
    useRedBackground();
    auto* patch = new KwRegion(&f.model());
    patch->setMask(leftHalfPatchMask());
    patch->addToModel();
    const QImage before = patch->mask().copy();
    f.model().setPreviewRect(0, 0, 60, 60);
    f.canvas().patchPreviewAvailableSlot(patch);
    EXPECT_EQ(f.canvas().previewRegion(), QRegion(10, 10, 10, 20));
    EXPECT_EQ(patch->mask(), before) << "the Patch's own mask is left as it was";
    EXPECT_EQ(patch->mask().colorTable(), before.colorTable());

    QImage shot = f.grab();
    EXPECT_EQ(shot.pixel(12, 15), qRgb(255, 0, 0));  // inside the Patch
    EXPECT_EQ(shot.pixel(25, 15), grey);             // in the mask's box, outside the Patch
    EXPECT_EQ(shot.pixel(40, 40), grey);

    delete patch; // the preview's Patch goes: the rectangle preview shows, outlined in white
    EXPECT_EQ(f.canvas().previewOwner(), nullptr);
    shot = f.grab();
    EXPECT_EQ(shot.pixel(40, 40), qRgb(255, 0, 0));
    EXPECT_GT(qGreen(shot.pixel(0, 30)), 100); // the white edge, antialiased on the border

    f.canvas().clearPreview();
    EXPECT_TRUE(f.canvas().previewRegion().isEmpty());
    EXPECT_EQ(f.model().previewRect(), nullptr);
    EXPECT_EQ(f.grab().pixel(40, 40), grey);
}

} // namespace canvas_render_test
