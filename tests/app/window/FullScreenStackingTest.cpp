// The panels in the full-screen modes under a real window manager (openbox on a virtual X
// server; the xvfb-labelled test runs it): the window manager must stack the tool palette
// and the floating panels above the main window, and keep them transient for the main
// window's native window of the moment, also after the mode changed the window's flags.
#include "window/WindowFixture.h"

#include "support/WindowManager.h"

#include "shell/ToolPalette.h"
#include "widgets/KwSubWindow.h"
#include "widgets/TipWindow.h"

#include "canvas/KwZoomWidget.h"

#include <QPointer>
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

/// The panels shown, docked or floating: the palette and the side panels.
QList<QWidget*> shownPanels(const QWidget* window)
{
    QList<QWidget*> panels;
    for (QWidget* widget : window->findChildren<QWidget*>())
        if (widget->isVisible() && (qobject_cast<KwSubWindow*>(widget) || qobject_cast<ToolPalette*>(widget)))
            panels.append(widget);
    return panels;
}

bool floatingAndManaged(const QList<QPointer<QWidget>>& panels)
{
    const QList<quint64> clients = RunningWindowManager::stackingOrder();
    return std::all_of(panels.cbegin(), panels.cend(), [&](const QWidget* panel) {
        return panel && panel->isWindow() && panel->isVisible() && clients.contains(quint64(panel->winId()));
    });
}

/// Each of the panels floats, shown, as one of the manager's clients (the manager's answers as
/// asked for, or the last seen when they never come). A panel mapped but not managed has no
/// frame and lies at the screen's corner, over the menu.
void expectFloatingAndManaged(const QList<QPointer<QWidget>>& panels)
{
    ASSERT_FALSE(panels.isEmpty()) << "the palette and the side panels float in full screen";
    waitUntil([&] { return floatingAndManaged(panels); }, 30000);
    const QList<quint64> clients = RunningWindowManager::stackingOrder();
    for (const QWidget* panel : panels) {
        ASSERT_TRUE(panel);
        EXPECT_TRUE(panel->isWindow() && panel->isVisible()) << panel->objectName().toStdString() << " floats, shown";
        EXPECT_TRUE(clients.contains(quint64(panel->winId()))) << panel->objectName().toStdString() << " is managed";
    }
}

QList<QPointer<QWidget>> guarded(const QList<QWidget*>& widgets)
{
    return {widgets.cbegin(), widgets.cend()};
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
    const QList<QPointer<QWidget>> panels = guarded(shownPanels(window));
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
    expectFloatingAndManaged(panels);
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
    const QList<QPointer<QWidget>> panels = guarded(shownPanels(window));
    window->setScreenModeFullWithMenuSlot();
    ASSERT_TRUE(waitUntil([&] { return floatingAndManaged(panels); }, 30000));
    ASSERT_TRUE(RunningWindowManager::caughtUp());
    ASSERT_TRUE(manager.stop());
    window->setScreenModeFullSlot();
    bool resumed = false;
    QTimer::singleShot(3000, window, [&] { resumed = manager.resume(); });
    ASSERT_TRUE(waitUntil([&] { return resumed; }, 30000));
    ASSERT_TRUE(RunningWindowManager::caughtUp());
    expectFloatingAndManaged(panels);
    window->setScreenModeNormalSlot();
    closeForGood();
    QSettings().clear();
}

// Standard to Full Screen with Menu floats the panels one after another and maps them again
// after the window: the manager takes in the first while the others are still floated, and a
// panel unmapped while the manager is taking it in stays mapped but unmanaged. Rounds, since a
// round meets that moment only now and then.
using FullScreenPanelsManaged = WindowTest;

TEST_F(FullScreenPanelsManaged, EveryPanelFloatedForFullScreenWithMenuIsManaged)
{
    RunningWindowManager manager;
    if (!manager.failure().empty())
        GTEST_SKIP() << manager.failure();
    ASSERT_NO_FATAL_FAILURE(startFirstTime());
    openImage(400, 300);
    const auto maximised = [&] { return RunningWindowManager::maximised(quint64(window->winId())); };
    ASSERT_TRUE(waitUntil(maximised, 30000)) << managerState(window).toStdString();
    const QList<QPointer<QWidget>> panels = guarded(shownPanels(window));
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        // An idle manager takes in the first panel floated at once.
        ASSERT_TRUE(RunningWindowManager::caughtUp());
        window->setScreenModeFullWithMenuSlot();
        ASSERT_NO_FATAL_FAILURE(expectFloatingAndManaged(panels));
        if (HasFailure())
            break;
        window->setScreenModeNormalSlot();
        ASSERT_TRUE(waitUntil(maximised, 30000)) << "back in Standard: " << managerState(window).toStdString();
    }
    window->setScreenModeNormalSlot();
    closeForGood();
    QSettings().clear();
}

} // namespace
