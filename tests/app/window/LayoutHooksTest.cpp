// The window's layout hooks: the first start docks the tip window, Tab in the image area
// hides the panels, closing stores the layout and the next window takes it up again.
#include "window/WindowFixture.h"

#include "canvas/KwZoomWidget.h"
#include "shell/MainWindowLayout.h"
#include "shell/TipWindow.h"

#include <QSettings>

namespace {

using LayoutHooksTest = WindowTest;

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

} // namespace
