// The panels in the full-screen modes under a real window manager (openbox on a virtual X
// server; the xvfb-labelled test runs it): the window manager must stack the tool palette
// and the floating panels above the main window, and keep them transient for the main
// window's native window of the moment, also after the mode changed the window's flags.
#include "window/WindowFixture.h"

#include "support/WindowManager.h"

#include "shell/ToolPalette.h"
#include "widgets/TipWindow.h"

#include "canvas/KwZoomWidget.h"

#include <QDockWidget>
#include <QScreen>
#include <QSettings>
#include <QTimer>

#include <algorithm>

namespace {

using FullScreenStacking = WindowTest;

/// Where in the manager's stacking order a widget's native window is; -1 when it is not.
qsizetype stackingPlace(const QList<quint64>& order, const QWidget* widget)
{
    return order.indexOf(quint64(widget->window()->winId()));
}

/// The window's _NET_WM_STATE as the manager set it.
QString managerState(const QWidget* widget)
{
    return RunningWindowManager::wmState(quint64(widget->winId()));
}

/// The floating panels shown (the palette and the side panels).
QList<QWidget*> floatingPanels(const QWidget* window)
{
    QList<QWidget*> panels;
    for (QWidget* widget : window->findChildren<QWidget*>())
        if (widget->isWindow() && widget->isVisible() && (qobject_cast<QDockWidget*>(widget) || qobject_cast<ToolPalette*>(widget)))
            panels.append(widget);
    return panels;
}

bool managed(const QList<QWidget*>& panels)
{
    const QList<quint64> clients = RunningWindowManager::stackingOrder();
    return std::all_of(panels.cbegin(), panels.cend(), [&](const QWidget* panel) { return clients.contains(quint64(panel->winId())); });
}

/// Every floating panel is one of the manager's clients (the manager's answers as asked for, or
/// the last seen when they never come).
void expectPanelsManaged(const QWidget* window)
{
    const QList<QWidget*> panels = floatingPanels(window);
    EXPECT_FALSE(panels.isEmpty()) << "the palette floats in full screen";
    waitUntil([&] { return managed(panels); }, 30000);
    const QList<quint64> clients = RunningWindowManager::stackingOrder();
    for (const QWidget* panel : panels)
        EXPECT_TRUE(clients.contains(quint64(panel->winId()))) << panel->objectName().toStdString() << " is managed";
}

TEST_F(FullScreenStacking, PaletteAndPanelsStayAboveTheWindowInBothFullScreenModes)
{
    RunningWindowManager manager;
    if (!manager.failure().empty())
        GTEST_SKIP() << manager.failure();
    ASSERT_NO_FATAL_FAILURE(startFirstTime());
    openImage(400, 300);
    ASSERT_TRUE(waitUntil([&] { return RunningWindowManager::maximised(quint64(window->winId())); }, 30000)) << managerState(window).toStdString();

    struct Mode {
        const char* name;
        void (TsMainWindow::*enter)();
    };
    for (const Mode& mode : {Mode{"Full Screen with Menu", &TsMainWindow::setScreenModeFullWithMenuSlot},
             Mode{"Full Screen", &TsMainWindow::setScreenModeFullSlot}}) {
        SCOPED_TRACE(mode.name);
        (window->*mode.enter)();
        ToolPalette* palette = window->findChild<ToolPalette*>();
        ASSERT_NE(palette, nullptr);
        TipWindow* tip = window->tipWindow();
        const quint64 main = quint64(window->winId());
        // The manager restacks as it maps the windows again: the order asked for, or the last
        // one seen when it never comes.
        QList<quint64> order;
        waitUntil([&] {
            order = RunningWindowManager::stackingOrder();
            return palette->isWindow() && palette->isVisible() && tip->isVisible() && stackingPlace(order, window) >= 0
                   && stackingPlace(order, palette) > stackingPlace(order, window)
                   && stackingPlace(order, tip) > stackingPlace(order, window)
                   && RunningWindowManager::transientFor(quint64(palette->winId())) == main
                   && RunningWindowManager::transientFor(quint64(tip->winId())) == main;
        }, 30000);
        ASSERT_GE(stackingPlace(order, window), 0) << "the main window is managed";
        EXPECT_GT(stackingPlace(order, palette), stackingPlace(order, window)) << "the palette is above the window";
        EXPECT_GT(stackingPlace(order, tip), stackingPlace(order, window)) << "the tip telling how to leave is above";
        EXPECT_EQ(RunningWindowManager::transientFor(quint64(palette->winId())), main);
        EXPECT_EQ(RunningWindowManager::transientFor(quint64(tip->winId())), main);
    }
    window->setScreenModeNormalSlot();
    closeForGood();
    QSettings().clear();
}


// "F" steps Standard, Full Screen with Menu, Full Screen: every step must reach the manager's
// state for its mode (full screen: the whole screen, no title bar; back in Standard: maximised
// as the user left it), also when F is pressed two or three times before the manager has
// mapped the window the first press unmapped. Rounds, since one round meets the manager's
// unlucky moment only now and then.
using ScreenModeCycle = WindowTest;

TEST_F(ScreenModeCycle, QuickPressesOfFReachEachModesManagerState)
{
    RunningWindowManager manager;
    if (!manager.failure().empty())
        GTEST_SKIP() << manager.failure();
    ASSERT_NO_FATAL_FAILURE(startFirstTime());
    openImage(400, 300);
    window->showMaximized(); // as a user leaves it
    const auto maximised = [&] {
        return waitUntil([&] { return window->isMaximized() && RunningWindowManager::maximised(quint64(window->winId())); }, 30000);
    };
    ASSERT_TRUE(maximised()) << managerState(window).toStdString();
    const QRect screen = window->screen()->geometry();
    const auto press = [&](int times) {
        window->activateWindow();
        for (int i = 0; i < times; ++i)
            QTest::keyClick(window->canvas(), Qt::Key_F);
    };
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        press(2);
        EXPECT_EQ(window->screenMode(), 2);
        const bool full = waitUntil([&] { return managerState(window).contains(QLatin1String("_NET_WM_STATE_FULLSCREEN")); }, 30000);
        ASSERT_TRUE(full) << managerState(window).toStdString();
        // The toolkit keeps the frame margins it last read; the manager's frame extents are 0.
        waitUntil([&] { return window->geometry() == screen; }, 30000);
        EXPECT_EQ(window->geometry(), screen) << "the whole screen";
        press(1);
        ASSERT_TRUE(maximised()) << "back in Standard: " << managerState(window).toStdString();
        press(3);
        EXPECT_EQ(window->screenMode(), 0);
        ASSERT_TRUE(maximised()) << "three presses: " << managerState(window).toStdString();
    }
    closeForGood();
    QSettings().clear();
}

