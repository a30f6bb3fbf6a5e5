// The arrow tool over the fake engine: which target a point picks, presses, drags and
// double clicks, the width rows, and the select commands that forced edges submit.

#include "arrow/ArrowFixture.h"

#include "canvas/ForcedEdgeTool.h"
#include "canvas/ParameterStack.h"

#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>

namespace arrowtest {
namespace {

// Sends mouse events straight to the arrow tool and reads the outcome from the model, the cursor,
// the width panel and the shapes' points. Most tests start from the same scene: two overlapping
// Patches, the later one active, and a forced edge below them. Hits depend on the handle size of
// the last paint, which the fixture's patch() and edge() do on creation. The flag for reshaped
// edges is static and so shared between tests; the base fixture resets it at the end.
class ArrowTool_ : public ArrowFixture {
protected:
    ArrowTool_()
    {
        // The Patches overlap from x 60 to 100 and y 40 to 80. The edge at y 130 is ten pixels
        // below the active Patch's lower side at 120, beyond the handle size of 6, so neither is
        // hit in place of the other.
        under = patch(QRectF(20, 20, 80, 60));  // inactive, partly under the active one
        top = patch(QRectF(60, 40, 100, 80));   // active
        line = edge({QPointF(10, 130), QPointF(150, 130)}, 4);
        model.setActiveRegion(top, KwModel::Permanent);
        arrow->installSlot();
    }
    QSpinBox* widthRow() const { return arrow->widthRows()->parameter("Feather Width"); }

