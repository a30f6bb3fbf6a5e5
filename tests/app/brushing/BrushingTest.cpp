/*
 * Drives Brushing, a one-bit stroke image in workspace pixels, and reads back its bits, its stroke
 * rectangle and the repaint requests it causes. A stroke is given just a colour and takes its size
 * from the ShapeTestDocument alive at that moment, so the document has to be made first. Positions
 * go in as image points, and the divisor relates them to workspace pixels. Taking the dirty list
 * also empties it, so tests drain it before the step whose requests they count.
 */
#include "support/ShapeTestDocument.h"

#include "model/Brushing.h"
#include "model/KwBrushing.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The stroke image's bits as a set of workspace pixels, and their bounding box.
QList<QPoint> strokeBits(const QImage& image)
{
    // Rows are scanned top to bottom and left to right, so equal images give equal lists and two
    // strokes can be compared with ==.
    QList<QPoint> bits;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelIndex(x, y) == 1)
                bits.append({x, y});
    return bits;
}

QRect boxOf(const QList<QPoint>& points)
{
    // Uniting with a null QRect gives the other rectangle: the first point starts the box, and an
    // empty list leaves it null.
    QRect box;
    for (const QPoint& p : points)
        box |= QRect(p, QSize(1, 1));
    return box;
}

class BrushingTest : public testing::Test {
protected:
    // The brush size is static and outlives a test, so it is set again before each one.
    void SetUp() override { Brushing::setBrushSize(10); }
    // Divisor 1 makes image points and workspace pixels the same numbers.
    ShapeTestDocument doc{80, 60, 1};
};

TEST_F(BrushingTest, AClickPaintsOneRoundDabAndRepaintsOnlyItsSquare)
{
    Brushing stroke(Qt::red);
    stroke.beginStroke({40, 30});
    const QList<QPoint> bits = strokeBits(stroke);
    const QRect box = boxOf(bits);
    EXPECT_EQ(stroke.strokeRect(), QRectF(35, 25, 10, 10));
    EXPECT_TRUE(QRect(35, 25, 10, 10).contains(box)) << box.x() << "," << box.y() << " " << box.width();
    EXPECT_GE(box.width(), 9);
    EXPECT_GE(box.height(), 9);
    // The area is π × 5² = 78.5; the tolerance of 12 ends at 90.5, short of the full square's 100.
    EXPECT_NEAR(bits.size(), 78.5, 12); // a disc of diameter 10, not its square
    EXPECT_EQ(stroke.pixelIndex(box.topLeft()), 0);

    const QList<DirtyRequest> dirty = doc.takeDirty();
    ASSERT_EQ(dirty.size(), 1);
    EXPECT_EQ(dirty[0].rect, ImageRectF(35, 25, 10, 10));
    EXPECT_EQ(dirty[0].hint, 0);
    EXPECT_EQ(dirty[0].previewWanted, 0);
}

TEST(Brushing, AtDivisorTwoASizeTenBrushCoversTwentyImagePixels)
{
    ShapeTestDocument doc(80, 60, 2);
    // This test does not use the fixture, so it has to set the shared brush size itself.
    Brushing::setBrushSize(10);
    Brushing stroke(Qt::red);
    EXPECT_EQ(stroke.size(), QSize(40, 30)); // the workspace image
    stroke.beginStroke({40, 30});
    // Image point (40, 30) is workspace point (20, 15); less the radius of 5 that gives (15, 10).
    // The bounds below are the same rectangle times 2.
    EXPECT_EQ(stroke.strokeRect(), QRectF(15, 10, 10, 10));
    EXPECT_EQ(stroke.bounds(), ImageRectF(30, 20, 20, 20));
    EXPECT_EQ(doc.takeDirty()[0].rect, ImageRectF(30, 20, 20, 20));
    const QRect dab = boxOf(strokeBits(stroke));
    EXPECT_EQ(dab.width() * 2, 20); // the painted disc, in image pixels
    EXPECT_GE(dab.height() * 2, 18);
    EXPECT_TRUE(stroke.contains({40, 30}));
    // This point is workspace (30, 15), 10 pixels from the centre and so well beyond the radius of
    // 5.
    EXPECT_FALSE(stroke.contains({60, 30}));
}

