/*
 * Checks how Rectangle turns two corners into an area: snapped to the workspace grid on request,
 * cut to the image, hit-tested and dragged. Each test creates its document before any rectangle,
 * since the image size and divisor reach the shape without being passed to it. A drag carries one
 * ShapeHit from hitTest through beginDrag and drag, and endDrag then settles the result.
 */
#include "support/ShapeTestDocument.h"

#include "model/Rectangle.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Paints the shape with handles of the given size, which sets its hit tolerance.
void paintHandles(Shape& shape, double handleSize)
{
    // What lands on the canvas is not looked at; the paint call matters because it stores the
    // handle size.
    QImage canvas(8, 8, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    shape.paint(&painter, ImageRectF(0, 0, 8, 8), ShapeWithHandles, handleSize);
}

// A rectangle drawn from one corner to the other, painted with handles of size 4.
Rectangle drawn(bool snap, QPointF from, QPointF to)
{
    Rectangle rect(snap, from);
    rect.setCorner(to);
    paintHandles(rect, 4);
    return rect;
}

} // namespace

TEST(Rectangle, SnappedCornersLieOnTheWorkspaceGrid)
{
    ShapeTestDocument doc(64, 48, 4);
    EXPECT_EQ(Rectangle::snapToGrid({9.9, 2.1}), QPointF(8, 4)); // 2.475 -> 2, 0.525 -> 1
    // -2 / 4 = -0.5 rounds to -1 and gives -4; 6 / 4 = 1.5 rounds to 2 and gives 8.
    EXPECT_EQ(Rectangle::snapToGrid({-2.0, 6.0}), QPointF(-4, 8));  // halves away from zero
    Rectangle rect(true, {1.9, 1.9});
    EXPECT_EQ(rect.corner1(), QPointF(0, 0));
    rect.setCorner({9.9, 2.1});
    EXPECT_EQ(rect.rect(), QRectF(0, 0, 8, 4));
    Rectangle plain(false, {1.9, 1.9});
    plain.setCorner({9.9, 2.1});
    // Without snapping, the corner keeps its fractions, and the divisor has no effect on it.
    EXPECT_EQ(plain.rect().bottomRight(), QPointF(9.9, 2.1));
}

TEST(Rectangle, DrawnOffTheImageItBecomesEmptyAndTheOldAreaIsRepainted)
{
    ShapeTestDocument doc(64, 48, 1);
    Rectangle rect(false, {-10, -10});
    rect.setCorner({10, 12});
    EXPECT_EQ(rect.rect(), QRectF(0, 0, 10, 12)); // cut to the image
    // Also empties the list, so the next takeDirty returns only the change made by moving off the
    // image.
    ASSERT_EQ(doc.takeDirty().size(), 1);

    rect.setCorner({-5, -5});
    // A size of -1 marks the empty rectangle. The repaint request must then come from the former
    // area, as the new one has none.
    EXPECT_EQ(rect.rect(), QRectF(0, 0, -1, -1));
    const QList<DirtyRequest> dirty = doc.takeDirty();
    ASSERT_EQ(dirty.size(), 1);
    EXPECT_EQ(dirty[0].rect, ImageRectF(0, 0, 10, 12));
    EXPECT_EQ(dirty[0].hint, 1);
    EXPECT_EQ(dirty[0].previewWanted, 0);

    rect.setCorner({-6, -6}); // still off: nothing to repaint
    EXPECT_TRUE(doc.takeDirty().isEmpty());
    // An empty rectangle renders to a null image, not to a blank mask.
    EXPECT_TRUE(rect.render(QPen(Qt::NoPen), QBrush(Qt::SolidPattern)).isNull());
}

