// The hand, pipette, clean and preview tools over the fake engine: pan deltas and the
// return chains, the one-shot pipette, the clean click's class and strength, and the
// preview's enabledness and the rectangles it renders.

#include "tools/ToolsFixture.h"

#include "canvas/BrushingTool.h"
#include "canvas/CleanTool.h"
#include "canvas/PanTool.h"
#include "canvas/PipetteTool.h"
#include "canvas/SelectTool.h"
#include "canvas/TestRenderTool.h"
#include "model/KwStatusArray.h"
#include "model/Rectangle.h"
#include "model/SvCmdGenerateMask.h"
#include "model/ToolValues.h"

#include <QCursor>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <array>

namespace {

using toolstest::drag;
using toolstest::Mouse;
using toolstest::send;
using toolstest::ToolsFixture;

// Base for the tool tests over the fake engine. Several tests change the clean strength and others
// count on finding 3, so it is set both before and after a test; a test that stops early at a
// failed ASSERT still leaves 3 behind.
class ViewTools : public ToolsFixture {
protected:
    // The clean strength is process-wide.
    ViewTools() { toolvalues::setCleanStrength(3); }
    ~ViewTools() override { toolvalues::setCleanStrength(3); }

    /// Writes a status byte into the engine's buffer (workspace pixel) and lets the overlay
    /// see it.
    void setStatusByte(int x, int y, unsigned char value)
    {
        SvImage* image = model.statusImage();
        // The row offset uses rowBytes rather than the width, since an image row may be padded.
        // The write goes round the command queue, so the status array has to be told by hand
        // afterwards.
        static_cast<unsigned char*>(image->data)[y * image->rowBytes + x] = value;
        model.statusArray()->statusImageUpdated();
    }
};

// The pointer goes from (50, 50) to (60, 45), a travel of (10, -5), so the pans must add up to
// (-10, 5). Summing the deltas keeps the test independent of how many signals the moves are split
// into.
TEST_F(ViewTools, TheHandPansByThePointersTravelReversed)
{
    PanTool pan(nullptr, nullptr);
    ASSERT_TRUE(pan.installSlot());
    QPoint total;
    QObject::connect(&pan, &PanTool::tellPan, [&](QPoint d) { total += d; });
    // The spy is made after the install, so it counts only the cursor changes of the drag itself:
    // two in all, although the pointer moves three times.
    QSignalSpy cursors(&model, &KwModel::cursorChanged);

    drag(pan, {{50, 50}, {53, 48}, {58, 46}, {60, 45}});
    EXPECT_EQ(total, QPoint(-10, 5));
    ASSERT_EQ(cursors.count(), 2);
    EXPECT_EQ(pan.cursor().shape(), Qt::BitmapCursor);
    EXPECT_FALSE(pan.cursor().bitmap().isNull()) << "the cursor images are in the resources";

    // Other buttons do not pan.
    total = {};
    send(pan, Mouse::Press, {50, 50}, Qt::RightButton);
    send(pan, Mouse::Release, {70, 70}, Qt::RightButton);
    EXPECT_EQ(total, QPoint());
}

TEST_F(ViewTools, SpringToolsReturnToTheFirstToolOfTheChain)
{
    KeepExactTool brush;
    PanTool pan(nullptr, nullptr);
    PanTool secondPan(nullptr, nullptr);
    ASSERT_TRUE(brush.installSlot());
    ASSERT_TRUE(pan.installSlot());
    EXPECT_EQ(pan.returnTool(), &brush);
    // The second hand is installed while the first is current. Returning to the first would leave
    // the user in another temporary tool, so the return tool is taken over from it, and the draw
    // style follows the brush as well.
    ASSERT_TRUE(secondPan.installSlot());
    EXPECT_EQ(secondPan.returnTool(), &brush) << "entered from the hand entered from the brush";
    EXPECT_EQ(secondPan.targetDrawStyle(nullptr), brush.targetDrawStyle(nullptr));

    PipetteTool first(QStringLiteral("Foreground Picker"), QStringLiteral("Pick the foreground override color"));
    PipetteTool second(QStringLiteral("Background Picker"), QStringLiteral("Pick the background override color"));
    // Making the brush current again starts a new chain; otherwise the first pipette would be
    // entered from the second hand.
    ASSERT_TRUE(brush.installSlot());
    ASSERT_TRUE(first.installSlot());
    ASSERT_TRUE(second.installSlot());
    EXPECT_EQ(second.interruptedTool(), &brush) << "a pipette from a pipette returns past it";
}

TEST_F(ViewTools, SpacePressedMidDragPansFromWhereThePointerIs)
{
    // A held left button as the toolkit knows it, and the pointer at (200, 100).
    QWidget surface;
    surface.resize(300, 300);
    surface.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
    // The press goes to a plain widget, not to a tool. It only makes the application report a held
    // left button, which the hand can find when it is installed.
    QTest::mousePress(&surface, Qt::LeftButton, Qt::NoModifier, {20, 20});
    QCursor::setPos(200, 100);
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton) || QCursor::pos() != QPoint(200, 100))
        GTEST_SKIP() << "this platform keeps no pointer state";

    KeepExactTool brush;
    ASSERT_TRUE(brush.installSlot());
    PanTool pan(nullptr, nullptr);
    ASSERT_TRUE(pan.installSlot());
    QPoint total;
    QObject::connect(&pan, &PanTool::tellPan, [&](QPoint d) { total += d; });
    // No press was sent to the hand, so its starting point can only come from the cursor at (200,
    // 100). Moving to (204, 97) is a travel of (4, -3), reversed to (-4, 3). Starting from the
    // widget's press at (20, 20) would give a far larger jump.
    send(pan, Mouse::Move, {204, 97});
    EXPECT_EQ(total, QPoint(-4, 3)) << "no jump from an old press point";
    // Releases the button so that later tests do not start with it held.
    QTest::mouseRelease(&surface, Qt::LeftButton, Qt::NoModifier, {20, 20});
}

