// The mask brushes: the shared size and strength, strokes turned into select commands for
// the fake engine, protections, the Patch a stroke outside it sets aside, and when the
// reach brushes may be used.

#include "ToolsFixture.h"

#include "canvas/BrushingTool.h"
#include "canvas/ParameterStack.h"
#include "canvas/SelectTool.h"
#include "model/Brushing.h"
#include "model/KwBrushing.h"
#include "model/KwRegion.h"
#include "model/ToolValues.h"
#include "support/PersistentOptions.h"

#include <QAction>
#include <QPointer>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>

#include <functional>

namespace {

namespace brush_test {

using namespace toolstest;

// Strokes are sent to the brush tools as mouse events, run through the command queue against a
// fake engine, and judged by the arguments of the SvSelect calls it recorded. A test notes the
// number of calls made so far, draws, waits until the thread is idle and looks only at the calls
// since that mark. Size, strength and the options panel are shared by the brushes, so a value set
// through one brush holds for the next. Active Patch, strokes in progress and segmentation state
// live in the model, which the tests also drive by emitting its signals.
class BrushTest : public ToolsFixture {
protected:
    // Looked up at each use and not kept, because the panel that holds it is deleted with the last
    // brush.
    static QSpinBox* strength() { return BrushingTool::brushRows()->parameter("Strength"); }

    /// The SvSelect calls since mark.
    std::vector<FakeCall> selects(std::size_t mark) const { return since(mark, "SvSelect"); }

    /// A stroke drawn with tool, run through the queue; the SvSelect calls it made.
    std::vector<FakeCall> paint(SelectTool& tool, const std::vector<QPointF>& points)
    {
        const std::size_t mark = fake.calls().size();
        drag(tool, points);
        // An EXPECT, since an ASSERT cannot be used in a function that returns a value. Without
        // the wait the stroke's command might not have reached the engine yet.
        EXPECT_TRUE(waitForIdle(thread, 5000));
        return selects(mark);
    }