// On a one-bit image QPainter keeps the table entry nearest to the painted colour, so a
// stroke painted in its own colour would lose bits for colours near transparent black.
TEST_F(BrushingTest, TheBitsDoNotDependOnTheStrokeColour)
{
    auto paintStroke = [](const QColor& colour) {
        Brushing stroke(colour);
        stroke.beginStroke({20, 20});
        stroke.strokeTo({50, 30});
        stroke.strokeTo({30, 40}); // over bits already set
        stroke.strokeTo({50, 30});
        return strokeBits(stroke);
    };
    const QList<QPoint> reference = paintStroke(Qt::red);
    // Without a minimum size, strokes that painted nothing would compare equal and pass.
    ASSERT_GT(reference.size(), 300);
    for (const QColor& colour : {QColor(0, 0, 0), QColor(0, 0, 0, 100), QColor(255, 255, 255, 128),
                                 QColor(0, 0, 0, 0), QColor(10, 200, 30, 1)}) {
        SCOPED_TRACE(colour.name(QColor::HexArgb).toStdString());
        EXPECT_EQ(paintStroke(colour), reference);
    }
}

TEST_F(BrushingTest, StrokeRectNeverLeavesTheImage)
{
    Brushing stroke(Qt::red);
    // A radius of 5 around (2, 3) would reach (-3, -2), so clipping is needed from the first dab.
    stroke.beginStroke({2, 3});
    const QRectF image(0, 0, 80, 60);
    EXPECT_TRUE(image.contains(stroke.strokeRect()));
    for (const QPointF& p : {QPointF(-50, -40), QPointF(200, 10), QPointF(79, 59), QPointF(40, 500)}) {
        stroke.strokeTo(p);
        EXPECT_TRUE(image.contains(stroke.strokeRect())) << p.x() << "," << p.y();
        for (const DirtyRequest& r : doc.takeDirty())
            EXPECT_TRUE(image.contains(r.rect.toRectF()));
    }
    // The dab at (2, 3) touches the top left edges and the one at (79, 59) the bottom right ones,
    // so the clipped union is the whole image.
    EXPECT_EQ(stroke.strokeRect(), image);
}

TEST_F(BrushingTest, AShiftPreviewShowsTheSegmentWithoutPaintingIt)
{
    Brushing stroke(Qt::red);
    stroke.beginStroke({20, 20});
    const QImage before = stroke.copy();
    // Drops the request of the first dab, so the two counted below belong to the two previews.
    doc.takeDirty();

    stroke.previewSegmentTo({60, 20});
    stroke.previewSegmentTo({60, 40});
    // The cast compares the pixels as plain images, leaving out what the stroke keeps beside them,
    // such as the previewed segment.
    EXPECT_EQ(static_cast<const QImage&>(stroke), before);
    EXPECT_EQ(stroke.segmentEnd(), QPointF(60, 40));
    const QList<DirtyRequest> dirty = doc.takeDirty();
    ASSERT_EQ(dirty.size(), 2);
    // Grown by the radius, the old segment covers (15, 15, 50, 10) and the new one (15, 15, 50,
    // 30), which already contains it.
    EXPECT_EQ(dirty[1].rect, ImageRectF(15, 15, 50, 30)); // the new segment and the old one

    stroke.strokeTo({60, 40});
    EXPECT_NE(static_cast<const QImage&>(stroke), before);
    EXPECT_EQ(stroke.segmentEnd(), stroke.lastPoint());
}

TEST_F(BrushingTest, EndStrokeErasesAndRepaintsOnce)
{
    Brushing stroke(Qt::red);
    stroke.beginStroke({20, 20});
    stroke.strokeTo({40, 30});
    // Kept now because endStroke resets the rectangle, while the repaint must still cover the old
    // area.
    const QRectF covered = stroke.strokeRect();
    doc.takeDirty();

    stroke.endStroke();
    EXPECT_TRUE(strokeBits(stroke).isEmpty());
    EXPECT_EQ(stroke.strokeRect(), QRectF(0, 0, 0, 0));
    const QList<DirtyRequest> dirty = doc.takeDirty();
    ASSERT_EQ(dirty.size(), 1);
    EXPECT_EQ(dirty[0].rect, ImageRectF(covered));
    // Ending again finds an empty stroke and must not ask for a repaint.
    stroke.endStroke();
    EXPECT_TRUE(doc.takeDirty().isEmpty());
}

