// Shapes through the real engine: the masks they render are what the facade reads.
#include "support/ShapeTestDocument.h"

#include "support/AppTestSupport.h"

#include "engine/SorvaneThread.h"
#include "model/Brushing.h"
#include "model/Rectangle.h"
#include "model/SegmentationStuff.h"
#include "model/SvCmdSession.h"

#include <Sorvane.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A 128 x 96 image at divisor 2 with an engine library and a session over its workspace.
class EngineShapes : public testing::Test {
protected:
    // Each step feeds the next: the workspace descriptor gives the session its size, row stride,
    // pixel type and pixels, and the session is opened on the library. ASSERT_TRUE and ASSERT_NE
    // stop here on failure, and the test body is then skipped.
    void SetUp() override
    {
        ASSERT_TRUE(doc.model().workspaceDescriptor(&workspace));
        library = SvInit();
        ASSERT_NE(library, nullptr);
        session = SvBeginSession(library, workspace.width, workspace.height, workspace.rowBytes,
                                 workspace.pixelType, workspace.data);
        ASSERT_NE(session, nullptr);
    }
    // Googletest runs this even after a fatal failure in SetUp, so library may still be null. The
    // main session is not ended separately; SvFinish has to return 0 with it still open.
    void TearDown() override
    {
        if (library) {
            EXPECT_EQ(SvFinish(library), 0);
        }
    }

    ShapeTestDocument doc{128, 96, 2};
    SvImageDescriptor workspace{};
    SvLibrary* library = nullptr;
    SvSession* session = nullptr;
};

// Distance from p to the border of r (inside or out).
double borderDistance(const QRectF& r, const QPointF& p)
{
    // Clamping at 0 makes dx zero when p lies between the left and right sides. For r = (22, 16,
    // 80, 64) and p = (20, 16), dx is 2 and dy is 0, so the distance is 2.
    const double dx = std::max({r.left() - p.x(), 0.0, p.x() - r.right()});
    const double dy = std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()});
    if (dx > 0 || dy > 0)
        return std::hypot(dx, dy);
    // Inside or on the border the nearest of the four sides decides, so the result is never
    // negative.
    return std::min({p.x() - r.left(), r.right() - p.x(), p.y() - r.top(), r.bottom() - p.y()});
}

TEST_F(EngineShapes, ARectanglePatchsTracedOutlineFollowsItsBorder)
{
    // With divisor 2, 21 / 2 = 10.5 rounds to 11 and gives 22, and 101 / 2 = 50.5 rounds to 51 and
    // gives 102. The width is therefore 80, not the 80 the raw corners happen to give from 21.
    Rectangle rect(true, {21, 15});
    rect.setCorner({101, 79});
    ASSERT_EQ(rect.rect(), QRectF(22, 16, 80, 64));
    const SvStatusRecord& record = rect.pixelState().record(rect, QPen(Qt::NoPen), QBrush(Qt::SolidPattern));
    ASSERT_NE(record.data, nullptr);

    // The outline is read from this sub-session, so rebuildOutline has to run before SvEndSession
    // below.
    SvSession* patch = SvBeginSubSession(session, &record, 0);
    ASSERT_NE(patch, nullptr);
    rect.rebuildOutline(patch);

    const ShapeOutline& outline = rect.outline();
    ASSERT_FALSE(outline.items().isEmpty());
    int points = 0;
    for (const ShapeOutline::Item& item : outline.items())
        for (const QPointF& p : item.polyline) {
            // Two image pixels are one workspace pixel at divisor 2, the finest step a traced mask
            // can resolve.
            ASSERT_LE(borderDistance(rect.rect(), p), 2.0) << p.x() << "," << p.y();
            ++points;
        }
    // Without a minimum number of points, an outline of empty polylines would pass the loop above
    // unchecked.
    EXPECT_GE(points, 4);
    EXPECT_LE(std::abs(outline.bounds().width - 80), 4);
    EXPECT_LE(std::abs(outline.bounds().height - 64), 4);
    EXPECT_EQ(SvEndSession(patch), 0);
}

TEST_F(EngineShapes, AStrokeSelectedExactlyTurnsItsBitsToKeep)
{
    SvImage* status = SvNewStatusImage(library, workspace.width, workspace.height, workspace.rowBytes,
                                       workspace.pixelType, workspace.data);
    ASSERT_NE(status, nullptr);
    // The size is set on the class, not on one stroke, so it is set before the stroke is created.
    Brushing::setBrushSize(7);
    Brushing stroke(Qt::green);
    stroke.beginStroke({30, 30});
    stroke.strokeTo({90, 50});
    stroke.strokeTo({60, 80});
    const SvStatusRecord& record = stroke.pixelState().record(stroke, QPen(), QBrush());

    // The stroke's own mask is the selection, and Keep is the status to write. The four statuses
    // joined with | include the Unassigned that the untouched pixels hold. A result of 0 is
    // success.
    ASSERT_EQ(SvSelect(SvSelectMode::Exact, status, session, &record, SvPixelStatus::Keep,
                       SvPixelStatus::Unassigned | SvPixelStatus::Keep | SvPixelStatus::Delete | SvPixelStatus::Complex,
                       1.0f, nullptr),
              0);

    int kept = 0;
    for (int y = 0; y < status->height; ++y) {
        // Rows are stepped by rowBytes, because a row may be longer than its width in pixels.
        const auto* row = static_cast<const uint8_t*>(status->data) + y * status->rowBytes;
        for (int x = 0; x < status->width; ++x) {
            // Index 1 marks a pixel the stroke covers. Everything else must still be Unassigned,
            // which catches a selection that spills over the edge.
            const int expected = stroke.pixelIndex(x, y) == 1 ? SvPixelStatus::Keep : SvPixelStatus::Unassigned;
            ASSERT_EQ(row[x], expected) << x << "," << y;
            kept += row[x] == SvPixelStatus::Keep;
        }
    }
    // An empty stroke would satisfy the comparison above at each pixel, so a minimum area is
    // required too.
    EXPECT_GT(kept, 100);
}

TEST_F(EngineShapes, EndingAPatchsSessionTakesOverItsMaskUntilTheEngineLetGo)
{
    Rectangle rect(true, {20, 16});
    rect.setCorner({60, 50});
    const SvStatusRecord& record = rect.pixelState().record(rect, QPen(Qt::NoPen), QBrush(Qt::SolidPattern));
    SegmentationStuff scope;
    scope.setSession(SvBeginSubSession(session, &record, 0));
    ASSERT_NE(scope.session(), nullptr);
    // The raw pointer is kept because the command clears the scope's session, and the last checks
    // still need the old handle.
    SvSession* patch = scope.session();

    SorvaneThread thread;
    thread.submit(new SvCmdEndSession(&doc.model(), &scope, &rect));
    // Checked before the wait: the shape must already have a fresh state when submit returns,
    // whether or not the engine has finished with the old mask.
    EXPECT_FALSE(rect.pixelState().rendered()); // a fresh state for the next sub-session
    ASSERT_TRUE(waitForIdle(thread, 5000));
    EXPECT_EQ(scope.session(), nullptr);
    // A second end must report BadSession instead of 0, which shows that the command really ended
    // this session and did not just forget it.
    EXPECT_EQ(SvEndSession(patch), SvResult::BadSession); // ended by the command
    EXPECT_NE(rect.pixelState().record(rect, QPen(Qt::NoPen), QBrush(Qt::SolidPattern)).data, nullptr);
}

} // namespace