    // Adds a Patch with an engine session of its own, so a call made for it can be told from one
    // for the whole image. The Patch is not made active; the caller does that.
    KwRegion* addPatch(QRect workspaceRect)
    {
        auto* region = new KwRegion(&model);
        region->setMask(statusBlock(workspaceRect.width(), workspaceRect.height(), 1, workspaceRect.topLeft()));
        region->addToModel();
        region->segmentation().setSession(fake.makeSession(workspaceRect.width(), workspaceRect.height()));
        return region;
    }
};

TEST_F(BrushTest, TheSizeFollowsTheSquareLawTheShortcutsAndTheImage)
{
    KeepExactTool brush;
    QSlider* slider = BrushingTool::sizeSlider();
    QSpinBox* size = BrushingTool::sizeSpinBox();
    QSignalSpy outlineShown(&model, &KwModel::brushSizeSliderMoved);
    // The expected pairs fit size = 1 + 399 * (position / 100)², cut to a whole number: position
    // 50 gives 100.75, so 100, and position 1 gives 1.04, so 1.
    for (auto [position, expected] : {std::pair{0, 1}, {50, 100}, {100, 400}, {1, 1}}) {
        slider->setValue(position);
        EXPECT_EQ(size->value(), expected) << "slider " << position;
    }
    // Four positions are set but three signals are enough: a slider already at 0 emits nothing for
    // the first.
    EXPECT_GE(outlineShown.count(), 3);
    // The way back is cut as well: size 100 gives 100 * sqrt(99 / 399) = 49.8, so 49, although
    // position 50 gives size 100. Setting a size must therefore not run back through the slider.
    for (auto [value, expected] : {std::pair{10, 15}, {1, 0}, {400, 100}, {100, 49}}) {
        BrushingTool::setBrushSize(value);
        EXPECT_EQ(slider->value(), expected) << "size " << value;
    }

    // The step grows with the size: 1 at the small end, 4 at size 100. The steps from 1 down and
    // from 400 up check that the size stays within 1 to 400.
    struct Step {
        int from;
        bool increase;
        int to;
    } steps[] = {{1, true, 2}, {2, false, 1}, {1, false, 1}, {400, true, 400}, {100, true, 104}, {100, false, 96}};
    for (const Step& step : steps) {
        BrushingTool::setBrushSize(step.from);
        step.increase ? brush.increaseBrushSizeSlot() : brush.decreaseBrushSizeSlot();
        EXPECT_EQ(BrushingTool::brushSize(), step.to) << step.from << (step.increase ? " up" : " down");
    }

    emit model.newImageBrushSize(37);
    EXPECT_EQ(BrushingTool::brushSize(), 37);
    // The size is multiplied by the first number and divided by the second: 37 * 1 / 2 = 18.5, cut
    // to 18. The cut is not undone on the way back, so 18 * 4 / 1 gives 72.
    emit model.brushSizeRescaled(1, 2);
    EXPECT_EQ(BrushingTool::brushSize(), 18) << "the same image pixels at half the workspace";
    emit model.brushSizeRescaled(4, 1);
    EXPECT_EQ(BrushingTool::brushSize(), 72);
}

TEST_F(BrushTest, PenPressureSizesOnlyTheStrokeInProgress)
{
    KeepExactTool brush;
    ASSERT_TRUE(brush.installSlot());
    BrushingTool::setBrushSize(10);
    // The pressed size is rounded up and is at least 1: 10 * 0.25 = 2.5 gives 3, 10 * 0.51 = 5.1
    // gives 6, and no pressure gives 1.
    for (auto [pressure, expected] : {std::pair{0.25, 3}, {1.0, 10}, {0.0, 1}, {0.51, 6}}) {
        BrushingTool::setTabletPressure(pressure);
        EXPECT_EQ(BrushingTool::brushSize(), expected) << pressure;
    }
    BrushingTool::setTabletPressure(0.25);
    send(brush, Mouse::Press, {10, 10});
    EXPECT_DOUBLE_EQ(Brushing::brushPenWidth(), 3.0) << "the dab is painted at the pressed size";
    send(brush, Mouse::Release, {10, 10});
    // The release forgets the pressure, so the size set before, 10, holds again for a mouse.
    EXPECT_FALSE(BrushingTool::pressureSeen());
    EXPECT_EQ(BrushingTool::brushSize(), 10);
}

TEST_F(BrushTest, ThePanelOutlivesTheBrushThatBuiltIt)
{
    // Held by pointer so that the test can destroy the brushes one at a time, the builder of the
    // panel first.
    auto first = std::make_unique<KeepExactTool>();
    auto second = std::make_unique<DeleteLocalTool>();
    QWidget* panel = BrushingTool::brushPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(second->optionsWidget(), panel);
    EXPECT_EQ(BrushingTool::extraOptionsStack()->count(), 2);
    first.reset();
    ASSERT_EQ(BrushingTool::brushPanel(), panel);
    EXPECT_EQ(BrushingTool::extraOptionsStack()->count(), 1) << "the page went with its brush";

    // Size and slider still follow each other, and the strength still reaches the commands.
    BrushingTool::sizeSlider()->setValue(50);
    EXPECT_EQ(BrushingTool::brushSize(), 100);
    // Size 10 gives 100 * sqrt(9 / 399) = 15.02, so slider position 15.
    BrushingTool::setBrushSize(10);
    EXPECT_EQ(BrushingTool::sizeSlider()->value(), 15);
    strength()->setValue(4);
    EXPECT_FLOAT_EQ(toolvalues::brushStrength(), 4.0f);
    second->activate(nullptr);
    // The first brush's page is gone, so the remaining brush's page has moved up to index 0.
    EXPECT_EQ(BrushingTool::extraOptionsStack()->currentIndex(), 0);

    // A QPointer turns null when its widget is deleted, which the plain pointer would not show.
    QPointer<QWidget> watched = panel;
    second.reset();
    EXPECT_TRUE(watched.isNull()) << "the last brush deletes the panel";
    // The size outlives the panel, while the strength falls back to 0 both in the tool and in the
    // value the commands read.
    EXPECT_EQ(BrushingTool::brushSize(), 10);
    EXPECT_EQ(BrushingTool::brushStrength(), 0);
    EXPECT_FLOAT_EQ(toolvalues::brushStrength(), 0.0f);
}

TEST_F(BrushTest, EveryBrushSelectsItsClassInItsReach)
{
    markSegmented(true); // the reach brushes need a segmentation
    using Make = std::function<std::unique_ptr<SelectTool>()>;
    // The rows hold factories, so each brush is built in its own pass of the loop and is gone
    // before the next.
    struct Row {
        Make make;
        // The classes are single bits: 1 unassigned, 2 Keep, 4 Delete, 8 Blend. The mode is the
        // reach: 0 Exact, 1 Local, 2 Global.
        int statusClass, mode;
        QColor colour;
    };
    const QColor keep = PersistentOptions::defaultColour(PersistentOptions::KeepMask);
    const QColor del = PersistentOptions::defaultColour(PersistentOptions::DeleteMask);
    const QColor blend = PersistentOptions::defaultColour(PersistentOptions::BlendMask);
    const QColor gray(160, 160, 164);
    const Row rows[] = {
        {[] { return std::make_unique<KeepExactTool>(); }, 2, 0, keep},
        {[] { return std::make_unique<DeleteExactTool>(); }, 4, 0, del},
        {[] { return std::make_unique<ComplexExactTool>(); }, 8, 0, blend},
        {[] { return std::make_unique<EraseExactTool>(); }, 1, 0, gray},
        {[] { return std::make_unique<KeepLocalTool>(); }, 2, 1, keep},
        {[] { return std::make_unique<DeleteLocalTool>(); }, 4, 1, del},
        {[] { return std::make_unique<ComplexLocalTool>(); }, 8, 1, blend},
        {[] { return std::make_unique<EraseLocalTool>(); }, 1, 1, gray},
        {[] { return std::make_unique<KeepGlobalTool>(); }, 2, 2, keep},
        {[] { return std::make_unique<DeleteGlobalTool>(); }, 4, 2, del},
        {[] { return std::make_unique<ComplexGlobalTool>(); }, 8, 2, blend},
        {[] { return std::make_unique<EraseGlobalTool>(); }, 1, 2, gray},
    };
    KeepExactTool panelKeeper; // the panel, and the strength set on it, last through the rows
    BrushingTool::setBrushSize(4);
    strength()->setValue(3);
    for (const Row& row : rows) {
        std::unique_ptr<SelectTool> brush = row.make();
        SCOPED_TRACE(brush->name().toStdString());
        ASSERT_TRUE(brush->installSlot());
        EXPECT_EQ(strength()->isEnabled(), row.mode != 0) << "Exact brushes do not grow";
        EXPECT_EQ(brush->strokeColour(), row.colour);
        EXPECT_EQ(brush->cursorColour(), row.colour);
        const auto calls = paint(*brush, {{5, 15}, {12, 15}, {20, 15}});
        ASSERT_EQ(calls.size(), 1u);
        // Positions in an SvSelect call as the tests read them: 0 the reach, 2 the session, 3 to 6
        // the stroke record's x, y, width and height, 9 the class painted, 10 the classes that may
        // be overwritten, 11 the strength.
        const QVariantList& a = calls[0].arguments;
        EXPECT_EQ(a.at(0).toInt(), row.mode);
        EXPECT_EQ(a.at(2).value<quintptr>(), word(main));
        EXPECT_EQ(a.at(9).toInt(), row.statusClass);
        // 15 is 1 + 2 + 4 + 8: with no protection ticked, every class may be overwritten.
        EXPECT_EQ(a.at(10).toInt(), 15);
        // The strength is passed on for the Exact brushes too, although their spin box is
        // disabled.
        EXPECT_FLOAT_EQ(a.at(11).toFloat(), 3.0f);
        // The stroke's record covers the drag with the brush's radius.
        EXPECT_LE(a.at(3).toInt(), 3);
        EXPECT_LE(a.at(4).toInt(), 13);
        // The brush of 4 px has radius 2, so the drag from x 5 to 20 at y 15 must be covered from
        // x 3 to 22 and y 13 to 17. The record may be larger.
        EXPECT_GE(a.at(3).toInt() + a.at(5).toInt(), 22);
        EXPECT_GE(a.at(4).toInt() + a.at(6).toInt(), 17);
        // Another tool is installed before the brush is destroyed at the end of this pass, so the
        // installed tool is never a deleted one.
        noTool->installSlot();
    }
}

TEST_F(BrushTest, ProtectionsNarrowWhatAStrokeMayOverwrite)
{
    // Each ticked box takes its class bit out of 15. Keep alone leaves 15 - 2 = 13, Delete and
    // Blend leave 15 - 4 - 8 = 3, and all three leave 1, the unassigned pixels. The third row also
    // unticks Keep again.
    struct Row {
        bool keep, del, blend;
        int overwrite;
    } rows[] = {
        {false, false, false, 15},
        {true, false, false, 13},
        {false, true, true, 3},
        {true, true, true, 1},
    };
    {
        DeleteExactTool other; // a second brush has boxes of its own
        KeepExactTool brush;
        ASSERT_TRUE(brush.installSlot());
        for (const Row& row : rows) {
            SCOPED_TRACE(row.overwrite);
            brush.protectBox(0)->setChecked(row.keep);
            brush.protectBox(1)->setChecked(row.del);
            brush.protectBox(2)->setChecked(row.blend);
            const auto calls = paint(brush, {{10, 10}, {20, 10}});
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].arguments.at(10).toInt(), row.overwrite);
        }
        // Ticking boxes on one brush leaves the other's set whole, even though both share a panel.
        EXPECT_EQ(other.overwriteSet(), 15);
        EXPECT_EQ(brush.protectBox(0)->text(), "Keep");
        EXPECT_EQ(brush.protectBox(2)->toolTip(), "Protect any existing Blend Mask");
    }
    // Both brushes are destroyed by now, so what is read here was really stored. The values are
    // those of the last row, with all three boxes ticked.
    QSettings settings;
    EXPECT_TRUE(settings.value("ToolOptions/KeepExactBrush/Keep").toBool());
    EXPECT_TRUE(settings.value("ToolOptions/KeepExactBrush/Blend").toBool());
    EXPECT_FALSE(settings.value("ToolOptions/DeleteExactBrush/Keep").toBool());
    KeepExactTool again;
    EXPECT_EQ(again.overwriteSet(), 1) << "the boxes come back ticked";
}

