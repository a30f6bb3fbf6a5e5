// The tool palette in the window layout: docked on the left at a first start, floating in the
// full-screen modes and docked again in Standard mode unless it floated there, hidden by Tab
// but not by Shift+Tab, its state stored under its object name and taken up by the next
// window, and given the first place of the default placement.
#include "shell/MainWindowLayout.h"
#include "shell/ToolPalette.h"

#include <QActionGroup>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QSettings>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kPaletteKey = QStringLiteral("UI/SubWindows/DockWidget: Tools");

/// A window with an "Options" bar, the three screen-mode actions, a palette and its layout.
struct PaletteWindow {
    PaletteWindow()
    {
        main.setCentralWidget(new QWidget);
        options = main.addToolBar(QStringLiteral("Options"));
        options->setObjectName(QStringLiteral("ToolBar:Options"));
        options->addAction(QStringLiteral("o"));
        modes = new QActionGroup(&main);
        for (const char* text : {"Standard Screen Mode", "Full Screen with Menu Mode", "Full Screen Mode"})
            modes->addAction(QString::fromLatin1(text))->setCheckable(true);
        palette = new ToolPalette(&main, &menu, QStringLiteral("F5"));
        palette->addToolButton(new QAction(QStringLiteral("tool"), &main));
        MainWindowParts parts;
        parts.window = &main;
        parts.optionsBar = options;
        parts.screenModes = modes;
        parts.fullScreenAction = modes->actions().at(2);
        parts.palette = palette;
        layout = std::make_unique<MainWindowLayout>(parts);
        main.resize(800, 600);
    }
    bool docked() const { return !palette->isFloating() && main.dockWidgetArea(palette) == Qt::LeftDockWidgetArea; }

    QMainWindow main;
    QMenu menu;
    QToolBar* options = nullptr;
    QActionGroup* modes = nullptr;
    ToolPalette* palette = nullptr;
    std::unique_ptr<MainWindowLayout> layout;
};

class PaletteLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { QSettings().clear(); }
    void TearDown() override { QSettings().clear(); }
};

TEST_F(PaletteLayoutTest, DockedAtFirstStartFloatingInFullScreenDockedAgainInStandard)
{
    PaletteWindow x;
    x.layout->restoreWindowLayout();
    EXPECT_TRUE(x.docked());
    EXPECT_EQ(x.palette->allowedAreas(), Qt::LeftDockWidgetArea);
    EXPECT_TRUE(x.palette->isVisible());

    for (int mode : {MainWindowLayout::FullScreenWithMenu, MainWindowLayout::FullScreen}) {
        x.layout->setScreenMode(mode, false);
        EXPECT_TRUE(x.palette->isFloating()) << mode;
        EXPECT_EQ(x.palette->allowedAreas(), Qt::NoDockWidgetArea) << "it cannot be docked in full screen";
    }
    x.layout->setScreenMode(MainWindowLayout::Standard, false);
    EXPECT_TRUE(x.docked());

    // Floating when Standard mode is left: it floats again on the way back, where it was.
    x.palette->setFloating(true);
    x.palette->move(140, 160);
    x.layout->setScreenMode(MainWindowLayout::FullScreenWithMenu, false);
    x.palette->move(300, 310);
    x.layout->setScreenMode(MainWindowLayout::Standard, false);
    EXPECT_TRUE(x.palette->isFloating());
    EXPECT_EQ(x.palette->state().floatingPosition, QPoint(300, 310));
    EXPECT_EQ(x.palette->allowedAreas(), Qt::LeftDockWidgetArea);
}

TEST_F(PaletteLayoutTest, TabHidesItShiftTabDoesNotAndTheWishSurvives)
{
    PaletteWindow x;
    x.layout->restoreWindowLayout();
    struct Step {
        bool shift;
        bool shown;
    };
    for (const Step step : {Step{false, false}, Step{false, true}, Step{true, true}, Step{false, false}, Step{false, true}}) {
        x.layout->tabPressed(step.shift);
        EXPECT_EQ(x.palette->isVisible(), step.shown) << "shift " << step.shift << ", panels " << x.layout->panelsHidden();
        EXPECT_TRUE(x.palette->state().wantedVisible);
    }
    // Saving while Tab hides it shows it again and stores the wish.
    x.layout->tabPressed(false);
    ASSERT_FALSE(x.palette->isVisible());
    x.layout->saveWindowLayout();
    EXPECT_TRUE(x.palette->isVisible());
    EXPECT_FALSE(x.palette->state().hiddenByTab);
    const QByteArray stored = QSettings().value(kPaletteKey).toByteArray();
    ASSERT_EQ(stored.size(), 10);
    EXPECT_EQ(stored.at(8), 1) << "wanted visible";
    EXPECT_EQ(stored.at(9), 0) << "docked";
}

TEST_F(PaletteLayoutTest, StoredFloatingPaletteComesBackWhereItFloated)
{
    {
        PaletteWindow x;
        x.layout->restoreWindowLayout();
        x.palette->setFloating(true);
        x.palette->move(100, 200);
        x.layout->saveWindowLayout();
    }
    EXPECT_EQ(QSettings().value(kPaletteKey).toByteArray().toHex(), QByteArray("00000064000000c80101"));
    PaletteWindow y;
    y.layout->restoreWindowLayout();
    EXPECT_TRUE(y.palette->isFloating());
    EXPECT_TRUE(y.palette->isVisible());
    EXPECT_EQ(y.palette->pos(), QPoint(100, 200));

    // A docked, closed palette stays docked and closed.
    y.palette->setFloating(false);
    y.palette->close();
    y.layout->saveWindowLayout();
    PaletteWindow z;
    z.layout->restoreWindowLayout();
    EXPECT_TRUE(z.docked());
    EXPECT_FALSE(z.palette->state().wantedVisible);
    EXPECT_FALSE(z.palette->isVisible());
}

TEST_F(PaletteLayoutTest, DefaultPlacementGivesItTheFirstPlaceOnlyWithoutOne)
{
    PaletteWindow x;
    x.layout->restoreWindowLayout();
    QTest::qWait(0); // the default placement runs once the event loop is idle
    const QPoint first = x.palette->state().floatingPosition;
    const QRect area = x.main.screen()->availableGeometry();
    EXPECT_EQ(first.x(), area.left() + 8);
    EXPECT_GT(first.y(), area.top()) << "below the options bar";
    EXPECT_TRUE(x.docked()) << "recorded for later, not floated";

    x.palette->state().floatingPosition = {50, 60};
    x.layout->setDefaultSubWindowStateSlot();
    EXPECT_EQ(x.palette->state().floatingPosition, QPoint(50, 60));
}

} // namespace
