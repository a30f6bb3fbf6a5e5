// The navigator's thumbnail geometry and mouse, the zoom box and slider of its window, the
// nudge slider and the bitmap cursors.
#include "model/KwModel.h"
#include "model/TsSourceImage.h"
#include "support/CursorFromBitmaps.h"
#include "shell/Navigator.h"
#include "shell/NavigatorWindow.h"
#include "shell/Slider.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The process's model holds a plain image of the given size while it lives.
class Document {
public:
    // The model gets raw pointers while this object keeps ownership, so a Document has to outlive
    // whatever reads the images through the model. The working copy is built from source_, which
    // is why the source is made first.
    explicit Document(QSize size)
    {
        QImage pixels(size, QImage::Format_ARGB32);
        pixels.fill(qRgb(90, 140, 60));
        source_ = std::make_unique<TsSourceImage>(pixels);
        working_ = std::make_unique<TsSourceImage>(TsSourceImage::WorkingCopy{}, *source_);
        KwModel::instance()->setImages(source_.get(), working_.get());
    }
    // The destructor body runs before the members are destroyed, so the model drops its pointers
    // while the images still exist.
    ~Document() { KwModel::instance()->setImages(nullptr, nullptr); }

private:
    // Members are destroyed in reverse order, so working_ goes before the source_ it was made
    // from.
    std::unique_ptr<TsSourceImage> source_;
    std::unique_ptr<TsSourceImage> working_;
};