TEST_F(BrushTest, AnEmptyStrokeMakesNoCommandAndADoubleClickMakesTwo)
{
    KeepExactTool brush;
    ASSERT_TRUE(brush.installSlot());
    BrushingTool::setBrushSize(4);
    // The drag runs 50 px outside the image's corner, so no pixel can be painted and no command is
    // queued.
    EXPECT_TRUE(paint(brush, {{-50, -50}, {-40, -50}}).empty()) << "nothing of it lies on the image";
    EXPECT_TRUE(model.brushStrokes().isEmpty());

    // A click paints one dab; a double click is a press, a release, a press and a release.
    const std::size_t mark = fake.calls().size();
    send(brush, Mouse::Press, {10, 10});
    EXPECT_EQ(model.brushStrokes().size(), 1) << "the stroke in progress is the document's";
    send(brush, Mouse::Release, {10, 10});
    // Qt reports the second press of a double click as a double-click event, so the brush has to
    // start a stroke on it as on a press.
    send(brush, Mouse::DoubleClick, {10, 10});
    send(brush, Mouse::Release, {10, 10});
    ASSERT_TRUE(waitForIdle(thread, 5000));
    const auto calls = selects(mark);
    ASSERT_EQ(calls.size(), 2u);
    for (const FakeCall& call : calls) {
        const QRect record(call.arguments.at(3).toInt(), call.arguments.at(4).toInt(), call.arguments.at(5).toInt(),
            call.arguments.at(6).toInt());
        // A 4 px dab centred on (10, 10) covers pixels 8 to 11 both ways. The width limit below
        // checks that the record stays close to the dab instead of spanning the image.
        EXPECT_TRUE(record.contains(QRect(8, 8, 4, 4))) << "the dab";
        EXPECT_LE(record.width(), 8);
    }
    // The model holds strokes only until their commands are done.
    EXPECT_TRUE(model.brushStrokes().isEmpty());
}

