// The window's layout hooks: the first start docks the tip window, navigator and edge windows
// and leaves the colour workspace and the Patch properties floating and hidden, Tab in the
// image area hides the panels, closing stores the layout and the next window takes it up again.
#include "window/WindowFixture.h"

#include "canvas/KwZoomWidget.h"
#include "colour/ColourWorkspace.h"
#include "shell/ImageEdgeFinder.h"
#include "shell/MainWindowLayout.h"
#include "shell/NavigatorWindow.h"
#include "shell/RegionalProperties.h"
#include "widgets/TipWindow.h"

#include <QSettings>

namespace {

using LayoutHooksTest = WindowTest;

TEST_F(LayoutHooksTest, FirstStartDocksTheSidePanelsOnlyAndShowsThem)
{
    QSettings().clear();
    makeWindow();
    for (KwSubWindow* docked : std::initializer_list<KwSubWindow*>{window->tipWindow(),
             window->findChild<NavigatorWindow*>(QStringLiteral("navigatorWindow_")), window->edgeFinder(),
             window->findChild<KwSubWindow*>(QStringLiteral("DockWidget: Edge Blending"))}) {
        ASSERT_NE(docked, nullptr);
        EXPECT_FALSE(docked->isWindow()) << docked->objectName().toStdString();
        EXPECT_TRUE(docked->wantedVisible() && docked->isVisible()) << docked->objectName().toStdString();
    }
    for (KwSubWindow* free : std::initializer_list<KwSubWindow*>{window->colourWorkspace(), window->patchProperties()}) {
        EXPECT_TRUE(free->isWindow()) << free->objectName().toStdString() << " never docks";
        EXPECT_FALSE(free->isVisible()) << free->objectName().toStdString();
    }
    // A full-screen round trip docks the side panels again, and only them.
    window->setScreenModeFullWithMenuSlot();
    window->setScreenModeNormalSlot();
    EXPECT_FALSE(window->edgeFinder()->isWindow());
    EXPECT_TRUE(window->colourWorkspace()->isWindow());
    EXPECT_TRUE(window->patchProperties()->isWindow());
    closeForGood();
    QSettings().clear();
}

TEST_F(LayoutHooksTest, TabHidesThePanelsAndTheClosedWindowsLayoutComesBack)
{
    QSettings().clear();
    makeWindow();
    ASSERT_NE(window->windowLayout(), nullptr);
    TipWindow* tip = window->tipWindow();
    EXPECT_TRUE(tip->wantedVisible());
    EXPECT_FALSE(tip->isWindow()) << "docked at the first start";
    EXPECT_TRUE(tip->isVisible());

    QTest::keyClick(window->canvas(), Qt::Key_Tab);
    EXPECT_EQ(window->windowLayout()->panelsHidden(), MainWindowLayout::AllHidden);
    EXPECT_FALSE(tip->isVisible());
    QTest::keyClick(window->canvas(), Qt::Key_Tab);
    EXPECT_TRUE(tip->isVisible());

    window->setScreenModeFullWithMenuSlot();
    EXPECT_TRUE(tip->isWindow()) << "floating in a full-screen mode";
    closeForGood();
    QSettings settings;
    EXPECT_EQ(settings.value("PersistVersion", -1).toInt(), MainWindowLayout::kPersistVersion);
    EXPECT_EQ(settings.value("UI/ScreenMode").toInt(), 1);
    EXPECT_FALSE(settings.value("UI/SubWindows/tipWindow_").toByteArray().isEmpty());

    makeWindow();
    EXPECT_EQ(window->screenMode(), 1);
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window->tipWindow()->isWindow());
    EXPECT_TRUE(window->tipWindow()->wantedVisible());
    closeForGood();
    QSettings().clear();
}

// The colour workspace and the edge-blending window are stored under their own names; a
// layout an earlier build stored under "colourWorkspace_" and "imageBlendingWindow_" is taken
// up once and then stored under the new names.
TEST_F(LayoutHooksTest, LayoutStoredUnderTheOldNamesIsTakenUpOnce)
{
    const QString prefix = QStringLiteral("UI/SubWindows/");
    const std::pair<QString, QString> renamed[] = {
        {QStringLiteral("colourWorkspace_"), QStringLiteral("DockWidget: Color Workspace")},
        {QStringLiteral("imageBlendingWindow_"), QStringLiteral("DockWidget: Edge Blending")}};
    QSettings().clear();
    makeWindow();
    window->colourWorkspace()->move(123, 77); // floats: its place is stored
    const QRect colourPlace = window->colourWorkspace()->geometry();
    closeForGood();
    QSettings settings;
    for (const auto& [oldName, newName] : renamed) {
        ASSERT_TRUE(settings.contains(prefix + newName)) << newName.toStdString();
        settings.setValue(prefix + oldName, settings.value(prefix + newName));
        settings.remove(prefix + newName);
    }

    makeWindow();
    QTest::qWait(0); // the default placement, which leaves stored places alone
    EXPECT_EQ(window->colourWorkspace()->geometry(), colourPlace);
    auto* blending = window->findChild<KwSubWindow*>(QStringLiteral("DockWidget: Edge Blending"));
    ASSERT_NE(blending, nullptr);
    EXPECT_TRUE(blending->wantedVisible()) << "the stored wish to see it came back";
    closeForGood();
    for (const auto& [oldName, newName] : renamed) {
        EXPECT_FALSE(settings.contains(prefix + oldName)) << oldName.toStdString();
        EXPECT_TRUE(settings.contains(prefix + newName)) << newName.toStdString();
    }
    QSettings().clear();
}

} // namespace
