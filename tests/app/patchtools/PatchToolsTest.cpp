// The Patch tools and the polygon mechanics they share with the forced-edge tool, over the
// fake engine: what each gesture leaves in the document and submits.

#include "arrow/ArrowFixture.h"

#include "canvas/BrushingTool.h"
#include "canvas/EmptyToolOptions.h"
#include "canvas/ForcedEdgeTool.h"
#include "canvas/RegionBrushTool.h"
#include "canvas/RegionPolyTool.h"
#include "canvas/RegionRectTool.h"
#include "model/BrushRegion.h"

#include <functional>

namespace arrowtest {
namespace {

// Three of the tools hand over to the arrow when they report a finished region. The forced-edge
// tool is not connected here, so its gestures leave the arrow out of play.
class PatchTools : public ArrowFixture {
protected:
    PatchTools()
    {
        // This connection is what the arrowCurrent column of the table below observes. With
        // arrow.get() as context object, Qt drops the connection if the arrow goes first.
        for (KwTool* tool : std::initializer_list<KwTool*>{&rect, &poly, &brush})
            QObject::connect(tool, &KwTool::userCreatedRegion, arrow.get(), [this] { arrow->installSlot(); });
    }
    // This body runs before the member tools are destroyed, so none of them is still the current
    // tool when it dies.
    ~PatchTools() override { noTool->installSlot(); }

