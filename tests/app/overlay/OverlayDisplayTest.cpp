// The overlay's display kept up to date only where the statuses changed, on the real engine:
// after each of a sequence of marks (at the image's edges and corners, one that changes
// nothing, a Local click with its auto complex, Auto-Fill, undo and redo, a new session, new
// colours) the overlay copy holds exactly the engine's bytes and its display exactly their
// whole conversion; the canvas paints what a whole conversion paints; drawing the display
// paints what drawing the pixmap of a whole conversion painted, and the working copy's
// pixmap what the toolkit's pixmap of its pixels painted.

#include "support/AppTestSupport.h"

#include "canvas/ImageView.h"
#include "canvas/KwZoomWidget.h"
#include "engine/SorvaneThread.h"
#include "model/Brushing.h"
#include "model/KwModel.h"
#include "model/KwStatusArray.h"
#include "model/SegmentationStuff.h"
#include "model/SvCmdSelect.h"
#include "model/SvCmdUndoRedo.h"
#include "model/TsSourceImage.h"

#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

/// A grained blue ground with a red disc in the middle and a green block at the top right:
/// objects for a Local click and edges for the auto complex.
QImage shapesImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    const QPointF centre(width / 2.0, height / 2.0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int grain = (x * 7 + y * 13) % 5;
            QRgb c = qRgb(30 + grain, 60 + grain, 190 + grain);
            if (QLineF(centre, QPointF(x, y)).length() < height / 4.0)
                c = qRgb(200 + grain, 50, 40);
            else if (x > width * 3 / 4 && y < height / 4)
                c = qRgb(40, 180 + grain, 60);
            image.setPixel(x, y, c);
        }
    return image;
}

Brushing* dab(QPointF at)
{
    auto* stroke = new Brushing(Qt::green);
    stroke->beginStroke(at);
    return stroke;
}

Brushing* line(QPointF from, QPointF to)
{
    auto* stroke = new Brushing(Qt::green);
    stroke->beginStroke(from);
    stroke->strokeTo(to);
    return stroke;
}

/// The first pixel where two images differ, or an empty text.
std::string firstDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return "size or format differs";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return {};
}

/// Whether the overlay copy holds exactly the engine's bytes.
std::string overlayAgainstEngine(const QImage& overlay, const QImage& engine)
{
    if (overlay.size() != engine.size())
        return "size differs";
    for (int y = 0; y < engine.height(); ++y)
        for (int x = 0; x < engine.width(); ++x)
            if (overlay.constScanLine(y)[x] != engine.constScanLine(y)[x])
                return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return {};
}

class OverlayDisplay : public ::testing::TestWithParam<int> {
protected:
    OverlayDisplay()
    {
        host.resize(260, 200);
        canvas = new KwZoomWidget;
        canvas->setParent(&host);
        canvas->viewTabChangedSlot(ImageView::Workspace);
    }
    ~OverlayDisplay() override
    {
        model.closeImage();
        waitForIdle(thread);
        delete canvas;
    }

    void open(const QImage& pixels)
    {
        ASSERT_TRUE(model.setImage(nullptr, 1, new TsSourceImage(pixels)));
        ASSERT_TRUE(waitForIdle(thread));
        if (GetParam() != 1) {
            model.changeResolution(GetParam());
            ASSERT_TRUE(waitForIdle(thread));
        }
        ASSERT_EQ(model.resolutionDivisor(), GetParam());
        model.segmentation()->analyseImage();
        ASSERT_TRUE(waitForIdle(thread));
        ASSERT_TRUE(model.segmentation()->hasSegmentation());
        canvas->setZoom(true, 1.3);
    }

    void run(SorvaneCommand* command)
    {
        thread.submit(command);
        ASSERT_TRUE(waitForIdle(thread));
    }

    void select(Brushing* stroke, int statusClass, int mode = SvSelectMode::Exact)
    {
        run(new SvCmdSelect(&model, stroke, 15, statusClass, mode, 0));
    }

    /// The overlay after a step, as the canvas shows it: the copy against the engine's bytes,
    /// the display against the whole conversion of the copy.
    void expectWholeConversion(const char* step)
    {
        SCOPED_TRACE(step);
        (void)canvas->grab(); // a paint: the display catches up as it does on screen
        KwStatusArray& overlay = *model.statusArray();
        EXPECT_EQ(overlayAgainstEngine(overlay.overlayImage(), model.statusQImage()), "");
        const QImage whole = overlay.overlayImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(firstDifference(overlay.overlayDisplay(), whole), "");
    }

    KwModel model;
    SorvaneThread thread;
    QWidget host;
    KwZoomWidget* canvas = nullptr;
};

