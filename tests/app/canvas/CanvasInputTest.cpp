// Mouse, tablet and right-click input of the canvas, through a tool that records its calls.
#include "CanvasFixture.h"

#include "canvas/BrushingTool.h"
#include "canvas/SelectTool.h"
#include "model/ForcedEdge.h"
#include "model/KwRegion.h"
#include "support/PersistentOptions.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPointingDevice>
#include <QSpinBox>
#include <QTabletEvent>

#include <gtest/gtest.h>

namespace canvas_input_test {

using namespace canvastest;

namespace {

// One call as the tool received it: the event's type and the image coordinates the canvas worked
// out.
struct ToolCall {
    QEvent::Type type;
    double x;
    double y;
};

// Logs the four mouse callbacks and does nothing else. It is enabled at all times, so its tab mask
// is what decides whether the canvas passes an event on.
class RecordingTool : public KwTool {
public:
    explicit RecordingTool(ViewTabs tabs)
        : KwTool(nullptr, nullptr, QStringLiteral("Recorder"), QStringLiteral("Recorder"), QIcon(), QString(),
                 QString(), nullptr, nullptr),
          tabs_(tabs)
    {
    }
    void mousePressed(QMouseEvent* e, double x, double y) override { calls.push_back({e->type(), x, y}); }
    void mouseMoved(QMouseEvent* e, double x, double y) override { calls.push_back({e->type(), x, y}); }
    void mouseReleased(QMouseEvent* e, double x, double y) override { calls.push_back({e->type(), x, y}); }
    void mouseDoubleClicked(QMouseEvent* e, double x, double y) override { calls.push_back({e->type(), x, y}); }
    // A mask of ImageView's tab bits: 2 alone means the Workspace tab.
    ViewTabs viewTabs() const override { return tabs_; }
    bool isEnabled() const override { return true; }
    void activate(KwTool*) override {}
    void deactivate(KwTool*) override {}