TEST(Rectangle, ACornerDraggedPastTheOppositeOneStaysInsideOutUntilTheDragEnds)
{
    ShapeTestDocument doc(64, 48, 1);
    Rectangle rect = drawn(false, {10, 10}, {30, 30});
    ShapeHit hit = rect.hitTest({11, 9});
    ASSERT_EQ(hit.kind, ShapeHit::Handle);
    ASSERT_EQ(hit.index, 0);
    doc.takeDirty();

    rect.beginDrag(hit, {11, 9});
    // The offset is the press minus the corner, (11, 9) - (10, 10). Subtracting it from each later
    // position keeps the corner from jumping to the pointer.
    EXPECT_EQ(hit.offset, QPointF(1, -1));
    rect.drag(hit, {41, 39});
    // The dragged corner is now at (40, 40) and the opposite one still at (30, 30), so the size is
    // negative. Index 0 keeps meaning the dragged corner until the end.
    EXPECT_EQ(rect.rect(), QRectF(40, 40, -10, -10));
    const QList<DirtyRequest> dirty = doc.takeDirty();
    ASSERT_EQ(dirty.size(), 1);
    // The repaint area is the union of the old square and the new one turned the right way round,
    // (10, 10) to (40, 40).
    EXPECT_EQ(dirty[0].rect, ImageRectF(10, 10, 30, 30));
    EXPECT_EQ(dirty[0].hint, 2);

    // Ending the drag swaps the corners into order, giving back a positive size.
    EXPECT_TRUE(rect.endDrag());
    EXPECT_EQ(rect.rect(), QRectF(30, 30, 10, 10));
}

TEST(Rectangle, MovingByTheEdgeKeepsTheSize)
{
    ShapeTestDocument doc(64, 48, 2);
    Rectangle rect = drawn(true, {10, 10}, {30, 20});
    ShapeHit hit = rect.hitTest({20, 10.5});
    ASSERT_EQ(hit.kind, ShapeHit::Edge);
    rect.beginDrag(hit, {20, 10.5});
    // The new top-left is snapped and the size is carried along. Snapping both corners separately
    // could change the width by a grid step.
    rect.drag(hit, {23.2, 11.5}); // top-left to (13.2, 11), snapped to (14, 12)
    EXPECT_EQ(rect.rect(), QRectF(14, 12, 20, 10));
    EXPECT_TRUE(rect.endDrag());
    rect.beginDrag(hit, {20, 10.5});
    // A press and release without a drag in between reports that nothing changed.
    EXPECT_FALSE(rect.endDrag());
}

TEST(Rectangle, HitTable)
{
    ShapeTestDocument doc(64, 48, 1);
    Rectangle rect = drawn(false, {10, 10}, {30, 30}); // handle radius 2

    // Handles count clockwise on screen from the top-left corner. The radius of 2 works outwards
    // as well: x = 8.5 is 1.5 off the left side and hits the edge, x = 7.9 is 2.1 off and misses.
    struct Case {
        QPointF p;
        int kind, index, cursor;
    } const cases[] = {
        {{10, 10}, ShapeHit::Handle, 0, 8},  {{31, 9}, ShapeHit::Handle, 1, 7},
        {{30, 30}, ShapeHit::Handle, 2, 8},  {{9, 31.5}, ShapeHit::Handle, 3, 7},
        {{20, 20}, ShapeHit::Inside, 0, 17}, {{20, 11}, ShapeHit::Edge, 0, 17},
        {{8.5, 20}, ShapeHit::Edge, 0, 17},  {{7.9, 20}, ShapeHit::Nothing, 0, 10},
        {{40, 40}, ShapeHit::Nothing, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x() << "," << c.p.y());
        const ShapeHit hit = rect.hitTest(c.p);
        EXPECT_EQ(hit.kind, c.kind);
        EXPECT_EQ(hit.index, c.index);
        EXPECT_EQ(hit.cursor, c.cursor);
        EXPECT_EQ(hit.point, c.p);
    }
}

TEST(Rectangle, ATinyRectangleHasNoInsideForItsHandles)
{
    ShapeTestDocument doc(64, 48, 1);
    // Taking 2 off each side of 10 to 13 would leave 12 to 11. The middle is 1.5 from each corner
    // along both axes, within reach of a handle.
    const Rectangle rect = drawn(false, {10, 10}, {13, 13});
    // Shrunk by the radius the rectangle would turn inside out around its middle.
    EXPECT_EQ(rect.hitTest({11.5, 11.5}).kind, ShapeHit::Handle);
}