TEST_F(BrushTest, EscapeAppliesTheStrokeInProgress)
{
    KeepExactTool brush;
    ASSERT_TRUE(brush.installSlot());
    const std::size_t mark = fake.calls().size();
    send(brush, Mouse::Press, {10, 10});
    send(brush, Mouse::Move, {20, 12});
    brush.escapePressed();
    // Escape ends the drag itself: there is neither a stroke nor a held state left for a later
    // release to finish.
    EXPECT_EQ(brush.stroke(), nullptr);
    EXPECT_EQ(brush.dragState(), KwTool::Idle);
    ASSERT_TRUE(waitForIdle(thread, 5000));
    ASSERT_EQ(selects(mark).size(), 1u);
    // The painted stroke runs from x 10 to 20, so a record at least 10 wide shows that the move
    // was applied along with the first dab.
    EXPECT_GE(selects(mark)[0].arguments.at(5).toInt(), 10) << "applied as painted, not erased";

    // Without a stroke Escape does what every tool does.
    model.setPreviewRect(1, 1, 5, 5);
    brush.escapePressed();
    EXPECT_EQ(model.previewRect(), nullptr);
}

TEST_F(BrushTest, AShiftDragPaintsOneStraightSegmentOnRelease)
{
    KeepExactTool brush;
    ASSERT_TRUE(brush.installSlot());
    BrushingTool::setBrushSize(2);
    send(brush, Mouse::Press, {5, 5});
    send(brush, Mouse::Move, {5, 20});
    ASSERT_NE(brush.stroke(), nullptr);
    // The 2 px pen along x = 5 covers columns 4 and 5, and row 12 lies between the press at 5 and
    // the move to 20.
    EXPECT_EQ(brush.stroke()->pixelIndex(4, 12), 1) << "a plain move paints";
    send(brush, Mouse::Move, {30, 20}, Qt::LeftButton, Qt::ShiftModifier);
    // The pixel lies halfway along the segment from (5, 20) to (30, 20), which is not in the
    // stroke until the button is released.
    EXPECT_EQ(brush.stroke()->pixelIndex(18, 20), 0) << "the pending segment is only shown";
    const std::size_t mark = fake.calls().size();
    send(brush, Mouse::Release, {30, 20}, Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_TRUE(waitForIdle(thread, 5000));
    const auto calls = selects(mark);
    ASSERT_EQ(calls.size(), 1u);
    // The segment ends at x 30 and the pen adds a radius of 1, so the record must reach 31.
    EXPECT_GE(calls[0].arguments.at(3).toInt() + calls[0].arguments.at(5).toInt(), 31);
}

TEST_F(BrushTest, AStrokeOutsideTheActivePatchSetsItAsideForTheStroke)
{
    KeepExactTool brush;
    ASSERT_TRUE(brush.installSlot());
    // The Patch covers x 10 to 29 and y 10 to 24; strokes near (2, 2) are outside it, those near
    // (15, 15) inside.
    KwRegion* patch = addPatch({10, 10, 20, 15});
    model.setActiveRegion(patch, KwModel::Permanent);
    EXPECT_EQ(brush.targetDrawStyle(patch), ShapeOutlined);
    QSignalSpy changes(&model, &KwModel::activeRegionChanged);

    // Inside: the Patch's own session, the Patch stays.
    auto calls = paint(brush, {{15, 15}, {20, 15}});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arguments.at(2).value<quintptr>(), word(patch->segmentation().session()));
    EXPECT_EQ(changes.count(), 0);

    // Outside: the whole image, and the Patch is active again afterwards.
    calls = paint(brush, {{2, 2}, {6, 2}});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arguments.at(2).value<quintptr>(), word(main));
    // One signal sets the Patch aside and one restores it. The permanence sent along lets a
    // listener tell this passing change from a user's own choice.
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.at(0).at(0).value<KwRegion*>(), nullptr);
    EXPECT_EQ(changes.at(0).at(1).value<KwModel::Permanence>(), KwModel::SetAside);
    EXPECT_EQ(changes.at(1).at(0).value<KwRegion*>(), patch);
    EXPECT_EQ(changes.at(1).at(1).value<KwModel::Permanence>(), KwModel::Restored);
    EXPECT_EQ(model.activeRegion(), patch);

    // A switch of tools in mid-stroke drops the stroke and restores the Patch.
    const std::size_t mark = fake.calls().size();
    send(brush, Mouse::Press, {2, 2});
    send(brush, Mouse::Move, {6, 2});
    EXPECT_EQ(model.activeRegion(), nullptr);
    // Installing another tool must clean up after the unfinished stroke: the Patch is active
    // again, the brush no longer remembers it, and no command is queued.
    noTool->installSlot();
    EXPECT_EQ(model.activeRegion(), patch);
    EXPECT_EQ(brush.setAsideRegion(), nullptr);
    EXPECT_TRUE(model.brushStrokes().isEmpty());
    ASSERT_TRUE(waitForIdle(thread, 5000));
    EXPECT_TRUE(selects(mark).empty());

    // A Patch deleted while it is set aside is not brought back.
    ASSERT_TRUE(brush.installSlot());
    send(brush, Mouse::Press, {2, 2});
    // The Patch dies between press and release. The brush has to notice, or the release would make
    // a deleted region active.
    delete patch;
    send(brush, Mouse::Release, {2, 2});
    EXPECT_EQ(model.activeRegion(), nullptr);
    ASSERT_TRUE(waitForIdle(thread, 5000));
    // The mark was taken before the dropped stroke, so the single call found is the one from this
    // last dab.
    EXPECT_EQ(selects(mark).size(), 1u);
}