TEST_F(ViewTools, ThePipettePicksOnceInsideTheImageAndReturns)
{
    KeepExactTool brush;
    PipetteTool pipette(QStringLiteral("Foreground Picker"), QStringLiteral("Pick the foreground override color"));
    QSignalSpy picked(&pipette, &PipetteTool::pipetteToolColourSelected);
    QSignalSpy selected(&pipette, &PipetteTool::pipetteToolSelected);
    struct Case {
        const char* name;
        Qt::MouseButton button;
        QPointF at;
        bool picks;
    };
    // The case at -0.5 matters because plain truncation would turn it into column 0, a valid
    // pixel; the position must be rejected before it is made whole.
    const Case cases[] = {
        {"a right press does nothing", Qt::RightButton, {5, 5}, false},
        {"outside the image nothing is sent", Qt::LeftButton, {toolstest::kWidth + 1.0, 5}, false},
        {"left of the image", Qt::LeftButton, {-0.5, 5}, false},
        {"inside: the workspace colour, then back", Qt::LeftButton, {12.7, 9.2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both tools are installed again in each round so that the brush is the interrupted one.
        // Installing may itself write to the log, so the log is cleared only after this.
        ASSERT_TRUE(brush.installSlot());
        ASSERT_TRUE(pipette.installSlot());
        picked.clear();
        log.clear();
        send(pipette, Mouse::Press, c.at, c.button);
        send(pipette, Mouse::Release, c.at, c.button);
        if (!c.picks) {
            EXPECT_TRUE(picked.isEmpty());
            // A press that picks nothing does not use up the one shot: the pipette stays current.
            EXPECT_EQ(KwTool::currentTool(), &pipette);
            continue;
        }
        ASSERT_EQ(picked.count(), 1);
        // The position (12.7, 9.2) falls in pixel (12, 9); fractions are dropped, not rounded.
        EXPECT_EQ(picked.first().at(0).value<QColor>(), model.workspaceImage().pixelColor(12, 9));
        EXPECT_EQ(KwTool::currentTool(), &brush);
        EXPECT_TRUE(log.contains("options " + brush.name())) << "the interrupted tool's options show again";
        EXPECT_EQ(selected.last().at(0).toBool(), false);
    }
}

TEST_F(ViewTools, ACleanClickDespecklesTheClickedClassOnly)
{
    CleanTool clean(nullptr, nullptr);
    ASSERT_TRUE(clean.installSlot());
    CleanTool::setStrength(7);
    struct Case {
        const char* name;
        unsigned char status;
        QPointF at;
        bool submits;
    };
    // A click submits only on a pixel with a class to despeckle. The Previewed bit, 64, is a flag
    // beside the class, so 8 | 64 must still count as Blend.
    const Case cases[] = {
        {"Keep", 2, {10.5, 10.5}, true},
        {"Blend with the Previewed bit", 8 | 64, {10.5, 10.5}, true},
        {"outside the work area", 0, {10.5, 10.5}, false},
        {"Unassigned", 1, {10.5, 10.5}, false},
        {"outside the image", 2, {-1, 10.5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setStatusByte(10, 10, c.status);
        // Column 0 gets the same status so that the click at x = -1 would find a Keep pixel if the
        // position were clamped to the image. Only a real bounds check submits nothing there.
        setStatusByte(0, 10, c.status);
        // Remembers how many engine calls were made so far, so that the check below sees only
        // those caused by this click.
        const std::size_t mark = fake.calls().size();
        send(clean, Mouse::Press, c.at);
        send(clean, Mouse::Release, c.at);
        ASSERT_TRUE(waitForIdle(thread));
        const auto despeckles = since(mark, "SvDespeckleSelection");
        ASSERT_EQ(despeckles.size(), c.submits ? 1u : 0u);
        if (c.submits) {
            EXPECT_EQ(despeckles[0].arguments.at(2).toInt(), 7);
        }
    }
}

TEST_F(ViewTools, TheCleanStrengthIsKeptWithAndWithoutItsRow)
{
    EXPECT_EQ(CleanTool::strength(), 3) << "before the rows exist";
    // Values are held to the range 1 to 20: 50 becomes 20, 0 becomes 1, and 9 passes unchanged.
    for (const auto& [set, kept] : {std::pair{50, 20}, {0, 1}, {9, 9}}) {
        CleanTool::setStrength(set);
        EXPECT_EQ(CleanTool::strength(), kept) << set;
    }
    CleanTool::setStrength(3);
    {
        // The rows exist only as long as a CleanTool does, hence the inner scope. The range must
        // hold through them too, and the last value, 4, must outlive them.
        CleanTool clean(nullptr, nullptr);
        ASSERT_NE(CleanTool::strengthRows(), nullptr);
        CleanTool::setStrength(50);
        EXPECT_EQ(CleanTool::strength(), 20);
        CleanTool::setStrength(4);
        EXPECT_EQ(toolvalues::cleanStrength(), 4) << "the despeckle command reads what the row shows";
    }
    EXPECT_EQ(CleanTool::strengthRows(), nullptr);
    EXPECT_EQ(CleanTool::strength(), 4);
    CleanTool::setStrength(3);
}

TEST_F(ViewTools, ANewImageSuggestsTheCleanStrengthAndBrushSize)
{
    CleanTool clean(nullptr, nullptr);
    KeepExactTool brush;
    removeImage();
    ASSERT_TRUE(model.setImage(nullptr, 1, new TsSourceImage(rampImage(1000, 600))));
    ASSERT_TRUE(waitForIdle(thread));
    // The fixture set the strength to 3 and nothing here sets it before the image opens, so 12 can
    // only come from the new image.
    EXPECT_EQ(CleanTool::strength(), 12);
    EXPECT_EQ(BrushingTool::brushSize(), 60);
    model.closeImage();
    ASSERT_TRUE(waitForIdle(thread));
    CleanTool::setStrength(3);
}

// The preview needs both an analysed image and at least one Keep (2) or Delete (4) pixel.
// Unassigned or Blend alone is not enough.
TEST_F(ViewTools, ThePreviewIsEnabledOnAnAnalysedImageWithKeepOrDelete)
{
    TestRenderTool preview(nullptr, nullptr);
    EXPECT_EQ(TestRenderTool::instance(), &preview);
    struct Case {
        const char* name;
        bool segmented;
        unsigned char status;
        bool enabled;
    };
    const Case cases[] = {
        {"not analysed", false, 2, false},
        {"analysed, only unassigned", true, 1, false},
        {"analysed with Keep", true, 2, true},
        {"analysed with Delete", true, 4, true},
        {"analysed with Blend only", true, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        markSegmented(c.segmented);
        // The whole buffer is filled so that just one class is present; a single Keep pixel left
        // from an earlier case would enable the tool.
        for (int y = 0; y < toolstest::kHeight; ++y)
            for (int x = 0; x < toolstest::kWidth; ++x)
                static_cast<unsigned char*>(model.statusImage()->data)[y * model.statusImage()->rowBytes + x] =
                    c.status;
        model.statusArray()->statusImageUpdated();
        // The flag and the bytes were changed behind the model's back, so the signal is sent by
        // hand, after the status array has been updated, to make the tool look again.
        emit model.smegChanged();
        EXPECT_EQ(preview.isEnabled(), c.enabled);
        EXPECT_EQ(preview.action()->isEnabled(), c.enabled);
    }
}

// Fulfils the tool's conditions with an analysed image and one Keep pixel, and records the
// rectangle of each mask command when it starts. The tests read the list after waitForIdle, when
// the commands have run.
class PreviewRender : public ViewTools {
protected:
    PreviewRender()
    {
        markSegmented(true);
        setStatusByte(2, 2, 2);
        QObject::connect(&thread, &SorvaneThread::commandStarted, [this](SorvaneCommand* command) {
            if (auto* mask = dynamic_cast<SvCmdGenerateMask*>(command))
                rectangles.push_back(mask->rectangle());
        });
    }
    std::vector<SvRect> rectangles;
};

TEST_F(PreviewRender, ADragRendersItsRectangleInWholeWorkspacePixels)
{
    TestRenderTool preview(nullptr, nullptr);
    ASSERT_TRUE(preview.installSlot());
    model.setResolutionDivisor(2);
    drag(preview, {{3.5, 2.2}, {8, 7}, {13.5, 12.2}});
    ASSERT_TRUE(model.previewRect());
    EXPECT_EQ(model.previewRect()->rect(), QRectF(3.5, 2.2, 10, 10));
    ASSERT_TRUE(waitForIdle(thread));
    ASSERT_EQ(rectangles.size(), 1u);
    // At divisor 2 the drag covers 1.75 to 6.75 across and 1.1 to 6.1 down in the workspace.
    // Rounding outwards gives 1 to 7 both ways, so x and y are 1 and the sides 6. The preview
    // rectangle above stays in image coordinates, unrounded.
    EXPECT_EQ((std::array{rectangles[0].x, rectangles[0].y, rectangles[0].width, rectangles[0].height}),
        (std::array{1, 1, 6, 6}));

    // A click renders nothing and ends the mini cut-out; Escape drops a rectangle.
    send(preview, Mouse::Press, {5, 5});
    EXPECT_EQ(model.previewRect(), nullptr) << "the press restores the mask view";
    send(preview, Mouse::Release, {5, 5});
    ASSERT_TRUE(waitForIdle(thread));
    EXPECT_EQ(rectangles.size(), 1u);
    send(preview, Mouse::Press, {5, 5});
    send(preview, Mouse::Move, {9, 9});
    ASSERT_NE(model.previewRect(), nullptr);
    // Escape comes while the button is still down, after a move has made a rectangle.
    preview.escapePressed();
    EXPECT_EQ(model.previewRect(), nullptr);
    EXPECT_EQ(KwTool::currentTool(), &preview) << "the first Escape only drops the rectangle";
    model.setResolutionDivisor(1);
}

TEST_F(PreviewRender, APatchPreviewShowsThePatchBoundsAndRendersThePatch)
{
    TestRenderTool preview(nullptr, nullptr);
    KwRegion patch(&model);
    patch.setMask(statusBlock(6, 4, 1, {5, 7}));
    // The signal spy can record an argument only if its type is known to the meta-type system, so
    // this comes before the spy.
    qRegisterMetaType<const KwRegion*>();
    QSignalSpy available(&model, &KwModel::patchPreviewAvailable);
    int patchRenders = 0;
    QObject::connect(&thread, &SorvaneThread::commandStarted, [&](SorvaneCommand* command) {
        patchRenders += dynamic_cast<SvCmdGenerateMask*>(command) != nullptr;
    });
    TestRenderTool::instance()->renderRegion(&patch);
    ASSERT_TRUE(model.previewRect());
    EXPECT_EQ(model.previewRect()->rect(), patch.bounds().toRectF());
    EXPECT_EQ(available.count(), 1);
    // The command works on a Patch that lives on this test's stack, so the queue must be empty
    // before the test ends.
    ASSERT_TRUE(waitForIdle(thread));
    EXPECT_EQ(patchRenders, 1);

    // This Patch is given no mask, so its bounds are empty. The count staying at 1 after the wait
    // shows that no command was queued for it.
    KwRegion empty(&model);
    TestRenderTool::instance()->renderRegion(&empty);
    ASSERT_TRUE(waitForIdle(thread));
    EXPECT_EQ(patchRenders, 1) << "a Patch without area renders nothing";
}

} // namespace
