// Forced edges and Patches on the real engine over a small photograph, through the queue:
// the edge's marks in the overlay one workspace pixel wide, their move when the arrow tool
// is left after a reshape, the edge's points in the cut-out, and a rectangle Patch's
// sub-session.

#include "arrow/ArrowFixture.h"

#include "canvas/ForcedEdgeTool.h"
#include "canvas/RegionRectTool.h"
#include "engine/SorvaneFacade.h"
#include "model/Brushing.h"
#include "model/KwStatusArray.h"
#include "model/SvCmdSelect.h"

#include "support/Photos.h"

#include <vector>

namespace arrowtest {
namespace {

using tessaro::testsupport::loadPhoto;

// Drives the model, the engine thread and the canvas tools together, once per resolution divisor.
// Mouse points are given in image pixels, while the overlay rows and the points handed to the
// engine are in workspace pixels, so expected values are divided by the divisor. Tools submit
// commands to the queue, so each check of their effect follows a waitForIdle. For the cut-out, one
// entry of the engine's function table is swapped for a function that records its arguments in a
// global and then calls the real engine.
constexpr int kPhotoWidth = 320;
constexpr int kPhotoHeight = 240;

// What the cut-out's engine call was given (engine thread, read after the queue is idle).
struct CapturedEdges {
    // One flat list per edge, alternating x and y, so a line of two points gives four floats.
    std::vector<std::vector<float>> points;
    std::vector<float> widths;
    // Stays -1 until the engine call has returned, so a 0 proves that the call took place.
    int result = -1;
} theCapture;

// Has to be a plain function to fit the facade's table, which is why it reports through a global.
// The points are copied, two floats per point, so that the test can read them after the call
// without relying on the caller's array.
int capturingGenerateMask(const SvRect* rectangle, SvSession* session, SvImageDescriptor output,
    SvImageDescriptor source, SvImage* status, const SvForcedEdgeLine* edges, uint32_t edgeCount, float width,
    float ratio, const SvPatchBlend* patches, uint32_t patchCount)
{
    for (uint32_t i = 0; i < edgeCount; ++i) {
        theCapture.points.emplace_back(edges[i].points, edges[i].points + 2 * edges[i].count);
        theCapture.widths.push_back(edges[i].width);
    }
    // Goes to the real table by name; the current table holds this very function while the test
    // runs, and calling through it would recurse.
    theCapture.result =
        realSorvaneFacade().generateMask(rectangle, session, output, source, status, edges, edgeCount, width, ratio, patches, patchCount);
    return theCapture.result;
}

class ArrowEngine : public ::testing::TestWithParam<int> {
protected:
    ArrowEngine() { QSettings().clear(); }
    // Leaving the tool comes first because that can still submit commands for reshaped edges,
    // which need the open image. The last wait lets the queue run dry before the members are
    // destroyed.
    ~ArrowEngine() override
    {
        noTool.installSlot();
        model.closeImage();
        waitForIdle(thread);
    }

    bool openPhoto(int divisor)
    {
        const auto photo = loadPhoto("ColorfulCups", kPhotoWidth, kPhotoHeight);
        if (!photo)
            return false;
        // The first QImage only borrows the photo's buffer; the conversion to another format gives
        // an image with pixels of its own.
        const QImage image = QImage(photo->data(), photo->width, photo->height, photo->rowBytes(),
            QImage::Format_RGBA8888).convertToFormat(QImage::Format_ARGB32);
        if (!model.setImage(nullptr, 1, new TsSourceImage(image)) || !waitForIdle(thread))
            return false;
        if (divisor != 1) {
            model.changeResolution(divisor);
            if (!waitForIdle(thread))
                return false;
        }
        return model.resolutionDivisor() == divisor;
    }

    /// The workspace rows of column x that carry the forced-edge flag.
    std::vector<int> flaggedRows(int x) const
    {
        std::vector<int> rows;
        const QImage& overlay = model.statusArray()->overlayImage();
        // constScanLine yields bytes, so indexing with x relies on an overlay of one byte per
        // pixel. Testing the bit ignores other flags in that byte.
        for (int y = 0; y < overlay.height(); ++y)
            if (overlay.constScanLine(y)[x] & SvPixelStatus::ForcedEdge)
                rows.push_back(y);
        return rows;
    }