// Delivers the event synchronously, so signals it causes can be counted on return. As in Qt's own
// events, a move has no causing button and reports the held ones through buttons.
void send(QWidget& w, QEvent::Type type, QPoint p, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(p), w.mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

void press(QWidget& w, QPoint p) { send(w, QEvent::MouseButtonPress, p, Qt::LeftButton); }
void drag(QWidget& w, QPoint p) { send(w, QEvent::MouseMove, p, Qt::LeftButton); }

// The scale is the smaller of the two side ratios, and the spare room is halved. For 1000 x 500 in
// 160 x 200 that is min(0.16, 0.4) = 0.16, a thumbnail of 160 x 80 and an offset of (200 - 80) / 2
// = 60 from the top.
TEST(NavigatorThumbnail, ScaleAndOffsetCentreTheImage)
{
    struct Case {
        QSize image, widget;
        double scale;
        QPoint offset;
    };
    const Case cases[] = {
        {{1000, 500}, {160, 200}, 0.16, {0, 60}},
        {{500, 1000}, {160, 200}, 0.2, {30, 0}},
        {{100, 100}, {80, 80}, 0.8, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image.width());
        Document document(c.image);
        Navigator navigator;
        navigator.resize(c.widget);
        // Resizing alone does not set the scale: it stays 0 until a paint, which grab() forces
        // without showing the widget.
        EXPECT_EQ(navigator.scale(), 0.0);
        navigator.grab();
        EXPECT_NEAR(navigator.scale(), c.scale, 1e-6);
        EXPECT_EQ(navigator.offset(), c.offset);
    }
}

// The hinted height is the current width times the image's height over its width: 400 * 500 / 1000
// = 200. At width 120 that would be 60, so the minimum of 80 holds. The hinted width stays 80
// throughout.
TEST(NavigatorThumbnail, HeightFollowsTheImageAtTheCurrentWidth)
{
    Navigator empty;
    EXPECT_EQ(empty.sizeHint(), QSize(80, 80));
    Document document({1000, 500});
    Navigator navigator;
    navigator.resize(400, 100);
    EXPECT_EQ(navigator.sizeHint(), QSize(80, 200));
    navigator.resize(120, 100);
    EXPECT_EQ(navigator.sizeHint(), QSize(80, 80));
}

TEST(NavigatorThumbnail, BoxIsTheViewOrTheWholeImage)
{
    Document document({1000, 500});
    Navigator navigator;
    navigator.resize(160, 200);
    const QImage painted = navigator.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // No rectangle has been set, so the box spans the whole thumbnail, 160 x 80 from y = 60.
    EXPECT_EQ(navigator.boxInWidget(), QRect(0, 60, 160, 80));
    EXPECT_EQ(painted.pixel(80, 100), qRgb(90, 140, 60)); // the thumbnail
    const QRgb outline = painted.pixel(80, 60);         // the red box along its top
    // The limits leave the exact shade of red open, yet a bare image pixel (red 90, green 140)
    // would fail both checks.
    EXPECT_GT(qRed(outline), 150);
    EXPECT_LT(qGreen(outline), qRed(outline) / 2);
    // Scaled (0.16 in single precision), snapped outward to whole thumbnail pixels.
    navigator.setRect(ImageRectF(103, 53, 250, 125));
    // Horizontally 103 * 0.16 = 16.48 goes down to 16 and 353 * 0.16 = 56.48 up to 57, a width of
    // 41. Vertically 8.48 and 28.48 become 8 and 29, a height of 21, moved down by the offset of
    // 60.
    EXPECT_EQ(navigator.boxInWidget(), QRect(16, 68, 41, 21));
}

// The position has been divided by the scale, so it gets a tolerance. The sizes are compared
// exactly because a move carries the plain marker -1 for both.
void expectNear(const ImageRectF& got, const ImageRectF& want)
{
    EXPECT_NEAR(got.x, want.x, 1e-4);
    EXPECT_NEAR(got.y, want.y, 1e-4);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
}

// Before a paint the scale is 0, so a widget point has no image point to map to; press and drag
// must then emit nothing.
TEST(NavigatorMouse, NothingBeforeTheFirstPaint)
{
    Document document({1000, 500});
    Navigator navigator;
    navigator.resize(160, 200);
    QSignalSpy centres(&navigator, &Navigator::rectCenterChanged);
    QSignalSpy moves(&navigator, &Navigator::rectChanged);
    press(navigator, {150, 70});
    drag(navigator, {155, 75});
    EXPECT_EQ(centres.count(), 0);
    EXPECT_EQ(moves.count(), 0);
}

TEST(NavigatorMouse, PressBesideTheBoxRecentresBeforeTheDrag)
{
    Document document({1000, 500});
    Navigator navigator;
    navigator.resize(160, 200);
    navigator.setRect(ImageRectF(0, 0, 250, 125));
    navigator.grab();
    // The view answers a recentre at once with its new rectangle, as the workspace does.
    QObject::connect(&navigator, &Navigator::rectCenterChanged, [&](QPoint c) {
        // Half the view's size comes off the centre, so a recentre on (500, 250) puts the box at
        // (375, 187.5). The drag that follows has to start from this new place, not from (0, 0).
        navigator.setRect(ImageRectF(c.x() - 125, c.y() - 62.5, 250, 125));
    });
    QSignalSpy centres(&navigator, &Navigator::rectCenterChanged);
    QSignalSpy moves(&navigator, &Navigator::rectChanged);
    press(navigator, {80, 100});
    ASSERT_EQ(centres.count(), 1);
    // Widget point (80, 100) less the offset (0, 60), divided by 0.16, is (500, 250).
    EXPECT_EQ(centres[0][0].toPoint(), QPoint(500, 250));
    // 16 pixels right and 8 up are 100 and -50 image pixels at scale 0.16.
    drag(navigator, {96, 92});
    ASSERT_EQ(moves.count(), 1);
    expectNear(moves[0][0].value<ImageRectF>(), ImageRectF(375 + 100, 187.5 - 50, -1, -1));

    // A press inside the box drags it from where it is.
    centres.clear();
    moves.clear();
    // Nothing here answers rectChanged, so the box still stands at (375, 187.5) and the expected
    // move counts from there, not from the end of the first drag.
    press(navigator, {80, 100});
    drag(navigator, {72, 100});
    EXPECT_EQ(centres.count(), 0);
    ASSERT_EQ(moves.count(), 1);
    expectNear(moves[0][0].value<ImageRectF>(), ImageRectF(375 - 50, 187.5, -1, -1));
}

// Gathers the union of the regions a widget is asked to paint, from construction until the watcher
// is destroyed.
class PaintRegions : public QObject {
public:
    explicit PaintRegions(QWidget& w) { w.installEventFilter(this); }
    QRegion region;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(e)->region();
        // Returning false lets the event go on to the widget, which still paints itself.
        return false;
    }
};

// Each box is widened by 3 pixels on every side. In the second step the old box (0, 60, 41, 21)
// and the new (16, 68, 41, 21) unite to (0, 60, 57, 29), which widens to (-3, 57, 63, 35).
TEST(NavigatorRepaint, OnlyAroundTheOldAndNewBox)
{
    Document document({1000, 500});
    Navigator navigator;
    navigator.resize(160, 200);
    navigator.show();
    // Flushes the paints caused by showing the window, so that they are not counted in the first
    // step.
    QApplication::processEvents();
    const QRect whole = navigator.rect();
    struct Step {
        ImageRectF rect;
        QRegion repainted;
    };
    const Step steps[] = {
        {ImageRectF(3, 3, 250, 125), whole},                               // from the whole image
        {ImageRectF(103, 53, 250, 125), QRect(-3, 57, 63, 35)},             // overlapping: the union
        {ImageRectF(703, 303, 100, 100), QRegion(13, 65, 47, 27) + QRegion(109, 105, 23, 23)}, // apart
        {ImageRectF(), whole},                                                 // to the whole image
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.rect.x);
        // A fresh watcher per step keeps the regions of earlier steps out of the comparison.
        PaintRegions paints(navigator);
        navigator.setRect(s.rect);
        QApplication::processEvents();
        // Paint regions are clipped to the widget, so the expected one is too; the margin at x =
        // -3 is cut off.
        EXPECT_EQ(paints.region, s.repainted & whole);
    }
}