TEST_P(OverlayDisplay, AfterEachPartialChangeTheCanvasShowsTheWholeConversion)
{
    const int w = 160;
    const int h = 120;
    open(shapesImage(w, h));
    Brushing::setBrushSize(6);
    expectWholeConversion("a new session");
    select(line({40, 30}, {60, 40}), SvPixelStatus::Keep);
    expectWholeConversion("an Exact stroke inside");
    select(dab({0, 0}), SvPixelStatus::Delete); // with its auto complex
    expectWholeConversion("the top left corner");
    select(dab({w - 1.0, h - 1.0}), SvPixelStatus::Keep);
    expectWholeConversion("the bottom right corner");
    select(line({w - 1.0, 10}, {w - 1.0, h - 10.0}), SvPixelStatus::Delete);
    expectWholeConversion("the right edge");
    select(dab({w - 1.0, h - 1.0}), SvPixelStatus::Keep);
    expectWholeConversion("a mark that changes nothing");

    // A copy someone holds (a highlight run, the colour workspace) keeps its bytes.
    const QImage held = model.statusArray()->overlayImage();
    const QImage heldBytes = held.copy();
    select(dab({w / 2.0, h / 2.0}), SvPixelStatus::Keep, SvSelectMode::Local);
    expectWholeConversion("a Local click");
    EXPECT_EQ(firstDifference(held, heldBytes), "");
    EXPECT_NE(firstDifference(held, model.statusArray()->overlayImage()), "");

    model.autoFillImageSlot();
    ASSERT_TRUE(waitForIdle(thread));
    expectWholeConversion("Auto-Fill");
    run(new SvCmdUndo(&model));
    expectWholeConversion("undo");
    run(new SvCmdRedo(&model));
    expectWholeConversion("redo");
    model.statusArray()->setMaskOpacity(0.8);
    expectWholeConversion("new colours");

    // The canvas's picture after all the partial updates is the picture after a whole one.
    const QImage partial = canvas->grab().toImage();
    model.statusArray()->statusImageUpdated();
    model.statusArray()->setMaskOpacity(0.8);
    EXPECT_EQ(firstDifference(partial, canvas->grab().toImage()), "");

    // A new session of another size, after marks.
    model.closeImage();
    ASSERT_TRUE(waitForIdle(thread));
    open(shapesImage(w - 30, h + 10));
    expectWholeConversion("a second session");
    select(line({5, 5}, {40, 70}), SvPixelStatus::Keep);
    expectWholeConversion("a stroke in the second session");
}

INSTANTIATE_TEST_SUITE_P(Divisors, OverlayDisplay, ::testing::Values(1, 2));

/// What a drawing of a layer over the image rectangle visible (from the layer's source
/// rectangle) paints on a grey canvas at zoom, as the canvas's painter draws it.
template <class Draw>
QImage paintedAt(double zoom, QRectF visible, QRectF source, const Draw& draw)
{
    QPixmap target(int(visible.width() * zoom) + 8, int(visible.height() * zoom) + 8);
    target.fill(QColor(90, 120, 150));
    QPainter p(&target);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.setTransform(QTransform().translate(3, 2).scale(zoom, zoom));
    draw(p, visible, source);
    p.end();
    return target.toImage();
}

// The canvas draws the display image where it drew a pixmap of the whole conversion: the
// same pixels at any zoom and workspace scale.
TEST(DisplayPainting, TheOverlayDisplayPaintsAsThePixmapOfTheWholeConversionDid)
{
    QImage overlay(37, 23, QImage::Format_Indexed8);
    const QList<QRgb> table = KwStatusArray::overlayColourTable(Qt::green, Qt::red, Qt::blue, Qt::yellow, 0.45);
    overlay.setColorTable(table);
    for (int y = 0; y < overlay.height(); ++y)
        for (int x = 0; x < overlay.width(); ++x)
            overlay.setPixel(x, y, uint((x * 5 + y * 3) % 64));
    const QImage whole = overlay.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QPixmap pixmap = QPixmap::fromImage(whole);
    for (const auto& [zoom, divisor] : {std::pair{1.0, 1}, {3.5, 1}, {0.37, 2}, {2.0, 2}, {1.7, 4}}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom) + ", divisor " + std::to_string(divisor));
        const QRectF visible(0, 0, overlay.width() * divisor, overlay.height() * divisor);
        const QRectF source(0, 0, overlay.width(), overlay.height());
        const QImage before =
            paintedAt(zoom, visible, source, [&](QPainter& p, QRectF v, QRectF s) { p.drawPixmap(v, pixmap, s); });
        const QImage now =
            paintedAt(zoom, visible, source, [&](QPainter& p, QRectF v, QRectF s) { p.drawImage(v, whole, s); });
        EXPECT_EQ(firstDifference(now, before), "");
    }
}

// The working copy's pixmap (the Cut-out tab's picture) is converted by the toolkit and
// adopted; it paints what the toolkit's own pixmap of the image painted, opaque (which the
// toolkit kept as RGB32) or not.
TEST(DisplayPainting, TheCutoutPixmapPaintsAsTheToolkitsPixmapOfTheImageDid)
{
    for (const bool opaque : {true, false}) {
        QImage pixels(29, 17, QImage::Format_ARGB32);
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x)
                pixels.setPixel(x, y, qRgba(x * 8, y * 14, 200 - x * 3, opaque ? 255 : (x * 37 + y * 11) % 256));
        TsSourceImage source(pixels);
        const TsSourceImage working(TsSourceImage::WorkingCopy{}, source);
        const QPixmap before = QPixmap::fromImage(working.displayImage());
        const QPixmap& now = working.displayPixmap();
        for (const double zoom : {1.0, 2.5, 0.6}) {
            SCOPED_TRACE(std::string(opaque ? "opaque" : "transparent") + ", zoom " + std::to_string(zoom));
            const QRectF r(0, 0, pixels.width(), pixels.height());
            const auto draw = [](const QPixmap& pm) {
                return [&pm](QPainter& p, QRectF v, QRectF s) { p.drawPixmap(v, pm, s); };
            };
            EXPECT_EQ(firstDifference(paintedAt(zoom, r, r, draw(now)), paintedAt(zoom, r, r, draw(before))), "");
        }
    }
}

} // namespace
