// The zoom tool over the fake engine: what each gesture asks the view for, the cursor at the
// zoom limits and under Alt, the marquee rectangle, and the return chain; then in the main
// window, where its signals reach the view and the navigator.

#include "tools/ToolsFixture.h"
#include "window/WindowFixture.h"

#include "canvas/ImageView.h"
#include "canvas/KwZoomWidget.h"
#include "canvas/PanTool.h"
#include "canvas/SelectTool.h"
#include "canvas/ZoomTool.h"
#include "model/Rectangle.h"
#include "shell/NavigatorWindow.h"
#include "shell/ToolOptions.h"

#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

#include <array>

namespace {

using toolstest::Mouse;
using toolstest::send;
using Cursor = ZoomTool::Cursor;

/// What a zoom tool asked for since the last clear.
struct Requests {
    explicit Requests(ZoomTool& tool)
        : in(&tool, &ZoomTool::zoomInSignal), out(&tool, &ZoomTool::zoomOutSignal),
          rects(&tool, &ZoomTool::zoomToRectSignal)
    {
    }
    std::array<int, 3> counts() const { return {int(in.count()), int(out.count()), int(rects.count())}; }
    void clear()
    {
        in.clear();
        out.clear();
        rects.clear();
    }
    QSignalSpy in;
    QSignalSpy out;
    QSignalSpy rects;
};

void altKey(ZoomTool& tool, QEvent::Type type)
{
    QKeyEvent event(type, Qt::Key_Alt, type == QEvent::KeyPress ? Qt::AltModifier : Qt::NoModifier);
    tool.keyEvent(&event);
}

/// A click, a marquee drag, or a double click as the toolkit delivers it (press, release,
/// double click, release), with the given modifiers.
enum class Gesture { Click, Marquee, DoubleClick };

void perform(ZoomTool& tool, Gesture gesture, Qt::KeyboardModifiers modifiers)
{
    const QPointF a(30, 20), b(10, 5);
    send(tool, Mouse::Press, a, Qt::LeftButton, modifiers);
    if (gesture == Gesture::Marquee) {
        send(tool, Mouse::Move, {25, 15}, Qt::LeftButton, modifiers);
        send(tool, Mouse::Move, b, Qt::LeftButton, modifiers);
    }
    send(tool, Mouse::Release, gesture == Gesture::Marquee ? b : a, Qt::LeftButton, modifiers);
    if (gesture == Gesture::DoubleClick) {
        send(tool, Mouse::DoubleClick, a, Qt::LeftButton, modifiers);
        send(tool, Mouse::Release, a, Qt::LeftButton, modifiers);
    }
}

class Zoom : public toolstest::ToolsFixture {
protected:
    Zoom() { EXPECT_TRUE(zoom.installSlot()); }
    ZoomTool zoom{nullptr, nullptr};
    Requests asked{zoom};
};

TEST_F(Zoom, EachGestureAsksForItsZoomOnce)
{
    struct Case {
        const char* name;
        Gesture gesture;
        Qt::KeyboardModifiers modifiers;
        bool zoomInPossible;
        std::array<int, 3> inOutRect;
    };
    const Case cases[] = {
        {"a click zooms in", Gesture::Click, Qt::NoModifier, true, {1, 0, 0}},
        {"an Alt click zooms out", Gesture::Click, Qt::AltModifier, true, {0, 1, 0}},
        {"a marquee zooms to its rectangle", Gesture::Marquee, Qt::NoModifier, true, {0, 0, 1}},
        {"a double click zooms in twice, its release nothing", Gesture::DoubleClick, Qt::NoModifier, true, {2, 0, 0}},
        {"an Alt double click zooms out twice", Gesture::DoubleClick, Qt::AltModifier, true, {0, 2, 0}},
        {"an Alt marquee is an Alt click", Gesture::Marquee, Qt::AltModifier, true, {0, 1, 0}},
        {"at the largest zoom a click does nothing", Gesture::Click, Qt::NoModifier, false, {0, 0, 0}},
        {"nor a marquee", Gesture::Marquee, Qt::NoModifier, false, {0, 0, 0}},
        {"nor a double click", Gesture::DoubleClick, Qt::NoModifier, false, {0, 0, 0}},
        {"but Alt still zooms out", Gesture::Click, Qt::AltModifier, false, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zoom.zoomInEnabledSlot(c.zoomInPossible);
        asked.clear();
        perform(zoom, c.gesture, c.modifiers);
        EXPECT_EQ(asked.counts(), c.inOutRect);
        EXPECT_EQ(model.zoomRect(), nullptr) << "no marquee is left behind";
    }
    zoom.zoomInEnabledSlot(true);
    asked.clear();
    perform(zoom, Gesture::Marquee, Qt::NoModifier);
    ASSERT_EQ(asked.rects.count(), 1);
    EXPECT_EQ(asked.rects.first().at(0).value<ImageRectF>(), ImageRectF(10, 5, 20, 15)) << "dragged up and left";
}

TEST_F(Zoom, TheMarqueeIsTheModelsZoomRectangleWhileItIsDragged)
{
    send(zoom, Mouse::Press, {5, 5});
    EXPECT_EQ(model.zoomRect(), nullptr) << "a press alone makes none";
    send(zoom, Mouse::Move, {9, 8});
    send(zoom, Mouse::Move, {12, 9});
    ASSERT_NE(model.zoomRect(), nullptr);
    EXPECT_EQ(model.zoomRect()->rect(), QRectF(5, 5, 7, 4));

    // Escape drops the marquee and keeps the tool; the release then asks for nothing.
    zoom.escapePressed();
    EXPECT_EQ(model.zoomRect(), nullptr);
    EXPECT_EQ(KwTool::currentTool(), &zoom);
    send(zoom, Mouse::Release, {12, 9});
    EXPECT_EQ(asked.counts(), (std::array{0, 0, 0}));

    // A marquee wholly outside the image has nothing to zoom to.
    toolstest::drag(zoom, {{-20, -20}, {-15, -12}, {-10, -8}});
    EXPECT_EQ(asked.counts(), (std::array{0, 0, 0}));

    // Space held mid-marquee: the hand takes over and the marquee goes.
    PanTool pan(nullptr, nullptr);
    send(zoom, Mouse::Press, {5, 5});
    send(zoom, Mouse::Move, {9, 8});
    send(zoom, Mouse::Move, {12, 9});
    ASSERT_TRUE(pan.installSlot());
    EXPECT_EQ(model.zoomRect(), nullptr);
}

TEST_F(Zoom, TheCursorFollowsAltAndTheZoomLimits)
{
    QSignalSpy announced(&model, &KwModel::cursorChanged);
    EXPECT_EQ(zoom.currentCursor(), Cursor::ZoomIn);
    EXPECT_EQ(zoom.cursor().shape(), Qt::BitmapCursor);
    altKey(zoom, QEvent::KeyPress);
    EXPECT_EQ(zoom.currentCursor(), Cursor::ZoomOut);
    altKey(zoom, QEvent::KeyRelease);
    EXPECT_EQ(zoom.currentCursor(), Cursor::ZoomIn);
    EXPECT_EQ(announced.count(), 2);

    zoom.zoomInEnabledSlot(false); // the largest zoom
    EXPECT_EQ(zoom.currentCursor(), Cursor::Unavailable);
    EXPECT_EQ(announced.count(), 3);
    altKey(zoom, QEvent::KeyPress);
    EXPECT_EQ(zoom.currentCursor(), Cursor::ZoomOut);
    zoom.zoomOutEnabledSlot(false);
    EXPECT_EQ(zoom.currentCursor(), Cursor::Unavailable);
    altKey(zoom, QEvent::KeyRelease);
    EXPECT_EQ(zoom.currentCursor(), Cursor::Unavailable);

    // From the smallest zoom straight to the largest the navigator reports zoom-in lost,
    // then zoom-out gained: without Alt that must not leave the zoom-out cursor.
    zoom.zoomInEnabledSlot(true);
    zoom.zoomOutEnabledSlot(false);
    zoom.zoomInEnabledSlot(false);
    zoom.zoomOutEnabledSlot(true);
    EXPECT_EQ(zoom.currentCursor(), Cursor::Unavailable);
    asked.clear();
    perform(zoom, Gesture::Click, Qt::NoModifier);
    EXPECT_EQ(asked.counts(), (std::array{0, 0, 0}));

    // Another tool's changes are not announced as the zoom tool's.
    zoom.zoomInEnabledSlot(true);
    ASSERT_TRUE(noTool->installSlot());
    announced.clear();
    altKey(zoom, QEvent::KeyPress);
    EXPECT_TRUE(announced.isEmpty());
}

TEST_F(Zoom, AltDuringAMarqueeKeepsTheCursorUntilTheDragEnds)
{
    send(zoom, Mouse::Press, {5, 5});
    send(zoom, Mouse::Move, {9, 8});
    altKey(zoom, QEvent::KeyPress);
    EXPECT_EQ(zoom.currentCursor(), Cursor::ZoomIn);
    send(zoom, Mouse::Move, {15, 12}, Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(zoom.currentCursor(), Cursor::ZoomIn);
    send(zoom, Mouse::Release, {15, 12}, Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(asked.counts(), (std::array{0, 0, 1})) << "the marquee, not a zoom out";
    EXPECT_EQ(zoom.currentCursor(), Cursor::ZoomOut) << "after the drag the held Alt shows";
}

TEST_F(Zoom, ASpringToolChainReturnsToTheFirstTool)
{
    KeepExactTool brush;
    PanTool pan(nullptr, nullptr);
    ASSERT_TRUE(brush.installSlot());
    ASSERT_TRUE(pan.installSlot());
    ASSERT_TRUE(zoom.installSlot());
    EXPECT_EQ(zoom.returnTool(), &brush) << "entered from the hand entered from the brush";
    // The active Patch is drawn as the brush has it drawn.
    KwRegion patch(&model);
    patch.setMask(statusBlock(6, 4, 1, {5, 7}));
    model.setActiveRegion(&patch, KwModel::Permanent);
    ASSERT_NE(brush.targetDrawStyle(&patch), noTool->targetDrawStyle(&patch));
    EXPECT_EQ(zoom.targetDrawStyle(&patch), brush.targetDrawStyle(&patch));
    model.setActiveRegion(nullptr, KwModel::Permanent);
    ASSERT_TRUE(pan.installSlot());
    EXPECT_EQ(pan.returnTool(), &brush) << "and back through the zoom tool";
}

} // namespace

namespace {

using ZoomInWindow = WindowTest;

TEST_F(ZoomInWindow, TheToolDrivesTheViewAndFollowsTheNavigator)
{
    makeWindow();
    window->resize(900, 700);
    window->show();
    openImage(2000, 1500);
    ZoomTool* zoom = window->zoomTool();
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->action()->shortcut(), QKeySequence(QStringLiteral("Z")));
    EXPECT_TRUE(window->menu(TsMainWindow::ViewMenu)->actions().contains(zoom->action()));
    ASSERT_TRUE(zoom->installSlot());
    QApplication::processEvents();
    KwZoomWidget* canvas = window->canvas();
    auto* nav = window->findChild<NavigatorWindow*>(QStringLiteral("navigatorWindow_"));
    ASSERT_NE(nav, nullptr);

    // The Alt key reaches the tool through the window.
    QTest::keyPress(canvas, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(zoom->currentCursor(), Cursor::ZoomOut);
    QTest::keyRelease(canvas, Qt::Key_Alt);
    EXPECT_EQ(zoom->currentCursor(), Cursor::ZoomIn);

    // The options bar's two buttons.
    auto* bar = window->findChild<ToolOptions*>();
    ASSERT_NE(bar, nullptr);
    const auto button = [&](const char* text) {
        for (QPushButton* b : bar->findChildren<QPushButton*>())
            if (b->text() == QLatin1String(text))
                return b;
        return static_cast<QPushButton*>(nullptr);
    };
    ASSERT_NE(button("Actual Pixels"), nullptr);
    ASSERT_NE(button("Fit Screen"), nullptr);
    button("Actual Pixels")->click();
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(canvas->zoom(), 1.0);

    // A click zooms in through the navigator; a marquee under 5 widget pixels by 1.25.
    perform(*zoom, Gesture::Click, Qt::NoModifier);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(canvas->zoom(), 1.25);
    EXPECT_NEAR(nav->zoomBox()->value(), 125, 0.01);
    toolstest::drag(*zoom, {{100, 100}, {101, 101}, {102, 140}});
    QApplication::processEvents();
    EXPECT_NEAR(canvas->zoom(), 1.25 * 1.25, 1e-9);

    button("Fit Screen")->click();
    QApplication::processEvents();
    EXPECT_LT(canvas->zoom(), 1.0);
    EXPECT_EQ(zoom->zoomSliderValue(), NavigatorWindow::sliderOfPercent(nav->zoomBox()->value()));

    // All the way in: the navigator turns the tool's zoom-in off, and a click asks for nothing.
    nav->zoomBox()->setValue(1600);
    QApplication::processEvents();
    EXPECT_EQ(zoom->currentCursor(), Cursor::Unavailable);
    const double largest = canvas->zoom();
    perform(*zoom, Gesture::Click, Qt::NoModifier);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(canvas->zoom(), largest);
    perform(*zoom, Gesture::Click, Qt::AltModifier);
    QApplication::processEvents();
    EXPECT_NEAR(nav->zoomBox()->value(), 1280, 0.01);
    EXPECT_EQ(zoom->currentCursor(), Cursor::ZoomOut) << "zoom-in possible again, Alt still held";
}

} // namespace