TEST_F(BrushTest, ReachBrushesWaitForASegmentation)
{
    KeepExactTool exact;
    KeepLocalTool local;
    EraseGlobalTool global;
    // The results stand in the order Exact, Local, Global. Exact brushes need only an image; the
    // other two need a segmentation as well.
    auto enabled = [&] {
        return std::vector<bool>{exact.action()->isEnabled(), local.action()->isEnabled(), global.action()->isEnabled()};
    };
    EXPECT_EQ(enabled(), std::vector<bool>({true, false, false}));

    markSegmented(true);
    // The brushes look at the segmentation again when the model signals a change, so the signal is
    // emitted after the state was altered.
    emit model.smegChanged();
    EXPECT_EQ(enabled(), std::vector<bool>({true, true, true}));

    // A separately analysed active Patch needs its own analysis.
    KwRegion* patch = addPatch({10, 10, 20, 15});
    patch->segmentation().setChecked(true);
    // Making the Patch active is enough to update the actions. The whole image is still segmented
    // here, but that does not count for a Patch with its own analysis.
    model.setActiveRegion(patch, KwModel::Permanent);
    EXPECT_EQ(enabled(), std::vector<bool>({true, false, false}));
    model.setActiveRegion(nullptr, KwModel::Permanent);
    EXPECT_EQ(enabled(), std::vector<bool>({true, true, true}));

    // An analysis on its way counts as a segmentation.
    markSegmented(false);
    emit model.smegChanged();
    EXPECT_EQ(enabled(), std::vector<bool>({true, false, false}));
    // The fake keeps this call from finishing, which lets the test look at the actions while the
    // analysis is still running.
    fake.hold("SvAnalyseImage");
    model.segmentation()->analyseImage();
    ASSERT_TRUE(fake.waitUntilHeld());
    EXPECT_EQ(enabled(), std::vector<bool>({true, true, true}));
    // The held call must be let go before the wait, or the thread would not become idle.
    fake.release();
    ASSERT_TRUE(waitForIdle(thread, 5000));

    removeImage();
    // Without an image even the Exact brush is disabled.
    EXPECT_EQ(enabled(), std::vector<bool>({false, false, false}));
    delete patch;
}

} // namespace brush_test

} // namespace
