/*
 * Checks how ts::Polygon decides containment, hit-tests its vertices, edges and inside, trims
 * repeated end points, and reports what to repaint. The helper square also paints the shape,
 * because hitTest relies on the handle size of the last paint. Repaint requests pile up in the
 * document until takeDirty removes them, so a test empties the list before the edit it measures.
 */
#include "support/ShapeTestDocument.h"

#include "model/Polygon.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The square (0, 0) to (20, 20) in drawing order, handle radius 2.
ts::Polygon square(bool closed)
{
    ts::Polygon poly({0, 0}, closed);
    poly.addPoint({20, 0});
    poly.addPoint({20, 20});
    poly.addPoint({0, 20});
    // The picture is thrown away; painting is needed only to give the handles size 4, and so the
    // hit tolerance 2.
    QImage canvas(4, 4, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    poly.paint(&painter, ImageRectF(0, 0, 40, 40), ShapeWithHandles, 4);
    return poly;
}

class PolygonTest : public testing::Test {
protected:
    ShapeTestDocument doc{64, 48, 1};
};

TEST_F(PolygonTest, EvenOddContainmentCountsTheClosingEdge)
{
    const ts::Polygon open = square(false);
    // Going left from (10, 5), the only side met is the one from (0, 20) back to (0, 0). contains
    // therefore joins the ends even of an open polygon, while hitTest reports nothing inside one.
    EXPECT_TRUE(open.contains({10, 5}));
    EXPECT_FALSE(open.contains({25, 10}));

    // A bow tie: the left and right triangles are inside, the notches above and below not.
    ts::Polygon bow({0, 0}, true);
    bow.addPoint({20, 20});
    bow.addPoint({20, 0});
    bow.addPoint({0, 20});
    EXPECT_TRUE(bow.contains({3, 10}));
    EXPECT_TRUE(bow.contains({17, 10}));
    // Going left from (10, 3) crosses the diagonal at x = 3 and the closing side at x = 0, an even
    // count, so the point is outside. From (3, 10) only the closing side is crossed.
    EXPECT_FALSE(bow.contains({10, 3}));
    EXPECT_FALSE(bow.contains({10, 17}));
}

TEST_F(PolygonTest, HitTable)
{
    const ts::Polygon closed = square(true);
    const ts::Polygon open = square(false);
    // An edge has the index of its first vertex, so edge 3 is the closing one. Edges also win over
    // the inside: (19, 10) lies within the square but only 1 from edge 1.
    struct Case {
        QPointF p;
        int closedKind, closedIndex, closedCursor;
        int openKind;
    } const cases[] = {
        {{20.5, 0.5}, ShapeHit::Handle, 1, 9, ShapeHit::Handle}, // vertex before edge
        {{10, 0.5}, ShapeHit::Edge, 0, 17, ShapeHit::Edge},
        {{19, 10}, ShapeHit::Edge, 1, 17, ShapeHit::Edge},
        {{0.5, 10}, ShapeHit::Edge, 3, 17, ShapeHit::Nothing},  // the closing edge
        {{10, 6}, ShapeHit::Inside, 0, 17, ShapeHit::Nothing}, // open lines hold nothing
        {{30, 10}, ShapeHit::Nothing, 0, 10, ShapeHit::Nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x() << "," << c.p.y());
        const ShapeHit hit = closed.hitTest(c.p);
        EXPECT_EQ(hit.kind, c.closedKind);
        EXPECT_EQ(hit.index, c.closedIndex);
        EXPECT_EQ(hit.cursor, c.closedCursor);
        EXPECT_EQ(open.hitTest(c.p).kind, c.openKind);
    }
}

TEST_F(PolygonTest, RepeatedEndPointsAreDroppedAtTheEndOnly)
{
    // Trimming works from the end and repeats until the last two points differ: three equal points
    // shrink to one, but an equal pair followed by (6, 6) stays. A difference of 1e-12 at 5 counts
    // as equal, 0.001 does not.
    struct Case {
        const char* name;
        QPolygonF points;
        qsizetype kept;
    } const cases[] = {
        {"exact repeat", {{0, 0}, {5, 5}, {5, 5}}, 2},
        {"fuzzy repeat", {{0, 0}, {5, 5}, {5 + 1e-12, 5}}, 2},
        {"three of a kind", {{1, 1}, {1, 1}, {1, 1}}, 1},
        {"repeat inside", {{5, 5}, {5, 5}, {6, 6}}, 3},
        {"near zero is not zero", {{0, 0}, {1e-300, 0}}, 2},
        {"apart", {{0, 0}, {5, 5}, {5.001, 5}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The constructor takes the first point, so the loop starts at 1 and a case needs at least
        // one point.
        ts::Polygon poly(c.points[0], true);
        for (qsizetype i = 1; i < c.points.size(); ++i)
            poly.addPoint(c.points[i]);
        poly.dropRepeatedEndPoints();
        EXPECT_EQ(poly.points().size(), c.kept);
    }
}

TEST_F(PolygonTest, ADoubleClickCloseLeavesOnePointThere)
{
    // The double click's first press adds the point, its second one adds it again, then
    // the tool closes: the point the closing click added goes.
    ts::Polygon poly({0, 0}, true);
    poly.addPoint({20, 0});
    poly.addPoint({20, 20});
    poly.addPoint({20, 20});
    poly.dropRepeatedEndPoints();
    poly.addPoint({20.4, 20.1}); // the closing click lands a little off
    poly.close();
    // Four points go in, trimming leaves three, the closing click makes four and close brings it
    // back to three. Of the two points near (20, 20), the later position is the one that remains.
    EXPECT_EQ(poly.points(), QPolygonF({{0, 0}, {20, 0}, {20.4, 20.1}}));
}

TEST_F(PolygonTest, EditsAndDragsRepaintWhatChanged)
{
    ts::Polygon poly = square(true);
    // Drops the requests made while the square was built, so that the next list holds the move
    // alone.
    doc.takeDirty();
    poly.moveLastPoint({0, 30});
    QList<DirtyRequest> dirty = doc.takeDirty();
    ASSERT_EQ(dirty.size(), 1);
    EXPECT_EQ(dirty[0].rect, ImageRectF(0, 0, 20, 30)); // last and closing segments, before and after
    EXPECT_EQ(dirty[0].hint, 1);

    ShapeHit vertex = poly.hitTest({20, 20});
    // The press is 1 to the right of the vertex. The drag keeps that distance, so the pointer at
    // (31, 25) puts the vertex at (30, 25).
    poly.beginDrag(vertex, {21, 20});
    poly.drag(vertex, {31, 25});
    EXPECT_EQ(poly.points()[2], QPointF(30, 25));
    dirty = doc.takeDirty();
    ASSERT_EQ(dirty.size(), 1);
    // Covers the vertex's two segments before and after the move; the new position at x = 30 sets
    // the right side.
    EXPECT_EQ(dirty[0].rect, ImageRectF(0, 0, 30, 30));
    EXPECT_EQ(dirty[0].hint, 2);

    ShapeHit inside = poly.hitTest({10, 6});
    ASSERT_EQ(inside.kind, ShapeHit::Inside);
    poly.beginDrag(inside, {10, 6});
    // Dragging the inside shifts all points by (5, 2). The old bounds end at (30, 30) and the new
    // ones at (35, 32), and the repaint has to cover both.
    poly.drag(inside, {15, 8});
    EXPECT_EQ(poly.points()[0], QPointF(5, 2));
    EXPECT_EQ(doc.takeDirty()[0].rect, ImageRectF(0, 0, 35, 32));
    EXPECT_TRUE(poly.endDrag());
}

} // namespace