    // Declared first and so destroyed last, after the tools and the thread.
    KwModel model;
    SorvaneThread thread;
    NoTool noTool;
    ArrowTool arrow;
};

TEST_P(ArrowEngine, AForcedEdgeMarksOneWorkspacePixelAndMovesWhenTheArrowToolIsLeft)
{
    const int d = GetParam();
    const auto photo = loadPhoto("ColorfulCups", 8, 8);
    TESSARO_REQUIRE_PHOTO(photo);
    ASSERT_TRUE(openPhoto(d));
    noTool.installSlot();
    const double y = d * 50.5; // the centre of workspace row 50
    ForcedEdgeTool tool;
    ASSERT_TRUE(tool.installSlot());
    clickPolygon(tool, {{40, y}, {280, y}});
    ASSERT_TRUE(waitForIdle(thread));
    ASSERT_EQ(model.forcedEdges().size(), 1);
    ForcedEdge* edge = model.forcedEdges().first();
    // The columns lie between the ends at 40 and 280; for divisor 2 they are 30, 80 and 130.
    // Comparing the whole list also rules out marks in neighbouring rows, although the edge's
    // width is 3.
    for (int x : {60 / d, 160 / d, 260 / d})
        EXPECT_EQ(flaggedRows(x), std::vector<int>{50}) << "column " << x;

    ASSERT_TRUE(arrow.installSlot());
    paintWithHandles(edge->polygon());
    // The press lands on the segment, away from both ends, so the whole line moves. For divisor 2
    // it goes from y 101 to 141, which is workspace 50.5 to 70.5.
    drag(arrow, {{160, y}, {160, y + 10 * d}, {160, y + 20 * d}});
    ASSERT_TRUE(waitForIdle(thread));
    EXPECT_EQ(flaggedRows(160 / d), std::vector<int>{50}); // not before the tool is left
    noTool.installSlot();
    ASSERT_TRUE(waitForIdle(thread));
    // Row 70 alone means that the old marks in row 50 were cleared too.
    for (int x : {60 / d, 160 / d, 260 / d})
        EXPECT_EQ(flaggedRows(x), std::vector<int>{70}) << "column " << x;

    model.segmentation()->analyseImage();
    Brushing::setBrushSize(10);
    auto* keep = new Brushing(Qt::green); // a cut-out needs a decided pixel
    keep->beginStroke({100, 10});
    keep->strokeTo({200, 10});
    thread.submit(new SvCmdSelect(&model, keep, 15, SvPixelStatus::Keep, 0, 1));
    ASSERT_TRUE(waitForIdle(thread));
    SorvaneFacade table = sorvaneFacade();
    table.generateMask = &capturingGenerateMask;
    ScopedSorvaneFacade capturing(table);
    // The global outlives a test, so without this reset the second divisor would find the first
    // one's edge as well.
    theCapture = {};
    model.generateMaskSlot();
    ASSERT_TRUE(waitForIdle(thread));
    EXPECT_EQ(theCapture.result, 0);
    ASSERT_EQ(theCapture.points.size(), 1u);
    // For divisor 2 this is 20, 70.5, 140, 70.5. The width below stays 3 for both divisors.
    EXPECT_EQ(theCapture.points[0], (std::vector<float>{40.0f / d, 70.5f, 280.0f / d, 70.5f}));
    EXPECT_EQ(theCapture.widths, std::vector<float>{3.0f});
}

TEST_P(ArrowEngine, ARectanglePatchGetsALiveSubSession)
{
    const int d = GetParam();
    const auto photo = loadPhoto("ColorfulCups", 8, 8);
    TESSARO_REQUIRE_PHOTO(photo);
    ASSERT_TRUE(openPhoto(d));
    RegionRectTool tool;
    ASSERT_TRUE(tool.installSlot());
    drag(tool, {{40, 40}, {80, 80}, {160, 120}});
    ASSERT_TRUE(waitForIdle(thread));
    ASSERT_EQ(model.regions().size(), 1);
    KwRegion* patch = model.regions().first();
    EXPECT_EQ(model.activeRegion(), patch);
    ASSERT_NE(patch->segmentation().session(), nullptr);
    // Starts at 1 so that the 0 expected below must have been written by the engine.
    unsigned undoSteps = 1;
    EXPECT_EQ(sorvaneFacade().numAvailableUndo(patch->segmentation().session(), &undoSteps), 0);
    EXPECT_EQ(undoSteps, 0u);
}

INSTANTIATE_TEST_SUITE_P(Divisors, ArrowEngine, ::testing::Values(1, 2));

} // namespace
} // namespace arrowtest
