// The window's tool palette, navigator, options bar, view options and background picker:
// each is built and reaches what it drives.
#include "WindowFixture.h"

#include "canvas/CanvasHooks.h"
#include "canvas/KwTool.h"
#include "shell/BackgroundPicker.h"
#include "shell/NavigatorWindow.h"
#include "shell/ToolOptions.h"
#include "shell/ToolPalette.h"
#include "shell/ToolPaletteButton.h"
#include "shell/ViewOptions.h"

#include <QCheckBox>
#include "colour/ColourWorkspace.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QStatusBar>

namespace {

TEST_F(WindowTest, PaletteHoldsTheBrushesThePickerAndTheCutout)
{
    makeWindow();
    auto* palette = window->findChild<ToolPalette*>();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->objectName(), QStringLiteral("DockWidget: Tools"));
    QStringList defaults;
    int groups = 0;
    for (ToolPaletteButton* b : palette->findChildren<ToolPaletteButton*>()) {
        defaults << b->defaultAction()->text();
        groups += b->actions().size() == 3;
    }
    EXPECT_EQ(defaults.size(), 10); // six brushes, two groups, the cut-out, the colour workspace
    EXPECT_TRUE(defaults.contains(window->colourWorkspace()->toggleAction()->text()));
    EXPECT_EQ(groups, 2);
    EXPECT_TRUE(defaults.contains(window->action(TsMainWindow::GenerateMaskAction)->text()));
    auto* picker = palette->findChild<BackgroundPicker*>();
    ASSERT_NE(picker, nullptr);
    int r, c, rs, cs;
    palette->grid()->getItemPosition(palette->grid()->indexOf(picker), &r, &c, &rs, &cs);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(cs, 2);

    EXPECT_EQ(canvashooks::backgroundBrush().color(), QColor(0, 0, 255));
    picker->rotate();
    EXPECT_FALSE(canvashooks::backgroundBrush().texture().isNull());
}

TEST_F(WindowTest, ChosenToolShowsInTheOptionsBar)
{
    makeWindow();
    openImage();
    auto* bar = window->findChild<ToolOptions*>();
    ASSERT_NE(bar, nullptr);
    KwTool* brush = window->brush(0);
    brush->selectToolSlot();
    EXPECT_EQ(bar->iconLabel()->toolTip(), QStringLiteral("Current Tool: %1").arg(brush->displayName()));
}

TEST_F(WindowTest, ZoomActionsGoThroughTheNavigator)
{
    makeWindow();
    auto* nav = window->findChild<NavigatorWindow*>(QStringLiteral("navigatorWindow_"));
    ASSERT_NE(nav, nullptr);
    QAction* zoomIn = window->action(TsMainWindow::ZoomInAction);
    QAction* zoomOut = window->action(TsMainWindow::ZoomOutAction);
    EXPECT_FALSE(zoomIn->isEnabled());
    openImage(4000, 3000);
    ASSERT_TRUE(zoomIn->isEnabled());
    const double before = nav->zoomBox()->value();
    zoomIn->trigger();
    EXPECT_NEAR(nav->zoomBox()->value(), before * 1.25, 0.01);
    zoomOut->trigger();
    EXPECT_NEAR(nav->zoomBox()->value(), before, 0.01);
    // All the way in: the action turns itself off.
    nav->zoomBox()->setValue(1600);
    EXPECT_FALSE(zoomIn->isEnabled());
}

TEST_F(WindowTest, ViewOptionsSitInTheStatusBarAndFollowTheImage)
{
    makeWindow();
    ViewOptions* options = ViewOptions::instance();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->parentWidget(), window->statusBar());
    EXPECT_FALSE(options->showEdgesBox()->isEnabled());
    openImage();
    EXPECT_TRUE(options->showEdgesBox()->isEnabled());
    EXPECT_TRUE(options->showEdgesBox()->isChecked());
    // The box and the menu action keep each other in step.
    options->showEdgesBox()->click();
    EXPECT_FALSE(window->action(TsMainWindow::ShowEdgesAction)->isChecked());
    window->action(TsMainWindow::ShowEdgesAction)->trigger();
    EXPECT_TRUE(options->showEdgesBox()->isChecked());
}

} // namespace

namespace {

QAction* resolutionAction(TsMainWindow& window, const QString& text)
{
    for (QAction* a : window.findChildren<QAction*>())
        if (a->text() == text && a->isCheckable() && a->actionGroup())
            return a;
    return nullptr;
}

TEST_F(WindowTest, ResolutionMenuMirrorsTheComboBox)
{
    makeWindow();
    QComboBox* box = ViewOptions::instance()->resolutionBox();
    QAction* quarter = resolutionAction(*window, QStringLiteral("1:4"));
    ASSERT_NE(quarter, nullptr);
    EXPECT_TRUE(resolutionAction(*window, QStringLiteral("1:1"))->isChecked());
    quarter->trigger();
    EXPECT_EQ(box->currentText(), QStringLiteral("1:4"));
    EXPECT_EQ(model().resolutionDivisor(), 4);
    box->setCurrentText(QStringLiteral("1:2"));
    EXPECT_TRUE(resolutionAction(*window, QStringLiteral("1:2"))->isChecked());
    EXPECT_FALSE(quarter->isChecked());
}

} // namespace