    RectPatch* under = nullptr;
    RectPatch* top = nullptr;
    ForcedEdge* line = nullptr;
};

TEST_F(ArrowTool_, PicksByHandleAndOutlineBeforeTheActiveInside)
{
    struct Case {
        const char* what;
        QPointF at;
        int target; // 0 none, 1 under, 2 top, 3 line
        int kind;
    };
    // The point (100, 60) is on the right side of the inactive Patch (20 + 80) and well inside the
    // active one, and the outline wins. The point (60, 40) is the reverse: a corner of the active
    // Patch within the inactive one.
    const Case cases[] = {
        {"inside both: the active one", {80, 60}, 2, ShapeHit::Inside},
        {"inside the inactive one only", {30, 30}, 1, ShapeHit::Inside},
        {"inactive outline over the active inside", {100, 60}, 1, ShapeHit::Edge},
        {"inactive corner", {20, 20}, 1, ShapeHit::Handle},
        {"active corner over the inactive inside", {60, 40}, 2, ShapeHit::Handle},
        {"forced edge segment", {80, 130}, 3, ShapeHit::Edge},
        {"forced edge vertex", {10, 130}, 3, ShapeHit::Handle},
        {"empty canvas", {190, 10}, 0, ShapeHit::Nothing},
    };
    ArrowTarget* const targets[] = {nullptr, under, top, line};
    for (const Case& c : cases) {
        const ArrowTool::TargetHit hit = ArrowTool::hitTest(c.at);
        EXPECT_EQ(hit.target.data(), targets[c.target]) << c.what;
        EXPECT_EQ(hit.hit.kind, c.kind) << c.what;
    }
}

TEST_F(ArrowTool_, APressActivatesWhatItHitsAndOnEmptyCanvasDeactivatesBothKinds)
{
    send(*arrow, Mouse::Press, {30, 30});
    send(*arrow, Mouse::Release, {30, 30});
    EXPECT_EQ(model.activeRegion(), under);
    EXPECT_TRUE(arrow->widthPanel()->isHidden());

    // Activating an edge also deactivates the Patch, so a press leaves at most one of the two
    // kinds active.
    send(*arrow, Mouse::Press, {80, 130});
    send(*arrow, Mouse::Release, {80, 130});
    EXPECT_EQ(model.activeRegion(), nullptr);
    EXPECT_EQ(model.activeForcedEdge(), line);
    EXPECT_FALSE(arrow->widthPanel()->isHidden());
    EXPECT_TRUE(arrow->widthPanel()->isEnabled());
    // The width this edge was created with, not the default of 3.
    EXPECT_EQ(widthRow()->value(), 4);

    send(*arrow, Mouse::Press, {190, 10});
    EXPECT_EQ(model.activeRegion(), nullptr);
    EXPECT_EQ(model.activeForcedEdge(), nullptr);
    EXPECT_TRUE(arrow->widthPanel()->isHidden());
    EXPECT_FALSE(arrow->widthPanel()->isEnabled());
    EXPECT_EQ(arrow->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ArrowTool_, CursorsFollowWhatIsUnderThePointer)
{
    send(*arrow, Mouse::Move, {30, 30}, Qt::NoButton); // inside the inactive one
    EXPECT_EQ(arrow->cursor().shape(), Qt::PointingHandCursor);
    send(*arrow, Mouse::Move, {80, 60}, Qt::NoButton); // inside the active one
    EXPECT_EQ(arrow->cursor().shape(), Qt::OpenHandCursor);
    send(*arrow, Mouse::Press, {80, 60});
    EXPECT_EQ(arrow->cursor().shape(), Qt::ClosedHandCursor);
    // Releasing alone brings back the open hand; no further move is needed.
    send(*arrow, Mouse::Release, {80, 60});
    EXPECT_EQ(arrow->cursor().shape(), Qt::OpenHandCursor);
    send(*arrow, Mouse::Move, {190, 10}, Qt::NoButton);
    EXPECT_EQ(arrow->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ArrowTool_, ADoubleClickZoomsToTheActiveTargetWidenedByFivePerCent)
{
    auto* p = patch(QRectF(10, 20, 100, 50));
    model.setActiveRegion(p, KwModel::Permanent);
    QSignalSpy zoom(arrow.get(), &ArrowTool::zoomToRectSignal);
    // Five per cent is added on each side: 5 of the width 100 and 2.5 of the height 50. The
    // rectangle at (10, 20) therefore grows to 110 by 55 at (5, 17.5).
    send(*arrow, Mouse::DoubleClick, {50, 40});
    ASSERT_EQ(zoom.size(), 1);
    const auto r = zoom.first().first().value<ImageRectF>();
    EXPECT_DOUBLE_EQ(r.x, 5);
    EXPECT_DOUBLE_EQ(r.y, 17.5);
    EXPECT_DOUBLE_EQ(r.width, 110);
    EXPECT_DOUBLE_EQ(r.height, 55);

    model.setActiveRegion(nullptr, KwModel::Permanent);
    // Sent without a press before it, since a press here would activate a Patch again. With
    // nothing active no second signal comes.
    send(*arrow, Mouse::DoubleClick, {50, 40});
    EXPECT_EQ(zoom.size(), 1);
}

TEST_F(ArrowTool_, AMoveWithNoButtonHeldEndsTheDragLikeARelease)
{
    send(*arrow, Mouse::Press, {150, 130}); // the edge's end vertex
    send(*arrow, Mouse::Move, {150, 110});
    // The flag is raised when the drag ends, not while the vertex is moving.
    EXPECT_FALSE(ForcedEdge::edgesChanged());
    send(*arrow, Mouse::Move, {150, 100}, Qt::NoButton); // the release was lost
    EXPECT_FALSE(arrow->dragInProgress().has_value());
    EXPECT_TRUE(ForcedEdge::edgesChanged());
    // The vertex keeps the last position reached with the button held, y 110; the move that ends
    // the drag does not carry it to 100.
    EXPECT_EQ(line->polygon().points().last(), QPointF(150, 110));
    send(*arrow, Mouse::Move, {150, 90}, Qt::NoButton);
    EXPECT_EQ(line->polygon().points().last(), QPointF(150, 110));
}

TEST_F(ArrowTool_, ADragWhoseTargetStoppedBeingActiveEndsWithoutEffect)
{
    send(*arrow, Mouse::Press, {60, 40}); // the active Patch's corner
    // Takes the target away in the middle of the drag, so the following move and release must
    // leave its rectangle alone.
    model.setActiveRegion(nullptr, KwModel::Permanent);
    send(*arrow, Mouse::Move, {50, 30});
    send(*arrow, Mouse::Release, {50, 30});
    EXPECT_EQ(top->rectangle().rect(), QRectF(60, 40, 100, 80));
}

TEST_F(ArrowTool_, TheRightClickActivatesWhateverToolIsCurrent)
{
    noTool->installSlot();
    arrow->activateArrowTargetAtSlot(QPointF(80, 130));
    EXPECT_EQ(model.activeForcedEdge(), line);
    arrow->activateArrowTargetAtSlot(QPointF(190, 10));
    EXPECT_EQ(model.activeForcedEdge(), nullptr);
    EXPECT_EQ(model.activeRegion(), nullptr);
}

TEST_F(ArrowTool_, TheWidthRowFollowsAndSetsOnlyTheActiveEdge)
{
    // Ten pixels below the other edge, so a press on its first vertex is out of the other's reach.
    ForcedEdge* other = edge({QPointF(10, 140), QPointF(150, 140)}, 6);
    send(*arrow, Mouse::Press, {10, 140});
    EXPECT_EQ(widthRow()->value(), 6);
    widthRow()->setValue(9);
    EXPECT_EQ(other->width(), 9);
    EXPECT_EQ(line->width(), 4);

    send(*arrow, Mouse::Press, {190, 10}); // none active
    // A disabled spin box still accepts setValue from code, so this shows that the new value
    // reaches no edge.
    widthRow()->setValue(12);
    EXPECT_EQ(other->width(), 9);
    EXPECT_EQ(line->width(), 4);
}

TEST(ForcedEdgeWidthKey, OnlyTheForcedEdgeToolWritesTheStoredWidth)
{
    QSettings().clear();
    KwModel model;
    {
        // The inner block destroys both tools before the stored setting is read. The arrow tool
        // goes last, so if it saved its 9 on destruction it would overwrite the 5.
        ArrowTool arrow;
        ForcedEdgeTool tool;
        EXPECT_EQ(ForcedEdgeTool::featherWidth(), 3);
        EXPECT_EQ(arrow.widthRows()->findChild<QLabel*>()->text(), ForcedEdgeTool::widthLabel());
        arrow.widthRows()->parameter("Feather Width")->setValue(9);
        tool.widthRows()->parameter("Feather Width")->setValue(5);
        EXPECT_EQ(ForcedEdgeTool::featherWidth(), 5);
    }
    EXPECT_EQ(QSettings().value("ToolOptions/ForcedEdgeTool/FeatherWidth").toInt(), 5);
    // With no forced edge tool alive the default is returned in spite of the stored 5;
    // constructing a tool reads the setting again.
    EXPECT_EQ(ForcedEdgeTool::featherWidth(), 3);
    ForcedEdgeTool again;
    EXPECT_EQ(ForcedEdgeTool::featherWidth(), 5);
}

} // namespace
} // namespace arrowtest