TEST(NavigatorZoom, SliderEndsAndTypedPercentages)
{
    NavigatorWindow window(nullptr, nullptr, QString());
    QSignalSpy zooms(&window, &NavigatorWindow::requestZoomTo);
    QSignalSpy sliderChanges(&window, &NavigatorWindow::zoomSliderChange);
    QSlider* slider = window.zoomSlider()->slider();
    EXPECT_EQ(window.zoomBox()->value(), 100.0);

    slider->setValue(25);
    EXPECT_EQ(window.zoomBox()->value(), 1600.0);
    slider->setValue(-25);
    EXPECT_EQ(window.zoomBox()->value(), 6.25);
    ASSERT_EQ(zooms.count(), 2);
    // The signal carries a factor, not a percentage: 1600 / 100 = 16.
    EXPECT_DOUBLE_EQ(zooms[0][0].toDouble(), 16.0);
    EXPECT_DOUBLE_EQ(zooms[1][0].toDouble(), 0.0625);
    EXPECT_EQ(sliderChanges.count(), 0); // the slider's own move is not echoed

    zooms.clear();
    // With the old text selected, the typed digits replace it instead of being added to it.
    window.zoomBox()->selectAll();
    QTest::keyClicks(window.zoomBox(), QStringLiteral("200"));
    EXPECT_EQ(zooms.count(), 0); // no zoom at every key
    QTest::keyClick(window.zoomBox(), Qt::Key_Return);
    ASSERT_EQ(zooms.count(), 1);
    EXPECT_DOUBLE_EQ(zooms[0][0].toDouble(), 2.0);
    EXPECT_EQ(slider->value(), 6);
    ASSERT_EQ(sliderChanges.count(), 1);
    EXPECT_EQ(sliderChanges[0][0].toInt(), 6);
}

TEST(NavigatorZoom, ZoomInStopsAtTheTop)
{
    NavigatorWindow window(nullptr, nullptr, QString());
    QSignalSpy inEnabled(&window, &NavigatorWindow::zoomInEnabled);
    QSignalSpy outEnabled(&window, &NavigatorWindow::zoomOutEnabled);
    QSignalSpy zooms(&window, &NavigatorWindow::requestZoomTo);
    // Setting the box from code sends a zoom too, which is the first of the two counted below.
    window.zoomBox()->setValue(1500);
    window.zoomInSlot();
    EXPECT_EQ(window.zoomBox()->value(), 1600.0);
    window.zoomInSlot();
    EXPECT_EQ(window.zoomBox()->value(), 1600.0);
    EXPECT_EQ(zooms.count(), 2); // 1500 and 1600; the last step did nothing
    // The signal reports a change of state, so the second step at the top does not repeat it.
    ASSERT_EQ(inEnabled.count(), 1);
    EXPECT_FALSE(inEnabled[0][0].toBool());
    EXPECT_FALSE(window.zoomInPossible());

    window.zoomOutSlot();
    EXPECT_EQ(window.zoomBox()->value(), 1280.0);
    ASSERT_EQ(inEnabled.count(), 2);
    EXPECT_TRUE(inEnabled[1][0].toBool());
    EXPECT_EQ(outEnabled.count(), 0);

    window.zoomBox()->setValue(7);
    window.zoomOutSlot();
    // The bottom end clamps as the top does: a step down from 7 lands on 6.25, and zooming out is
    // then reported as disabled.
    EXPECT_EQ(window.zoomBox()->value(), 6.25);
    ASSERT_EQ(outEnabled.count(), 1);
    EXPECT_FALSE(outEnabled[0][0].toBool());
}

// Up and down undo each other: 100 goes to 125, back to 100, then to 80, which is 100 / 1.25.
TEST(NavigatorZoom, NudgeButtonsStepTheZoom)
{
    NavigatorWindow window(nullptr, nullptr, QString());
    window.zoomSlider()->upButton()->click();
    EXPECT_EQ(window.zoomBox()->value(), 125.0);
    window.zoomSlider()->downButton()->click();
    window.zoomSlider()->downButton()->click();
    EXPECT_EQ(window.zoomBox()->value(), 80.0);
}