    RegionRectTool rect;
    RegionPolyTool poly;
    RegionBrushTool brush;
    ForcedEdgeTool edgeTool;
};

TEST_F(PatchTools, EachGestureLeavesTheDocumentAsExpected)
{
    // After act has run, the other fields are compared with the model, the engine calls made since
    // the row began, and the current tool.
    struct Case {
        const char* what;
        std::function<void()> act;
        int patches;
        int forcedEdges;
        std::size_t subSessions;
        bool arrowCurrent;
    };
    // The rows run in order on one document, which the loop at the end empties between them.
    const Case cases[] = {
        {"a rectangle click makes nothing",
            [this] {
                rect.installSlot();
                send(rect, Mouse::Press, {30, 30});
                send(rect, Mouse::Release, {30, 30});
            },
            0, 0, 0, false},
        {"a rectangle dragged open becomes a Patch",
            [this] {
                rect.installSlot();
                // Only the first and last points set the bounds: from (20, 20) to (80, 70) is 60
                // wide and 50 high, and (40, 40) on the way leaves no trace.
                drag(rect, {{20, 20}, {40, 40}, {80, 70}});
                // A failed ASSERT in here returns from the lambda alone; the checks of the loop
                // still run for the row.
                ASSERT_EQ(model.regions().size(), 1);
                EXPECT_EQ(model.activeRegion(), model.regions().first());
                EXPECT_EQ(model.regions().first()->bounds().toRectF(), QRectF(20, 20, 60, 50));
            },
            1, 0, 1, true},
        {"a rectangle of no width is deleted at release",
            [this] {
                rect.installSlot();
                // Every x is 20, so the width stays 0 although the height reaches 50.
                drag(rect, {{20, 20}, {20, 40}, {20, 70}});
            },
            0, 0, 0, false},
        {"a rectangle in progress goes with a tool switch",
            [this] {
                rect.installSlot();
                send(rect, Mouse::Press, {20, 20});
                send(rect, Mouse::Move, {40, 40});
                send(rect, Mouse::Move, {60, 60});
                // The region is in the model while the button is still down, so the row's final
                // count of 0 shows that the tool switch removed it.
                ASSERT_EQ(model.regions().size(), 1);
                noTool->installSlot();
            },
            0, 0, 0, false},
        {"a polygon of two corners is deleted",
            [this] {
                poly.installSlot();
                clickPolygon(poly, {{20, 20}, {80, 20}});
            },
            0, 0, 0, false},
        {"a polygon of three corners becomes the active Patch",
            [this] {
                poly.installSlot();
                clickPolygon(poly, {{20, 20}, {80, 20}, {50, 70}});
                ASSERT_EQ(model.regions().size(), 1);
                EXPECT_EQ(model.activeRegion(), model.regions().first());
                // The corners span x from 20 to 80 and y from 20 to 70, hence 60 by 50.
                EXPECT_EQ(model.regions().first()->shape()->bounds().toRectF(), QRectF(20, 20, 60, 50));
            },
            1, 0, 1, true},
        {"Escape takes corners back until the polygon goes",
            [this] {
                poly.installSlot();
                for (QPointF p : {QPointF(20, 20), QPointF(80, 20), QPointF(50, 70)}) {
                    send(poly, Mouse::Move, p, Qt::NoButton); // the rubber band reaches the corner
                    send(poly, Mouse::Press, p);
                    send(poly, Mouse::Release, p);
                }
                send(poly, Mouse::Move, {30, 60}, Qt::NoButton);
                // This refers to the polygon being drawn, so it is last read before the third
                // Escape, which ends the drawing.
                ts::Polygon& polygon = *poly.currentPolygon();
                // Three placed corners and the end of the rubber band at (30, 60) make four
                // points.
                ASSERT_EQ(polygon.points().size(), 4);
                poly.escapePressed();
                // The last placed corner, (50, 70), goes and the moving point stays last. The next
                // Escape leaves two points, which still counts as drawing; the one after that ends
                // it.
                EXPECT_EQ(polygon.points(), QPolygonF({{20, 20}, {80, 20}, {30, 60}}));
                poly.escapePressed();
                EXPECT_EQ(polygon.points().size(), 2);
                EXPECT_TRUE(poly.isDrawing());
                poly.escapePressed();
                EXPECT_FALSE(poly.isDrawing());
            },
            0, 0, 0, false},
        {"a polygon in progress goes with a tool switch",
            [this] {
                poly.installSlot();
                for (QPointF p : {QPointF(20, 20), QPointF(80, 20)}) {
                    send(poly, Mouse::Press, p);
                    send(poly, Mouse::Release, p);
                }
                noTool->installSlot();
                EXPECT_FALSE(poly.isDrawing());
            },
            0, 0, 0, false},
        {"a Patch deleted elsewhere ends the polygon's drawing",
            [this] {
                poly.installSlot();
                send(poly, Mouse::Press, {20, 20});
                // The deletion goes through the model and not the tool, so the tool has to notice
                // it and let go of its pointer.
                model.deleteRegion(poly.regionInProgress());
                EXPECT_EQ(poly.regionInProgress(), nullptr);
                EXPECT_FALSE(poly.isDrawing());
            },
            0, 0, 0, false},
        {"a one-dab brush Patch covers the dab",
            [this] {
                brush.installSlot();
                BrushingTool::setBrushSize(10);
                send(brush, Mouse::Press, {50, 50});
                send(brush, Mouse::Release, {50, 50});
                ASSERT_EQ(model.regions().size(), 1);
                const QRectF b = model.regions().first()->shape()->bounds().toRectF();
                // The rectangle runs from 46 to 54 both ways, a little inside a 10 wide dab
                // centred on 50. Asking for containment leaves the exact edge of the dab open.
                EXPECT_TRUE(b.contains(QRectF(46, 46, 8, 8))) << b.x() << " " << b.y() << " " << b.width();
                EXPECT_TRUE(model.regions().first()->isBrushRegion());
            },
            1, 0, 1, true},
        {"a forced edge of one point is abandoned",
            [this] {
                edgeTool.installSlot();
                clickPolygon(edgeTool, {{40, 40}});
            },
            0, 0, 0, false},
        {"without an image a press makes nothing",
            [this] {
                model.setImages(nullptr, nullptr);
                // Each tool can still be installed without an image; the drag and the double-click
                // then have to pass without creating a region.
                for (KwTool* tool : std::initializer_list<KwTool*>{&rect, &poly, &brush}) {
                    EXPECT_TRUE(tool->installSlot()) << tool->name().toStdString();
                    drag(*tool, {{20, 20}, {40, 40}, {80, 70}});
                    send(*tool, Mouse::DoubleClick, {80, 70});
                }
                // The image goes back because the model is used again after this row.
                model.setImages(&source, nullptr);
            },
            0, 0, 0, false},
    };
    for (const Case& c : cases) {
        // Engine calls are counted from this mark, so those of earlier rows don't enter the row's
        // figure.
        const std::size_t before = mark();
        c.act();
        EXPECT_EQ(model.regions().size(), c.patches) << c.what;
        EXPECT_EQ(model.forcedEdges().size(), c.forcedEdges) << c.what;
        EXPECT_EQ(callsSince(before, "SvBeginSubSession"), c.subSessions) << c.what;
        EXPECT_EQ(KwTool::currentTool() == arrow.get(), c.arrowCurrent) << c.what;
        // The order matters: leaving the tool ends any drawing, then the targets go, and the wait
        // lets the engine finish so that no late call falls after the next row's mark.
        noTool->installSlot();
        model.deleteAllArrowTargets();
        waitForIdle(thread, 5000);
    }
}

TEST_F(PatchTools, TheSharedEmptyPanelOutlivesThePatchTools)
{
    QWidget* panel = rect.optionsWidget();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(poly.optionsWidget(), panel);
    {
        // This tool dies at the end of the block. The panel has to survive that, because the other
        // tools still hand out the same pointer.
        RegionRectTool another;
        EXPECT_EQ(another.optionsWidget(), panel);
    }
    EXPECT_EQ(emptyToolOptionsWidget(), panel);
    EXPECT_EQ(RegionPolyTool::instance(), &poly);
}

} // namespace
} // namespace arrowtest
