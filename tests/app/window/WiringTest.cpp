// What the window wires between its tools, its canvas and its sub-windows: the Space-bar
// pan, the Patch's right-click menu, Escape in the Patch properties, the edge windows' kept
// width and the options shown for tools without options.

#include "WindowFixture.h"

#include "canvas/CanvasHooks.h"
#include "canvas/KwTool.h"
#include "canvas/KwZoomWidget.h"
#include "canvas/RegionRectTool.h"
#include "canvas/TestRenderTool.h"
#include "shell/MainWindowLayout.h"
#include "shell/RegionalProperties.h"
#include "shell/ToolOptions.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QSettings>
#include <QStackedWidget>

#include <map>

namespace {

class Wiring : public WindowTest {
protected:
    void SetUp() override
    {
        QSettings().clear();
        makeWindow();
        openImage(200, 150);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    void TearDown() override
    {
        closeForGood();
        QSettings().clear();
    }

    /// The canvas point of an image point.
    QPoint onCanvas(QPointF image) const
    {
        const KwZoomWidget* canvas = window->canvas();
        return canvas->imageRect().topLeft() + (image * canvas->zoom()).toPoint();
    }
};

TEST_F(Wiring, SpaceBarPanReturnsToTheToolWithoutChangingTheViewTab)
{
    KwTool* keep = window->brush(0); // works in the Workspace tab only
    ASSERT_TRUE(keep->installSlot());
    window->setCurrentViewTab(KwModel::CutoutTab);
    ASSERT_EQ(KwTool::currentTool(), keep) << "the brush stays chosen while the cut-out is looked at";

    QTest::keyPress(window, Qt::Key_Space);
    EXPECT_EQ(KwTool::currentTool(), window->panTool());
    EXPECT_EQ(window->currentViewTab(), KwModel::CutoutTab);
    QTest::keyRelease(window, Qt::Key_Space);
    EXPECT_EQ(KwTool::currentTool(), keep);
    EXPECT_EQ(window->currentViewTab(), KwModel::CutoutTab) << "releasing Space moved the view";

    // Choosing the brush outside a Space-bar switch still brings its own tab.
    window->noTool()->installSlot();
    keep->installSlot();
    EXPECT_EQ(window->currentViewTab(), KwModel::WorkspaceTab);
}

TEST_F(Wiring, PatchMenuEndsWithThePatchWindowToggles)
{
    window->setCurrentViewTab(KwModel::WorkspaceTab);
    // A rectangle Patch dragged with its tool over the canvas; the window then installs the arrow.
    KwTool* rectangle = toolOfType<RegionRectTool>(window);
    ASSERT_NE(rectangle, nullptr);
    ASSERT_TRUE(rectangle->installSlot());
    QWidget* canvas = window->canvas();
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, onCanvas({40, 30}));
    QTest::mouseMove(canvas, onCanvas({80, 60}));
    QTest::mouseMove(canvas, onCanvas({120, 90}));
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, onCanvas({120, 90}));
    ASSERT_TRUE(waitForIdle(thread()));
    ASSERT_NE(model().activeRegion(), nullptr);
    EXPECT_EQ(KwTool::currentTool(), window->arrowTool());

    QStringList shown;
    canvashooks::Hooks hooks = canvashooks::hooks(); // the window's, with the menu recorded
    hooks.runMenu = [&](QMenu& menu, QPoint) {
        for (QAction* a : menu.actions())
            shown << (a->isSeparator() ? QStringLiteral("-") : a->text());
    };
    canvashooks::setHooks(hooks);
    const QPoint inside = onCanvas({80, 60});
    QContextMenuEvent event(QContextMenuEvent::Mouse, inside, canvas->mapToGlobal(inside));
    QApplication::sendEvent(canvas, &event);

    EXPECT_EQ(shown, (QStringList{"Auto-Fill Patch with &Keep", "Auto-Fill Patch with &Delete",
                         "Preview Cut-out in Patch", "-", "Delete Patch", "Erase Mask in Patch", "Protect Patch",
                         "-", "Patch Properties", "Color Workspace"}));
}

TEST_F(Wiring, EscapeInThePatchPropertiesReachesTheTool)
{
    RegionalProperties* properties = window->patchProperties();
    properties->userShow();
    ASSERT_TRUE(properties->isVisible());
    KwTool* keep = window->brush(0);
    ASSERT_TRUE(keep->installSlot());
    QTest::keyClick(properties, Qt::Key_Escape);
    EXPECT_NE(KwTool::currentTool(), keep) << "Escape left the brush chosen";
}

TEST_F(Wiring, ToolsWithoutOptionsShowTheSharedEmptyPanel)
{
    auto* bar = window->findChild<ToolOptions*>();
    ASSERT_NE(bar, nullptr);
    KwTool* rectangle = toolOfType<RegionRectTool>(window);
    ASSERT_NE(rectangle, nullptr);
    rectangle->selectToolSlot();
    QWidget* empty = bar->optionsStack()->currentWidget();
    ASSERT_NE(empty, nullptr);
    for (KwTool* tool : {window->panTool(), static_cast<KwTool*>(toolOfType<TestRenderTool>(window))}) {
        ASSERT_NE(tool, nullptr);
        tool->selectToolSlot();
        EXPECT_EQ(bar->optionsStack()->currentWidget(), empty) << tool->name().toStdString();
    }
}

// A floated edge window keeps the width it was stored with, wider than its contents need.
TEST_F(WindowTest, EdgeWindowsKeepTheirStoredWidthWhenFloating)
{
    const QString names[] = {QStringLiteral("DockWidget: Edge Finding"), QStringLiteral("DockWidget: Edge Blending")};
    QSettings().clear();
    makeWindow();
    window->setScreenModeFullWithMenuSlot();
    std::map<QString, int> natural;
    for (const QString& name : names) {
        auto* sub = window->findChild<KwSubWindow*>(name);
        ASSERT_NE(sub, nullptr) << name.toStdString();
        ASSERT_TRUE(sub->isWindow()) << name.toStdString();
        natural[name] = sub->width();
    }
    closeForGood();

    // The stored layout of a run in which the user had widened both windows.
    QSettings settings;
    for (const QString& name : names) {
        QWidget wide(nullptr, Qt::Tool);
        wide.setGeometry(60, 80, natural[name] + 60, 200);
        settings.setValue(QStringLiteral("UI/SubWindows/") + name, QByteArray(1, '\1') + wide.saveGeometry());
    }
    makeWindow();
    ASSERT_EQ(window->screenMode(), MainWindowLayout::FullScreenWithMenu);
    for (const QString& name : names) {
        auto* sub = window->findChild<KwSubWindow*>(name);
        ASSERT_NE(sub, nullptr) << name.toStdString();
        EXPECT_TRUE(sub->isWindow()) << name.toStdString();
        EXPECT_EQ(sub->width(), natural[name] + 60) << name.toStdString();
    }
    closeForGood();
    QSettings().clear();
}

} // namespace