// F, F while the manager is stopped (a busy machine), answering long after the presses: the
// window still reaches the manager's full-screen state, and every floating panel is one of the
// manager's clients (a panel unmapped again before the manager handled the map that floated it
// stays mapped but unmanaged: no frame, at the screen's corner, over the menu).
using ScreenModeSlowManager = WindowTest;

TEST_F(ScreenModeSlowManager, TwoQuickPressesOfFReachFullScreenWhenTheManagerAnswersLate)
{
    RunningWindowManager manager;
    if (!manager.failure().empty())
        GTEST_SKIP() << manager.failure();
    ASSERT_NO_FATAL_FAILURE(startFirstTime());
    openImage(400, 300);
    ASSERT_TRUE(waitUntil([&] { return window->isMaximized() && RunningWindowManager::maximised(quint64(window->winId())); }, 30000))
        << managerState(window).toStdString();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_TRUE(manager.stop());
    QTest::keyClick(window->canvas(), Qt::Key_F);
    QTest::keyClick(window->canvas(), Qt::Key_F);
    // Stopped past the seconds after the presses that a watch on the time would cover.
    bool resumed = false;
    QTimer::singleShot(12000, window, [&] { resumed = manager.resume(); });
    ASSERT_TRUE(waitUntil([&] { return resumed; }, 30000));
    ASSERT_TRUE(RunningWindowManager::caughtUp()) << "the manager handled both modes";
    const QRect screen = window->screen()->geometry();
    EXPECT_TRUE(waitUntil([&] { return managerState(window).contains(QLatin1String("_NET_WM_STATE_FULLSCREEN")); }, 30000))
        << managerState(window).toStdString();
    waitUntil([&] { return window->geometry() == screen; }, 30000);
    EXPECT_EQ(window->geometry(), screen) << "the whole screen";
    expectPanelsManaged(window);
    window->setScreenModeNormalSlot();
    closeForGood();
    QSettings().clear();
}

// Full Screen with Menu to Full Screen while the manager is stopped just after it framed the
// floating panels: the change maps each panel again (hide, show) while the manager still holds
// it, and the manager handles that unmap only after the new map was made.
TEST_F(ScreenModeSlowManager, PanelsMappedAgainWhileTheManagerHoldsThemStayManaged)
{
    RunningWindowManager manager;
    if (!manager.failure().empty())
        GTEST_SKIP() << manager.failure();
    ASSERT_NO_FATAL_FAILURE(startFirstTime());
    openImage(400, 300);
    window->setScreenModeFullWithMenuSlot();
    ASSERT_TRUE(waitUntil([&] { return !floatingPanels(window).isEmpty() && managed(floatingPanels(window)); }, 30000));
    ASSERT_TRUE(RunningWindowManager::caughtUp());
    ASSERT_TRUE(manager.stop());
    window->setScreenModeFullSlot();
    bool resumed = false;
    QTimer::singleShot(3000, window, [&] { resumed = manager.resume(); });
    ASSERT_TRUE(waitUntil([&] { return resumed; }, 30000));
    ASSERT_TRUE(RunningWindowManager::caughtUp());
    expectPanelsManaged(window);
    window->setScreenModeNormalSlot();
    closeForGood();
    QSettings().clear();
}

} // namespace