TEST(NavigatorZoom, ZoomFromTheViewIsNotSentBack)
{
    NavigatorWindow window(nullptr, nullptr, QString());
    QSignalSpy zooms(&window, &NavigatorWindow::requestZoomTo);
    QSignalSpy sliderChanges(&window, &NavigatorWindow::zoomSliderChange);
    window.setRectSlot(QRectF(10, 20, 30, 40), 0.5);
    EXPECT_EQ(window.zoomBox()->value(), 50.0);
    EXPECT_EQ(window.zoomSlider()->slider()->value(), -6);
    // Sending the view's own zoom back as a request would make the two answer each other. The
    // slider's new position is still announced, since here the slider followed.
    EXPECT_EQ(zooms.count(), 0);
    ASSERT_EQ(sliderChanges.count(), 1);
    EXPECT_EQ(sliderChanges[0][0].toInt(), -6);
    EXPECT_EQ(window.navigator()->displayedRect(), ImageRectF(10, 20, 30, 40));

    // The same zoom again only moves the box.
    window.setRectSlot(QRectF(0, 0, 30, 40), 0.5);
    EXPECT_EQ(sliderChanges.count(), 1);

    QSignalSpy inEnabled(&window, &NavigatorWindow::zoomInEnabled);
    // 16.0 is the top of the range, so a zoom that comes from the view must update the zoom-in
    // state as well.
    window.setRectSlot(QRectF(0, 0, 30, 40), 16.0);
    ASSERT_EQ(inEnabled.count(), 1);
    EXPECT_FALSE(inEnabled[0][0].toBool());
    EXPECT_EQ(zooms.count(), 0);
}

TEST(NudgeSlider, StepsItselfWhenNobodyListens)
{
    Slider slider;
    slider.slider()->setRange(0, 10);
    slider.slider()->setValue(5);
    slider.setupNudgeButtons(QIcon(), QIcon());
    slider.setupNudgeButtons(QIcon(), QIcon()); // replaces the buttons, no duplicates
    // Buttons merely queued for deletion would still be found as children, so the first pair has
    // to be gone from the slider by now.
    EXPECT_EQ(slider.findChildren<QToolButton*>().size(), 2);
    slider.upButton()->click();
    slider.upButton()->click();
    slider.downButton()->click();
    EXPECT_EQ(slider.slider()->value(), 6);

    int ups = 0;
    // With a receiver connected, a click emits the request and leaves the value at 6; moving it is
    // then up to the receiver.
    QObject::connect(&slider, &Slider::requestNudgeUp, [&] { ++ups; });
    slider.upButton()->click();
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(slider.slider()->value(), 6);

    slider.setToolTips(QStringLiteral("s"), QStringLiteral("d"), QStringLiteral("u"));
    EXPECT_EQ(slider.downButton()->toolTip(), QStringLiteral("d"));
    EXPECT_EQ(slider.upButton()->toolTip(), QStringLiteral("u"));
}

TEST(BitmapCursor, BitsAndHotSpotFromTheResources)
{
    // The caller owns the returned cursor, hence the smart pointer.
    const std::unique_ptr<QCursor> cursor(cursorFromBitmaps(5, 1, QStringLiteral(":/images/curs_data_handpoint.png"),
                                                            QStringLiteral(":/images/curs_mask_handpoint.png")));
    EXPECT_EQ(cursor->hotSpot(), QPoint(5, 1));
    const QImage bits = cursor->bitmap().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage mask = cursor->mask().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(bits.size(), QSize(16, 16));
    // Row 1 of the pointing hand: outline at 4 and 7, fill at 5 and 6, nothing at 0.
    EXPECT_EQ(bits.pixel(4, 1), qRgb(0, 0, 0));
    EXPECT_EQ(bits.pixel(5, 1), qRgb(255, 255, 255));
    // In a cursor mask a black (set) pixel is opaque and a white one transparent. A white bit
    // under a set mask therefore shows as white fill.
    EXPECT_EQ(mask.pixel(5, 1), qRgb(0, 0, 0));
    EXPECT_EQ(mask.pixel(0, 1), qRgb(255, 255, 255));

    const std::unique_ptr<QCursor> missing(cursorFromBitmaps(0, 0, QStringLiteral(":/images/none.png"),
                                                             QStringLiteral(":/images/none.png")));
    // Images that cannot be loaded still yield a cursor object, recognisable by its null bitmap.
    EXPECT_TRUE(missing->bitmap().isNull());
}

} // namespace