    // In order of arrival, so a test can match the calls to the events it sent by index.
    std::vector<ToolCall> calls;

private:
    ViewTabs tabs_;
};

} // namespace

// Fractions must survive the way from widget to image: a tool gets doubles, not whole pixels.
TEST(CanvasInput, EventsReachTheToolInExactImageCoordinates)
{
    // 100 × 50 at zoom 2 in 400 × 300: the image lies at (100, 100).
    CanvasFixture f(patternImage(100, 50), {400, 300}, 2.0, 2);
    ASSERT_EQ(f.canvas().imageRect(), QRect(100, 100, 200, 100));
    RecordingTool tool(2);
    tool.selectToolSlot();
    const QEvent::Type types[] = {QEvent::MouseButtonPress, QEvent::MouseMove, QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonDblClick};
    for (QEvent::Type type : types)
        f.mouse(type, QPointF(151.5, 120.25), Qt::LeftButton, Qt::LeftButton);
    // Asserted before the loop, which would otherwise index past the end of the log.
    ASSERT_EQ(tool.calls.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(tool.calls[i].type, types[i]);
        // (151.5 - 100) / 2 = 25.75 across and (120.25 - 100) / 2 = 10.125 down.
        EXPECT_DOUBLE_EQ(tool.calls[i].x, 25.75);
        EXPECT_DOUBLE_EQ(tool.calls[i].y, 10.125);
    }
    // The brush position is rounded to whole pixels and not divided by the zoom: (51.5, 20.25)
    // becomes (52, 20).
    EXPECT_EQ(f.canvas().brushPosition(), QPoint(52, 20)); // widget pixel minus the origin
}

// A refused press is reported once, by a beep, and neither the moves nor the release around it
// reach the tool.
TEST(CanvasInput, APressOutsideTheToolsTabsBeepsAndAMoveDoesNot)
{
    CanvasFixture f(patternImage(40, 30), {100, 100}, 1.0, 1);
    int beeps = 0;
    canvashooks::Hooks hooks;
    hooks.beep = [&] { ++beeps; };
    canvashooks::setHooks(hooks);
    KwTool::Hooks toolHooks;
    // The canvas was put on tab 1 by the fixture; this hook gives the tools the same answer.
    toolHooks.currentViewTab = [] { return 1; }; // Source shown
    KwTool::setHooks(toolHooks);
    RecordingTool tool(2); // Workspace only
    tool.selectToolSlot();

    f.mouse(QEvent::MouseMove, {40, 40});
    EXPECT_EQ(beeps, 0);
    f.mouse(QEvent::MouseButtonPress, {40, 40}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(beeps, 1);
    // The release that follows a refused press must stay silent, or one click would beep twice.
    f.mouse(QEvent::MouseButtonRelease, {40, 40}, Qt::LeftButton);
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(tool.calls.empty());
}

// Three cases differ in pointer type or preference while the pressure stays at 0.25, so a changed
// size can be traced to one condition.
TEST(CanvasInput, PenPressureScalesTheBrushOnlyForAPenWithThePreferenceOn)
{
    CanvasFixture f(patternImage(40, 30), {100, 100}, 1.0, 2);
    PersistentOptions options;
    // A second tool is needed just to switch away from the brush between cases.
    NoTool noTool;
    KeepExactTool brush;
    BrushingTool::sizeSpinBox()->setValue(10);
    const QPointingDevice pen(QStringLiteral("pen"), 1, QInputDevice::DeviceType::Stylus,
                              QPointingDevice::PointerType::Pen, QInputDevice::Capability::Pressure, 1, 2);
    const QPointingDevice eraser(QStringLiteral("eraser"), 2, QInputDevice::DeviceType::Stylus,
                                 QPointingDevice::PointerType::Eraser, QInputDevice::Capability::Pressure, 1, 2);
    struct Case {
        const char* what;
        const QPointingDevice* device;
        bool preference;
        int size;
    };
    // With the size set to 10, full pressure scaling gives 2.5, rounded up to 3; the other two
    // cases must leave 10 untouched.
    const Case cases[] = {
        {"pen", &pen, true, 3}, // ceil(10 × 0.25)
        {"eraser", &eraser, true, 10},
        {"preference off", &pen, false, 10},
    };
    for (const Case& c : cases) {
        noTool.selectToolSlot(); // a new activation forgets the pressure of the last stroke
        brush.selectToolSlot();
        // Set before the event is sent, since the press is where the pressure is taken in.
        options.useTabletPressure = c.preference;
        QTabletEvent event(QEvent::TabletPress, c.device, QPointF(10, 10), f.canvas().mapToGlobal(QPointF(10, 10)),
                           0.25, 0, 0, 0, 0, 0, Qt::NoModifier, Qt::LeftButton, Qt::LeftButton);
        // Starting from accepted makes the check below meaningful: the canvas itself has to ignore
        // the event. Qt then follows an unaccepted tablet event with a mouse event, which does the
        // painting.
        event.setAccepted(true);
        QApplication::sendEvent(&f.canvas(), &event);
        EXPECT_FALSE(event.isAccepted()) << c.what; // so it arrives again as a mouse event
        EXPECT_EQ(BrushingTool::brushSize(), c.size) << c.what;
    }
}

// One canvas goes through three states in turn, no target, a Forced Edge, then a Patch, and the
// menu of each is recorded at the matching index of shown.
TEST(CanvasInput, RightClickMenusInTheWorkspaceTabOnly)
{
    CanvasFixture f(patternImage(40, 30), {100, 100}, 1.0, 2);
    QStringList shown;
    QAction toggle(QStringLiteral("Patch Properties"));
    QAction fill(QStringLiteral("&Auto-Fill Image"));
    QAction colour(QStringLiteral("Color Workspace"));
    canvashooks::Hooks hooks;
    // Supplies one recognisable action for each part, so the recorded text shows which parts a
    // menu took in.
    hooks.menuActions = [&](canvashooks::MenuPart part) -> QList<QAction*> {
        switch (part) {
        case canvashooks::MenuPart::PatchWindowToggles: return {&toggle};
        case canvashooks::MenuPart::ImageActions: return {&fill};
        case canvashooks::MenuPart::ColourWindowToggle: return {&colour};
        }
        return {};
    };
    // Reads the menu instead of opening it, so the test does not wait for a choice. Separators
    // become "-" and entries are joined with "|", giving one string for each menu.
    hooks.runMenu = [&](QMenu& menu, QPoint) {
        QStringList texts;
        for (QAction* a : menu.actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        shown << texts.join(QLatin1Char('|'));
    };
    canvashooks::setHooks(hooks);
    QList<ImagePointF> asked;
    // Records where the canvas asks for a target to be activated, a request made with each right
    // click in the Workspace tab.
    QObject::connect(&f.canvas(), &KwZoomWidget::activateArrowTargetAt, [&](ImagePointF p) { asked << p; });
    auto rightClick = [&] {
        // The image is centred, at ((100 - 40) / 2, (100 - 30) / 2) = (30, 35), so widget point
        // (45, 50) is image point (15, 15).
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(45, 50), f.canvas().mapToGlobal(QPoint(45, 50)));
        QApplication::sendEvent(&f.canvas(), &event);
    };

    rightClick(); // no target: the image actions and the colour window
    ForcedEdge* edge = new ForcedEdge(&f.model(), 2, 2, 4);
    // Creating the edge is not enough for its menu; it has to be the active one.
    f.model().setActiveForcedEdge(edge);
    rightClick();
    auto* patch = new KwRegion(&f.model());
    // The Patch joins the model before it is made active.
    patch->addToModel();
    f.model().setActiveRegion(patch, KwModel::Permanent);
    rightClick();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0], "&Auto-Fill Image|-|Color Workspace");
    EXPECT_EQ(shown[1], "Delete Forced Edge");
    // The count of nine includes the separators, since each was recorded as an entry of its own.
    EXPECT_EQ(shown[2].split('|').size(), 9);
    EXPECT_TRUE(shown[2].startsWith("Auto-Fill Patch with &Keep|Auto-Fill Patch with &Delete|Preview Cut-out in Patch|-|"
                                    "Delete Patch|"))
        << shown[2].toStdString();
    EXPECT_TRUE(shown[2].endsWith("|-|Patch Properties")) << shown[2].toStdString();
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[0], ImagePointF(15, 15)); // the image lies at (30, 35)

    // The Source and Cut-out tabs. The Patch was made active above, so the missing menu is due to
    // the tab and not to a lack of target.
    for (int tab : {1, 4}) {
        f.canvas().viewTabChangedSlot(tab);
        rightClick();
    }
    // Still the three menus from the Workspace tab.
    EXPECT_EQ(shown.size(), 3);
}

} // namespace canvas_input_test
