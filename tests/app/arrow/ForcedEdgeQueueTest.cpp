// What forced edges submit to the queue: one select when drawn, and after a reshape with
// the arrow tool one clearing select over the whole image and one select per edge in list
// order when the arrow tool is left.

#include "arrow/ArrowFixture.h"

#include "canvas/ForcedEdgeTool.h"

namespace arrowtest {
namespace {

class ForcedEdgeQueue : public ArrowFixture {
protected:
    ForcedEdgeQueue() { tool = std::make_unique<ForcedEdgeTool>(); }
    ~ForcedEdgeQueue() override { tool.reset(); }

    std::unique_ptr<ForcedEdgeTool> tool;
};

TEST_F(ForcedEdgeQueue, AFinishedThreePointEdgeSubmitsOneSelectAndBecomesActive)
{
    ASSERT_TRUE(tool->installSlot());
    const std::size_t before = mark();
    clickPolygon(*tool, {{10, 10}, {60, 30}, {110, 20}});
    ASSERT_EQ(model.forcedEdges().size(), 1);
    ForcedEdge* drawn = model.forcedEdges().first();
    EXPECT_EQ(drawn->polygon().points(), QPolygonF({{10, 10}, {60, 30}, {110, 20}}));
    EXPECT_EQ(drawn->width(), 3);
    EXPECT_EQ(model.activeForcedEdge(), drawn);
    EXPECT_FALSE(tool->isDrawing());
    const auto selects = selectsSince(before);
    ASSERT_EQ(selects.size(), 1u);
    EXPECT_EQ(selects[0].statusClass, SvPixelStatus::ForcedEdge);
}

TEST_F(ForcedEdgeQueue, ReshapingThenLeavingTheArrowToolClearsAndRemarksEveryEdgeInOrder)
{
    ForcedEdge* first = edge({QPointF(10, 100), QPointF(150, 100)});
    ForcedEdge* second = edge({QPointF(10, 20), QPointF(150, 20)});
    ASSERT_TRUE(arrow->installSlot());
    std::size_t before = mark();
    noTool->installSlot(); // left without a reshape
    EXPECT_TRUE(selectsSince(before).empty());

    arrow->installSlot();
    drag(*arrow, {QPointF(150, 20), QPointF(150, 40), QPointF(150, 50)});
    EXPECT_EQ(second->polygon().points().last(), QPointF(150, 50));
    before = mark();
    EXPECT_TRUE(selectsSince(before).empty()); // reshaping alone changes no marks
    noTool->installSlot();
    const auto selects = selectsSince(before);
    ASSERT_EQ(selects.size(), 3u);
    EXPECT_EQ(selects[0].recordY, 0); // the whole image
    EXPECT_EQ(selects[0].recordHeight, kHeight);
    EXPECT_EQ(selects[0].overwrite, SvPixelStatus::ForcedEdge);
    EXPECT_EQ(selects[0].statusClass, SvPixelStatus::Unassigned);
    EXPECT_EQ(selects[1].recordY, first->edgeImage().offset().y());
    EXPECT_EQ(selects[2].recordY, second->edgeImage().offset().y());
    EXPECT_EQ(selects[1].statusClass, SvPixelStatus::ForcedEdge);
    EXPECT_FALSE(ForcedEdge::edgesChanged());
}

} // namespace
} // namespace arrowtest
