// The colour workspace window and the sampler tool: axis rules, mode and buttons, the edge
// bands, when the window shows, the sampler's picks, Escape and sliders, and a reassignment
// through the real engine with its undo.

#include "support/AppTestSupport.h"
#include "support/Photos.h"

#include "colour/ColourTestPhotos.h"
#include "colour/ColourWorkspace.h"
#include "colour/ColourWorkspaceSelectTool.h"
#include "colour/MenuRunner.h"
#include "engine/SorvaneThread.h"
#include "model/KwModel.h"
#include "model/KwRegion.h"
#include "model/KwStatusArray.h"
#include "model/SegmentationStuff.h"
#include "model/SvCmdUndoRedo.h"
#include "model/TsSourceImage.h"

#include <colourSpace/Channel.h>

#include <QCheckBox>
#include <QMouseEvent>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

// Q_INIT_RESOURCE can't be used inside a namespace, so this wrapper stands at global scope, ahead
// of the anonymous namespace whose fixtures call it.
static void initColourResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

namespace colour_workspace_test {

using namespace tessaro::testsupport;

// The values serve twice: as the channel numbers the display reports, and as positions in the axis
// menu when passed to answerMenuWith(). The order has to match both. The first three form one
// group and the last three the other.
enum Channel { Hue = 0, Lightness = 1, Saturation = 2, Red = 3, Green = 4, Blue = 5 };

// Equal components, so no saturation and a lightness of 20, well away from the red that the
// sampler gives without an image. The two colours must fall in different bins for the add and
// remove checks to mean anything.
QColor darkGrey() { return QColor(20, 20, 20); }

// A widget of the window's form by its object name.
template <class T = QToolButton>
T* part(const QWidget& window, const char* name)
{
    // A fatal assertion can't be used in a function that returns a value, so a wrong name is
    // recorded with its text and the null pointer still goes back to the caller.
    T* widget = window.findChild<T*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Calls the tool's handler directly, with no widget or event loop between, so the effect of a
// press can be checked on the next line. No release follows.
void press(KwTool& tool, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF at = {1, 1})
{
    QMouseEvent event(QEvent::MouseButtonPress, at, at, button, button, modifiers);
    tool.mousePressed(&event, at.x(), at.y());
}

// Members are built in the order model, window, plain tool, sampler and destroyed in reverse, so
// the sampler goes before the window it points to. The constructor body leaves the plain tool both
// current and default, which is the tool the fallback tests expect to return to.
class ColourWorkspaceTest : public ::testing::Test {
protected:
    ColourWorkspaceTest()
    {
        initColourResources();
        other.selectToolSlot();
        KwTool::setDefaultTool(&other);
        ws.viewTabChangedSlot(2); // the Workspace tab
    }
    ~ColourWorkspaceTest() override
    {
        // The default tool is static state, while the tool it points to is a member destroyed
        // right after this body. Without the reset the pointer would outlive the fixture.
        KwTool::setDefaultTool(nullptr);
        // The menu runner is global too; an answer left installed would carry over into the next
        // test.
        colourws::setMenuRunnerForTesting({});
    }

    // The flags of the shown histogram selection that are set.
    std::vector<int> selectedBins() const
    {
        // Reads one flag for each of the 256 values and lists the set ones in ascending order, so
        // two results can be compared with == or by size.
        std::vector<int> bins;
        const auto flags = ws.display()->shownSelection().flags;
        for (int i = 0; i < 256; ++i)
            if (flags[std::size_t(i)])
                bins.push_back(i);
        return bins;
    }

    // Stands in for showing the menu, which would wait for a user. A negative index gives a null
    // action, like a dismissed menu; otherwise the index is the position of the action chosen. It
    // is captured by value because the runner is called after this function has returned.
    void answerMenuWith(int index)
    {
        colourws::setMenuRunnerForTesting([index](QMenu& menu, const QPoint&) -> QAction* {
            return index < 0 ? nullptr : menu.actions().at(index);
        });
    }

    KwModel model;
    ColourWorkspace ws{nullptr, nullptr, QStringLiteral("C")};
    NoTool other;
    ColourWorkspaceSelectTool sampler{&ws, nullptr, nullptr, nullptr};
};

// The other axis is kept if it is in the chosen one's group and differs from it; otherwise it
// becomes the lowest channel of that group that isn't the chosen one. Red over Hue gives Green,
// since Red is taken, and Blue over Blue gives Red. A chosen value outside 0 to 5, such as 7 or
// -1, leaves the other axis as it was.
TEST(ColourWorkspaceChannels, TheOtherAxisStaysInTheChosenGroup)
{
    const struct {
        int chosen, other, want;
    } cases[] = {
        {Red, Hue, Green}, {Saturation, Lightness, Lightness}, {Hue, Lightness, Lightness}, {Hue, Hue, Lightness},
        {Hue, Blue, Lightness}, {Lightness, Lightness, Hue}, {Saturation, Red, Hue}, {Green, Red, Red},
        {Green, Green, Red}, {Blue, Blue, Red}, {Blue, Green, Green}, {Red, Red, Green}, {7, Hue, Hue},
        {-1, Blue, Blue},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColourWorkspace::compatibleChannel(c.chosen, c.other), c.want) << c.chosen << " over " << c.other;
}

TEST_F(ColourWorkspaceTest, AxisMenuMovesTheOtherAxisAndClearsOnlyOnAChange)
{
    ws.display()->colourPicked(darkGrey(), Qt::NoModifier);
    // Neither a dismissed menu nor picking the channel already on the horizontal axis, here
    // Lightness, counts as a change, so the selection must survive both.
    for (int dismissedOrSame : {-1, int(Lightness)}) {
        answerMenuWith(dismissedOrSame);
        ws.chooseHorizontalAxis();
        EXPECT_FALSE(ws.display()->selectionEmpty()) << dismissedOrSame;
    }
    // Moving to Red changes the group, so the vertical axis can't stay where it was and lands on
    // Green, the first of the group that is free.
    answerMenuWith(Red);
    ws.chooseHorizontalAxis();
    EXPECT_TRUE(ws.display()->selectionEmpty());
    EXPECT_EQ(ws.display()->distribution().horizontalChannel(), Red);
    EXPECT_EQ(ws.display()->distribution().verticalChannel(), Green);
    EXPECT_FALSE(part(ws, "horizontalAxisChooser_")->isDown());

    // Red is already in Blue's group and differs from it, so this time the horizontal axis stays.
    answerMenuWith(Blue);
    ws.chooseVerticalAxis();
    EXPECT_EQ(ws.display()->distribution().horizontalChannel(), Red);
    EXPECT_EQ(ws.display()->distribution().verticalChannel(), Blue);
}

TEST_F(ColourWorkspaceTest, ModeSwitchClearsTheSelectionAndBucketsFollowIt)
{
    ws.display()->unHighlight();
    EXPECT_FALSE(part(ws, "toKeep_")->isEnabled());
    ws.display()->colourPicked(darkGrey(), Qt::NoModifier);
    for (QToolButton* b : {part(ws, "toKeep_"), part(ws, "toDrop_"), part(ws, "toBlend_"), part(ws, "toUnassigned_")})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();

    // grab() renders the widget without showing it, and that paint is what triggers the build.
    ws.display()->grab(); // the bins are built
    ASSERT_FALSE(ws.display()->rebuildNeeded());
    part(ws, "colourMapMode_")->click();
    EXPECT_EQ(ws.display()->mode(), ColourDisplay::PlaneMode);
    EXPECT_TRUE(ws.display()->selectionEmpty());
    // Changing the mode must not mark the bins as stale; they serve the histogram and the plane
    // alike.
    EXPECT_FALSE(ws.display()->rebuildNeeded());
    EXPECT_FALSE(part(ws, "toBlend_")->isEnabled());
}

TEST_F(ColourWorkspaceTest, ReassignmentWithoutImageOrWithAnUnknownStatus)
{
    ws.display()->colourPicked(darkGrey(), Qt::NoModifier);
    // None of these is a single status: 3 has two status bits set, 16 lies above the four bits of
    // the full mask 15, and 0 and -1 name no status.
    for (int status : {0, 3, 16, -1})
        ws.goTo(status);
    EXPECT_FALSE(ws.display()->selectionEmpty()) << "an unknown status does nothing";
    ws.goTo(SvPixelStatus::Keep); // no image: an empty stroke, and the selection goes
    EXPECT_TRUE(ws.display()->selectionEmpty());
}

TEST_F(ColourWorkspaceTest, ViewButtonsGiveTheStatusesMask)
{
    EXPECT_EQ(ws.statusesViewed(), 15);
    part(ws, "viewKeep_")->click();
    part(ws, "viewBlend_")->click();
    // All four views start on, giving 15. Keep and Blend hold the bits 2 and 8, so switching them
    // off leaves 15 - 2 - 8 = 5.
    EXPECT_EQ(ws.statusesViewed(), 1 | 4);
    EXPECT_EQ(ws.display()->statusesMask(), 1 | 4);
    part(ws, "viewUnassigned_")->click();
    part(ws, "viewDrop_")->click();
    EXPECT_EQ(ws.display()->statusesMask(), 0);
    // An unticked view shows its eye crossed out in red at the top right.
    const QImage off = part(ws, "viewDrop_")->icon().pixmap(16, 16).toImage();
    EXPECT_EQ(off.pixelColor(11, 5), QColor(255, 0, 0));
    part(ws, "viewDrop_")->click();
    EXPECT_NE(part(ws, "viewDrop_")->icon().pixmap(16, 16).toImage().pixelColor(11, 5), QColor(255, 0, 0));
}

TEST_F(ColourWorkspaceTest, EdgeBandsAroundTheDisplay)
{
    ws.resize(479, 295);
    ws.show();
    // Lets the show and layout events run, so that the display's size and global position are
    // final before they are read.
    QApplication::processEvents();
    ColourDisplay* d = ws.display();
    const QPoint o = d->mapToGlobal(QPoint(0, 0));
    const int w = d->width(), h = d->height();
    ASSERT_GT(w, 40);
    // Offsets are from the display's top left corner. Each band is 20 pixels deep: the left one
    // covers x from -19 to 0 and so takes in the display's own first column, while the right one
    // starts just outside, from w to w + 19. Above and Below follow the same pattern in y, but
    // only in plane mode, where there is a vertical axis. A point beyond the display in both
    // directions, such as (w, h), is in no band.
    const struct {
        int x, y;
        EdgeZone histogram, plane;
    } cases[] = {
        {-19, 0, EdgeZone::Left, EdgeZone::Left},       {-20, 0, EdgeZone::None, EdgeZone::None},
        {0, h - 1, EdgeZone::Left, EdgeZone::Left},     {-5, h, EdgeZone::None, EdgeZone::None},
        {1, 5, EdgeZone::None, EdgeZone::None},         {w, 0, EdgeZone::Right, EdgeZone::Right},
        {w + 19, 5, EdgeZone::Right, EdgeZone::Right},  {w + 20, 5, EdgeZone::None, EdgeZone::None},
        {5, 0, EdgeZone::None, EdgeZone::Above},        {5, -19, EdgeZone::None, EdgeZone::Above},
        {5, -20, EdgeZone::None, EdgeZone::None},       {w - 1, h, EdgeZone::None, EdgeZone::Below},
        {5, h + 19, EdgeZone::None, EdgeZone::Below},   {w, h, EdgeZone::None, EdgeZone::None},
    };
    for (int mode : {ColourDisplay::HistogramMode, ColourDisplay::PlaneMode}) {
        d->setMode(mode);
        for (const auto& c : cases)
            EXPECT_EQ(ws.mouseFilter()->zoneAt(o + QPoint(c.x, c.y)),
                mode == ColourDisplay::PlaneMode ? c.plane : c.histogram)
                << c.x << ", " << c.y << " mode " << mode;
    }
}

TEST_F(ColourWorkspaceTest, EdgeDragReleasedOffTheDisplayCommitsClamped)
{
    ws.resize(479, 295);
    ws.show();
    QApplication::processEvents();
    ColourDisplay* d = ws.display();
    // The band above the display exists only in plane mode, so the mode has to change before the
    // press.
    part(ws, "colourMapMode_")->click();
    // The press starts outside the display, so the events go to the window's content widget and
    // each point is converted from display to global to content coordinates.
    QWidget* content = ws.widget();
    const QPoint above = content->mapFromGlobal(d->mapToGlobal(QPoint(d->width() / 2, -5)));
    const QPoint middle = content->mapFromGlobal(d->mapToGlobal(QPoint(d->width() / 2, d->height() / 2)));
    // 60 pixels below is well past the 20 pixel band, so the release lands in no zone and must
    // still end the drag.
    const QPoint offBelow = content->mapFromGlobal(d->mapToGlobal(QPoint(d->width() / 2, d->height() + 60)));
    QTest::mousePress(content, Qt::LeftButton, {}, above);
    ASSERT_TRUE(ws.mouseFilter()->edgeDragging());
    QTest::mouseMove(content, middle);
    QTest::mouseRelease(content, Qt::LeftButton, {}, offBelow);
    EXPECT_FALSE(ws.mouseFilter()->edgeDragging());
    EXPECT_FALSE(d->dragging());
    // From the top edge down past the bottom: every value of both axes.
    const ColourDisplay::Selection s = d->shownSelection();
    // The pointer stayed in the middle column throughout, yet both corners are selected: a drag
    // from the top edge spans the full horizontal range, and the vertical end is clamped to the
    // last value.
    EXPECT_TRUE(s.bit(0, 0));
    EXPECT_TRUE(s.bit(255, 255));
    EXPECT_TRUE(s.bit(128, 10));
}

// The table amounts to: visible when the sampler is current, or when there is an active patch and
// the user hasn't closed the window. Closed with a patch gives hidden; adding the sampler to that
// shows it again.
TEST(ColourWorkspaceVisibility, FollowsClosingTheSamplerAndTheActivePatch)
{
    initColourResources();
    const struct {
        bool closed, sampler, patch, visible;
    } cases[] = {
        {false, false, false, false}, {false, false, true, true}, {false, true, false, true},
        {false, true, true, true},    {true, false, false, false}, {true, false, true, false},
        {true, true, false, true},    {true, true, true, true},
    };
    // Each round builds its own model, window and tools, since the window remembers being closed
    // and that would leak into the next row.
    for (const auto& c : cases) {
        KwModel model;
        ColourWorkspace ws(nullptr, nullptr, QStringLiteral("C"));
        NoTool other;
        ColourWorkspaceSelectTool sampler(&ws, nullptr, nullptr, nullptr);
        other.selectToolSlot();
        ws.viewTabChangedSlot(2);
        ws.updateVisibilitySlot();
        if (c.closed) {
            ws.userShow();
            ws.close();
        }
        if (c.patch)
            model.setActiveRegion(new KwRegion(&model), KwModel::Permanent);
        if (c.sampler)
            sampler.selectToolSlot();
        EXPECT_EQ(ws.isVisible(), c.visible) << "closed " << c.closed << " sampler " << c.sampler << " patch " << c.patch;
        if (c.sampler) {
            // The sampler's showing ends "closed by the user": the Patch alone decides now.
            other.selectToolSlot();
            // Leaving the sampler also ends the effect of an earlier close. In the row with all
            // three set, closing had hidden the window despite the patch, but after the sampler
            // the patch keeps it visible.
            EXPECT_EQ(ws.isVisible(), c.patch) << "after the sampler, closed " << c.closed;
        }
        model.setActiveRegion(nullptr, KwModel::Permanent);
    }
}

TEST_F(ColourWorkspaceTest, HidingWithTheSamplerCurrentReturnsToThePreviousTool)
{
    sampler.selectToolSlot();
    ASSERT_TRUE(ws.isVisible());
    // The fixture selected the plain tool first, so that is the one the sampler remembers and that
    // closing the window must bring back.
    ASSERT_EQ(sampler.previousTool(), &other);
    ws.close();
    EXPECT_EQ(KwTool::currentTool(), &other);
    EXPECT_FALSE(ws.isVisible());
}

TEST_F(ColourWorkspaceTest, SamplerPicksAddAndRemoveBins)
{
    // Without an image every press samples opaque red.
    ws.display()->colourPicked(darkGrey(), Qt::NoModifier);
    const std::vector<int> grey = selectedBins();
    ASSERT_FALSE(grey.empty());
    // Only the left button samples; a right press leaves the bins untouched.
    press(sampler, Qt::RightButton, Qt::NoModifier);
    EXPECT_EQ(selectedBins(), grey);

    press(sampler, Qt::LeftButton, Qt::ShiftModifier);
    const std::vector<int> both = selectedBins();
    EXPECT_GT(both.size(), grey.size());
    // Shift adds and doesn't toggle, so the same colour a second time changes nothing.
    press(sampler, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(selectedBins(), both);
    // Alt takes out just the red bins. Getting exactly the grey ones back also shows that the two
    // colours share none.
    press(sampler, Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(selectedBins(), grey);
    // Control replaces: the bins differ from the grey ones but are equal in number, which neither
    // adding nor removing red would give.
    press(sampler, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_NE(selectedBins(), grey);
    EXPECT_EQ(selectedBins().size(), grey.size());
}

TEST_F(ColourWorkspaceTest, EscapeClearsTheSelectionThenFallsBack)
{
    sampler.selectToolSlot();
    press(sampler, Qt::LeftButton, Qt::NoModifier);
    ASSERT_FALSE(ws.display()->selectionEmpty());
    // Escape works in two steps: while there is a selection it only clears that and the tool stays
    // current. Only with nothing selected does it leave the tool.
    sampler.escapePressed();
    EXPECT_TRUE(ws.display()->selectionEmpty());
    EXPECT_EQ(KwTool::currentTool(), &sampler);
    sampler.escapePressed();
    EXPECT_EQ(KwTool::currentTool(), &other);
}

TEST_F(ColourWorkspaceTest, SlidersMoveTogetherAndOnlyTheWindowsReports)
{
    QSlider* mine = part<QSlider>(ws, "colourBits_");
    QSlider* tools = sampler.resolutionSlider();
    EXPECT_EQ(tools->minimum(), 4);
    EXPECT_EQ(tools->maximum(), 8);
    EXPECT_EQ(tools->value(), 5);
    // A change to either slider must reach the other one and the distribution; this is the tool's
    // side, and the window's slider follows below.
    tools->setValue(7);
    EXPECT_EQ(mine->value(), 7);
    EXPECT_EQ(ws.display()->distribution().colourBits(), 7);
    mine->setValue(4);
    EXPECT_EQ(tools->value(), 4);
    EXPECT_EQ(ws.display()->distribution().colourBits(), 4);
}

TEST_F(ColourWorkspaceTest, ClickInTheDisplayMakesTheSamplerCurrentKeepingItsSelection)
{
    ws.resize(479, 295);
    ws.show();
    QApplication::processEvents();
    ASSERT_EQ(KwTool::currentTool(), &other);
    QTest::mouseClick(ws.display(), Qt::LeftButton, {}, QPoint(ws.display()->width() / 3, 10));
    EXPECT_EQ(KwTool::currentTool(), &sampler);
    // The click both selects in the display and switches the tool, and the switch must not wipe
    // what the click has just selected.
    EXPECT_FALSE(ws.display()->selectionEmpty());
}

// ---- Real engine ---------------------------------------------------------------------------


int countOf(const QImage& status, int value)
{
    // Reads one byte per pixel straight from the scan lines, so the image must be in an 8 bit
    // format. The comparison adds 1 for each match.
    int n = 0;
    for (int y = 0; y < status.height(); ++y)
        for (int x = 0; x < status.width(); ++x)
            n += status.constScanLine(y)[x] == value;
    return n;
}

class ColourWorkspaceEngine : public ::testing::Test {
protected:
    ColourWorkspaceEngine() { initColourResources(); }
    // Closing the image may leave work for the engine thread, so the wait lets it finish while the
    // model, thread and window still exist.
    ~ColourWorkspaceEngine() override
    {
        model.closeImage();
        waitForIdle(thread);
    }

    // Returns false only when the photograph is missing. A failure in the engine is recorded by
    // the expectations and the result is still true, so it isn't mistaken for a missing file.
    bool openSmallPhotograph()
    {
        const QImage image = photoCut(320, 240);
        if (image.isNull())
            return false;
        EXPECT_TRUE(model.setImage(nullptr, 1, new TsSourceImage(image)));
        // Analysis needs the image in place, so the engine must have finished with it first.
        EXPECT_TRUE(waitForIdle(thread));
        model.segmentation()->analyseImage();
        EXPECT_TRUE(waitForIdle(thread));
        return true;
    }

    // Selects the plane cell of a colour of the photograph and waits for its highlight.
    QImage selectCellAndWait(QPoint pixel)
    {
        part(ws, "colourMapMode_")->click();
        // The colour is read from the model at this very pixel, so the selected cell is sure to
        // contain it and the wait below has a pixel to watch.
        ws.display()->colourPicked(model.colourAt(pixel.x(), pixel.y()), Qt::NoModifier);
        const KwStatusArray& overlay = *model.statusArray();
        // The highlight arrives some time after the pick. qWaitFor keeps the event loop running
        // meanwhile, and the image is fetched anew on each poll because it may be null at first or
        // be replaced.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const QImage& h = overlay.highlightImage();
            return !h.isNull() && h.pixelIndex(pixel.x(), pixel.y()) != 0;
        }, 30000));
        // One byte per pixel, so that callers can index the scan lines by x whatever the depth of
        // the highlight.
        return overlay.highlightImage().convertToFormat(QImage::Format_Indexed8);
    }

    // A deep copy, so a snapshot taken before a command doesn't change when the statuses do.
    QImage status() const { return model.statusQImage().copy(); }

    KwModel model;
    SorvaneThread thread;
    ColourWorkspace ws{nullptr, nullptr, QStringLiteral("C")};
};

TEST_F(ColourWorkspaceEngine, KeepBucketTurnsExactlyTheHighlightAndOneUndoRestores)
{
    TESSARO_REQUIRE_PHOTO(openSmallPhotograph());
    const QImage before = status();
    const QImage highlight = selectCellAndWait({160, 120});
    part(ws, "toKeep_")->click();
    EXPECT_TRUE(ws.display()->selectionEmpty()) << "cleared before the command has run";
    EXPECT_FALSE(part(ws, "toKeep_")->isEnabled());
    ASSERT_TRUE(waitForIdle(thread));

    const QImage after = status();
    int highlighted = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) {
            const bool lit = highlight.constScanLine(y)[x] != 0;
            highlighted += lit;
            // Lit pixels become Keep whatever they were before, and the rest must equal the
            // snapshot, so a pixel too many fails just like one too few.
            const int want = lit ? int(SvPixelStatus::Keep) : before.constScanLine(y)[x];
            ASSERT_EQ(after.constScanLine(y)[x], want) << x << ", " << y;
        }
    // With an empty highlight the loop above would pass without having tested anything.
    EXPECT_GT(highlighted, 0);

    thread.submit(new SvCmdUndo(&model));
    ASSERT_TRUE(waitForIdle(thread));
    // One undo must bring back every pixel, so the whole reassignment has to be a single step.
    EXPECT_EQ(status(), before);
}

TEST_F(ColourWorkspaceEngine, SamplerSendsOnlyPixelsOfTheImage)
{
    TESSARO_REQUIRE_PHOTO(openSmallPhotograph());
    ColourWorkspaceSelectTool sampler(&ws, nullptr, nullptr, nullptr);
    std::vector<QColor> picked;
    QObject::connect(&sampler, &ColourWorkspaceSelectTool::colourPicked,
        [&](QColor colour, Qt::KeyboardModifiers) { picked.push_back(colour); });
    // Valid positions run from 0 up to but not including 320 and 240. The -0.5 matters: plain
    // truncation would turn it into 0 and wrongly sample the first column.
    for (QPointF outside : {QPointF(-0.5, 10), QPointF(320, 10), QPointF(10, 240), QPointF(-3, -3)})
        press(sampler, Qt::LeftButton, Qt::NoModifier, outside);
    EXPECT_TRUE(picked.empty());
    // Still inside the last pixel: both coordinates round down, to 319 and 239.
    press(sampler, Qt::LeftButton, Qt::NoModifier, {319.5, 239.5});
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked.front(), model.colourAt(319, 239));
}

TEST_F(ColourWorkspaceEngine, AutoBlendLaysABandAgainstDelete)
{
    TESSARO_REQUIRE_PHOTO(openSmallPhotograph());
    selectCellAndWait({40, 40});
    part(ws, "toDrop_")->click();
    ASSERT_TRUE(waitForIdle(thread));
    ASSERT_GT(countOf(status(), SvPixelStatus::Delete), 0);
    // The baseline: with auto blend not yet ticked, dropping a cell makes no Complex pixels, so
    // those counted at the end come from the second reassignment.
    ASSERT_EQ(countOf(status(), SvPixelStatus::Complex), 0);

    part<QCheckBox>(ws, "autoBlend")->setChecked(true);
    // A second cell goes to Keep while Delete pixels are already present, which gives the blend
    // band something to lie against.
    selectCellAndWait({160, 120});
    part(ws, "toKeep_")->click();
    ASSERT_TRUE(waitForIdle(thread));
    EXPECT_GT(countOf(status(), SvPixelStatus::Complex), 0);
}

} // namespace colour_workspace_test

} // namespace