TEST_F(BrushingTest, RenderCopiesTheCoveredBitsAndIsNeverNull)
{
    Brushing fresh(Qt::red);
    // A stroke that was never begun has no covered area, yet its mask must still be a usable
    // image.
    const QImage empty = fresh.render({}, {});
    ASSERT_FALSE(empty.isNull());
    EXPECT_EQ(empty.format(), QImage::Format_Indexed8);

    Brushing stroke(Qt::red);
    stroke.beginStroke({20, 20});
    stroke.strokeTo({40, 30});
    const QImage mask = stroke.pixelState().image(stroke, QPen(), QBrush());
    // The mask's offset carries its place in the workspace, so position and size are checked
    // together.
    const QRect expected = ImageRectF(stroke.strokeRect()).grown(1).rounded();
    EXPECT_EQ(QRect(mask.offset(), mask.size()), expected);
    EXPECT_EQ(mask.colorCount(), 9);
    int ones = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x) {
            ASSERT_EQ(mask.pixelIndex(x, y), stroke.pixelIndex(mask.offset() + QPoint(x, y)));
            // Indices are 0 or 1, so their sum counts the set bits. Matching the stroke's own
            // count proves that none lies outside the mask.
            ones += mask.pixelIndex(x, y);
        }
    EXPECT_EQ(ones, strokeBits(stroke).size());
}

TEST_F(BrushingTest, HitsTheInsideOfTheStrokeOnly)
{
    Brushing stroke(Qt::red);
    stroke.beginStroke({20, 20});
    EXPECT_EQ(stroke.hitTest({20, 20}).kind, ShapeHit::Inside);
    EXPECT_EQ(stroke.hitTest({20, 20}).cursor, 0);
    // This corner is 5√2, about 7.1, from the centre, against a radius of 5.
    EXPECT_EQ(stroke.hitTest({15, 15}).kind, ShapeHit::Nothing); // in the square, off the disc
    EXPECT_EQ(stroke.hitTest({60, 20}).cursor, 10);
}

TEST_F(BrushingTest, PaintsTheStrokeInItsColourWithThePensAlpha)
{
    Brushing stroke(QColor(255, 0, 0));
    stroke.beginStroke({20, 20});
    QImage canvas(80, 60, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    {
        // The inner block ends the painter before the canvas is read.
        QPainter painter(&canvas);
        // A blue pen on a red stroke tells the two sources apart: the hue has to come from the
        // stroke and the alpha of 128 from the pen.
        painter.setPen(QColor(0, 0, 255, 128));
        stroke.paint(&painter, ImageRectF(0, 0, 80, 60), ShapeFilled, 0);
    }
    EXPECT_EQ(canvas.pixelColor(20, 20).red(), 255);
    EXPECT_NEAR(canvas.pixelColor(20, 20).alpha(), 128, 1);
    EXPECT_EQ(canvas.pixelColor(40, 40).alpha(), 0);
}

TEST_F(BrushingTest, KwBrushingIsListedWhileItLivesAndRepaintsWhenItGoes)
{
    // Construction alone lists a stroke in the model, in order of creation; deletion takes it off
    // again, so the test deletes both itself.
    auto* first = new KwBrushing(Qt::red);
    auto* second = new KwBrushing(Qt::blue);
    EXPECT_EQ(doc.model().brushStrokes(), QList<KwBrushing*>({first, second}));
    first->brushing().beginStroke({20, 20});
    doc.takeDirty();

    delete first;
    EXPECT_EQ(doc.model().brushStrokes(), QList<KwBrushing*>({second}));
    const QList<DirtyRequest> dirty = doc.takeDirty();
    ASSERT_EQ(dirty.size(), 1);
    EXPECT_EQ(dirty[0].rect, ImageRectF(15, 15, 10, 10));
    delete second;
    EXPECT_TRUE(doc.model().brushStrokes().isEmpty());
    EXPECT_TRUE(doc.takeDirty().isEmpty()); // an empty stroke repaints nothing
}

} // namespace
