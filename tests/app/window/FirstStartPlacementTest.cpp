// A first start under a real window manager (openbox on a virtual X server; the xvfb-labelled
// tests run it on screens from 1280 x 800 to 1920 x 1080): the window comes up maximised and
// is stored maximised; a Patch's tool opens the colour workspace and the Patch properties, which
// have no place of their own yet, wholly on the screen and off each other; in both full-screen
// modes neither the palette nor a side panel covers another. Screenshots go into the screens folder
// (first-start-patch-<width>x<height>.png, full-screen-panels-<mode>-<width>x<height>.png).
#include "window/WindowFixture.h"

#include "support/ManagerStopAtState.h"
#include "support/WindowManager.h"

#include "canvas/KwZoomWidget.h"
#include "colour/ColourWorkspace.h"
#include "model/KwRegion.h"
#include "shell/MainWindowLayout.h"
#include "shell/RegionalProperties.h"
#include "shell/ToolPalette.h"
#include "widgets/KwSubWindow.h"

#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#ifndef TESSARO_SCREENS_DIR
#define TESSARO_SCREENS_DIR "screens"
#endif

namespace {

std::string text(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

bool managerMaximised(const QWidget* window)
{
    return RunningWindowManager::maximised(quint64(window->winId()));
}

/// The manager has put its frame around the window (the toolkit may not have read it).
bool managerFramed(const QWidget* window)
{
    return RunningWindowManager::frame(window).isValid();
}

/// The whole screen as a person sees it, saved as <name>-<width>x<height>.png.
void shoot(const QWidget* window, const QString& name)
{
    const QSize screen = window->screen()->size();
    QDir().mkpath(QStringLiteral(TESSARO_SCREENS_DIR));
    const QString shot =
        QStringLiteral(TESSARO_SCREENS_DIR "/%1-%2x%3.png").arg(name).arg(screen.width()).arg(screen.height());
    QFile::remove(shot);
    EXPECT_EQ(QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot}), 0);
}

/// The window states a window takes, in order, from its state changes.
class StateRecorder : public QObject {
public:
    explicit StateRecorder(QWidget* window) : window_(window) { window->installEventFilter(this); }
    bool droppedMaximised() const { return dropped_; }
    Qt::WindowStates last() const { return last_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::WindowStateChange) {
            last_ = window_->windowState();
            dropped_ = dropped_ || !(last_ & Qt::WindowMaximized);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
    Qt::WindowStates last_;
    bool dropped_ = false;
};

/// Runs `react` at the window's first report of a dropped maximised state, before the window's
/// own filter (installed earlier) sees it.
class AtReportedDrop : public QObject {
public:
    AtReportedDrop(QWidget* window, std::function<void()> react) : window_(window), react_(std::move(react))
    {
        window->installEventFilter(this);
    }
    bool reported() const { return reported_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && !reported_ && event->type() == QEvent::WindowStateChange && event->spontaneous()
            && !window_->isMaximized()) {
            reported_ = true;
            react_();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
    std::function<void()> react_;
    bool reported_ = false;
};

/// Waits until the X server has every request the toolkit sent and the toolkit's connection
/// holds every event sent to it before, without handling any.
bool toolkitSynced()
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr), &std::free);
    return reply != nullptr;
}

/// Every frame wholly on the screen and none over another.
bool framesApart(const QList<std::pair<QString, QRect>>& frames, const QRect& screen)
{
    for (qsizetype i = 0; i < frames.size(); ++i) {
        if (!screen.contains(frames.at(i).second))
            return false;
        for (qsizetype j = i + 1; j < frames.size(); ++j)
            if (frames.at(i).second.intersects(frames.at(j).second))
                return false;
    }
    return true;
}

class FirstStartTest : public WindowTest {
protected:
    /// A first start with a photo, the window maximised by the manager and framed.
    void startWithPhoto()
    {
        const auto photo = tessaro::testsupport::loadPhoto("ColorfulCups", 900, 600);
        TESSARO_REQUIRE_PHOTO(photo);
        ASSERT_NO_FATAL_FAILURE(startFirstTime());
        ASSERT_NO_FATAL_FAILURE(openPhoto(*photo));
        const bool maximised = waitUntil([&] { return managerMaximised(window); }, 30000);
        EXPECT_TRUE(maximised) << RunningWindowManager::wmState(quint64(window->winId())).toStdString();
        ASSERT_TRUE(waitUntil([&] { return managerFramed(window); }, 30000)) << "framed";
        if (maximised) { // settled at the maximised size, in the manager's frame (the toolkit's margins may be stale)
            QSize framed;
            EXPECT_TRUE(waitUntil([&] {
                framed = RunningWindowManager::framedSize(window);
                return framed == window->screen()->availableGeometry().size();
            }, 30000)) << framed.width() << " x " << framed.height();
        }
    }

    /// A rectangle Patch drawn with the mouse, as a person does; the Patch's windows come up.
    void drawPatch()
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        KwZoomWidget* canvas = window->canvas();
        canvas->setFocus();
        QTest::keyClick(canvas, Qt::Key_R);
        const QPoint from = canvas->imageRect().topLeft() + QPoint(60, 60);
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 8; ++step)
            QTest::mouseMove(canvas, from + QPoint(step * 25, step * 15));
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(200, 120));
        ASSERT_TRUE(waitForIdle(thread()));
        ASSERT_NE(model().activeRegion(), nullptr) << "the drag made a Patch";
        ColourWorkspace* colours = window->colourWorkspace();
        RegionalProperties* patch = window->patchProperties();
        ASSERT_TRUE(waitUntil([&] { return colours->isVisible() && patch->isVisible(); }, 30000));
        ASSERT_TRUE(waitUntil([&] { return managerFramed(colours) && managerFramed(patch); }, 30000))
            << "the manager maps and frames them";
        QApplication::processEvents(); // a frame moved to its place once known
    }

    /// The palette and every floating panel on the screen.
    QList<const QWidget*> floatingPanels() const
    {
        QList<const QWidget*> panels;
        QList<QWidget*> all;
        all.append(window->findChild<ToolPalette*>());
        for (KwSubWindow* sub : window->findChildren<KwSubWindow*>())
            all.append(sub);
        for (const QWidget* panel : std::as_const(all))
            if (panel && panel->isWindow() && panel->isVisible())
                panels.append(panel);
        return panels;
    }

    /// Their frames as the manager put them.
    QList<std::pair<QString, QRect>> floatingFrames() const
    {
        QList<std::pair<QString, QRect>> frames;
        for (const QWidget* panel : floatingPanels())
            frames.append({panel->objectName(), RunningWindowManager::frame(panel)});
        return frames;
    }
};

using FirstStartPlacement = FirstStartTest;

TEST_F(FirstStartPlacement, MaximisedWithThePatchWindowsOnTheScreenAndOffEachOther)
{
    RunningWindowManager manager;
    if (!manager.failure().empty())
        GTEST_SKIP() << manager.failure();
    ASSERT_NO_FATAL_FAILURE(startWithPhoto());
    ASSERT_NO_FATAL_FAILURE(drawPatch());
    shoot(window, QStringLiteral("first-start-patch"));

    const QRect area = window->screen()->availableGeometry();
    const QRect colours = RunningWindowManager::frame(window->colourWorkspace());
    const QRect patch = RunningWindowManager::frame(window->patchProperties());
    SCOPED_TRACE("colour workspace " + text(colours) + ", Patch properties " + text(patch));
    for (const QRect& frame : {colours, patch})
        EXPECT_TRUE(area.contains(frame)) << text(frame) << " wholly on the screen, title bar included";
    EXPECT_FALSE(colours.intersects(patch)) << "not over each other";
    const ToolPalette* palette = window->findChild<ToolPalette*>();
    const QRect paletteArea(palette->mapToGlobal(QPoint(0, 0)), palette->size());
    EXPECT_FALSE(colours.intersects(paletteArea)) << "beside the palette, not over it";

    closeForGood();
    EXPECT_TRUE(QSettings().value("UI/Maximized").toBool()) << "the next start is maximised too";
    QSettings().clear();
}

using FullScreenPanels = FirstStartTest;

TEST_F(FullScreenPanels, NoPanelCoversAnotherInEitherFullScreenMode)
{
    RunningWindowManager manager;
    if (!manager.failure().empty())
        GTEST_SKIP() << manager.failure();
    ASSERT_NO_FATAL_FAILURE(startWithPhoto());

    struct Mode {
        const char* name;
        void (TsMainWindow::*enter)();
    };
    for (const Mode& mode : {Mode{"menu", &TsMainWindow::setScreenModeFullWithMenuSlot},
             Mode{"full", &TsMainWindow::setScreenModeFullSlot}}) {
        SCOPED_TRACE(mode.name);
        (window->*mode.enter)();
        ASSERT_TRUE(waitUntil([&] { return floatingFrames().size() == 5; }, 30000))
            << "the palette and the four side panels float";
        // The manager maps the panels again, and the palette floats at its docked height first,
        // then takes its own: the frames as asked for, or the last ones seen when they never come.
        const QRect screen = window->screen()->geometry();
        // A panel floated by the change is mapped again once the manager let it go: until then
        // it stands at the screen's corner with its old frame extents, not one of its clients.
        const auto managed = [&] {
            const QList<quint64> clients = RunningWindowManager::stackingOrder();
            const QList<const QWidget*> panels = floatingPanels();
            return std::all_of(panels.cbegin(), panels.cend(),
                               [&](const QWidget* panel) { return clients.contains(quint64(panel->winId())); });
        };
        waitUntil([&] { return managed() && framesApart(floatingFrames(), screen); }, 30000);
        EXPECT_TRUE(managed()) << "every floating panel is the manager's";
        shoot(window, QStringLiteral("full-screen-panels-%1").arg(QLatin1String(mode.name)));
        const auto frames = floatingFrames();
        for (qsizetype i = 0; i < frames.size(); ++i) {
            const auto& [name, frame] = frames.at(i);
            EXPECT_TRUE(screen.contains(frame)) << name.toStdString() << " " << text(frame) << " on the screen";
            for (qsizetype j = i + 1; j < frames.size(); ++j) {
                const auto& [otherName, other] = frames.at(j);
                EXPECT_FALSE(frame.intersects(other)) << name.toStdString() << " " << text(frame) << " covers "
                                                      << otherName.toStdString() << " " << text(other);
            }
        }
    }
    window->setScreenModeNormalSlot();
    closeForGood();
    QSettings().clear();
}

// The user takes the maximised state back just after a first start (the manager's title-bar
// button or a key binding): the window stays as the user left it.
using FirstStartUnmaximise = FirstStartTest;

TEST_F(FirstStartUnmaximise, TheUsersUnmaximiseJustAfterTheStartIsKept)
{
    RunningWindowManager manager;
    if (!manager.failure().empty())
        GTEST_SKIP() << manager.failure();
    ASSERT_NO_FATAL_FAILURE(startFirstTime());
    ASSERT_TRUE(waitUntil([&] { return managerMaximised(window) && window->isMaximized(); }, 30000))
        << RunningWindowManager::wmState(quint64(window->winId())).toStdString();
    StateRecorder states(window);
    ASSERT_TRUE(RunningWindowManager::askUnmaximise(quint64(window->winId())));
    ASSERT_TRUE(waitUntil([&] { return states.droppedMaximised(); }, 30000)) << "the manager took the state back";
    // A request to maximise again would be made from a zero-time timer: let it run.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(window->isMaximized());
    EXPECT_EQ(states.last() & Qt::WindowMaximized, 0) << "the window asked for nothing after the user's request";
    closeForGood();
    EXPECT_FALSE(QSettings().value("UI/Maximized").toBool()) << "stored as the user left it";
    QSettings().clear();
}

// A busy machine: the manager stopped through the first show and answering long after it. The
// first start still ends maximised (on a small screen the manager takes the state back for the
// window's own resize and must be asked again, also that late).
using FirstStartSlowManager = FirstStartTest;

TEST_F(FirstStartSlowManager, TheWindowEndsMaximisedWhenTheManagerAnswersLate)
{
    RunningWindowManager manager;
    if (!manager.failure().empty())
        GTEST_SKIP() << manager.failure();
    ASSERT_TRUE(manager.stop());
    ASSERT_NO_FATAL_FAILURE(createFirstTime());
    // Stopped well past the first seconds after the show, which a watch on the time would cover.
    QTimer::singleShot(5000, window, [&] { manager.resume(); });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 30000));
    ASSERT_TRUE(RunningWindowManager::caughtUp()) << "the manager handled the first show";
    EXPECT_TRUE(waitUntil([&] { return managerMaximised(window) && window->isMaximized(); }, 30000))
        << RunningWindowManager::wmState(quint64(window->winId())).toStdString();
    closeForGood();
    EXPECT_TRUE(QSettings().value("UI/Maximized").toBool());
    QSettings().clear();
}

// A busy manager preempted between the state it writes and the frame it sizes (a small screen,
// where it takes the maximised state back for the first show's own resize). Stopped just after
// it wrote the take-back, it goes on, while the window handles that report, as far as writing
// the maximised state asked again, and is stopped there, before it resizes the frame. The
// window reads both in one pass and still has its own size when the photo's panels raise its
// minimum over it; its own resize drops the state again (the toolkit asks the manager to take it
// back), and the manager reads that after everything before.
using FirstStartBusyManager = FirstStartTest;

TEST_F(FirstStartBusyManager, TheWindowEndsMaximisedWhenItGrowsBeforeTheManagerSizedIt)
{
    RunningWindowManager manager;
    if (!manager.failure().empty())
        GTEST_SKIP() << manager.failure();
    const auto photo = tessaro::testsupport::loadPhoto("ColorfulCups", 900, 600);
    TESSARO_REQUIRE_PHOTO(photo);
    ASSERT_TRUE(manager.stop()); // through the first show: the watch below sees every write
    ASSERT_NO_FATAL_FAILURE(createFirstTime());
    ManagerStopAtState stopAt(quint64(window->winId()), manager.processId());
    ASSERT_TRUE(stopAt.watching());
    bool stoppedAtTheAnswer = false;
    AtReportedDrop drop(window, [&] {
        ASSERT_TRUE(manager.stop()); // the watch stopped it at the take-back: so noted
        stopAt.arm(true);
        ASSERT_TRUE(manager.resume());
        stopAt.waitStopped(30000);
        stopAt.disarm(); // a manager that wrote no maximised state meanwhile goes on as it is
        stoppedAtTheAnswer = stopAt.stopped() && manager.stop();
        // Read in the same pass as the take-back, before the window asks for the state again.
        EXPECT_TRUE(toolkitSynced());
        QApplication::processEvents();
    });
    // The first show's own resize and the state asked again after it go out before the manager
    // reads any of them.
    const int firstStartHeight = MainWindowLayout::insetArea(window->screen()->availableGeometry()).height();
    ASSERT_TRUE(waitUntil([&] { return window->minimumHeight() > firstStartHeight; }, 30000));
    QApplication::processEvents();
    stopAt.arm(false);
    ASSERT_TRUE(manager.resume());
    ASSERT_TRUE(waitUntil([&] { return drop.reported(); }, 30000)) << "the window reported the take-back";
    const bool beforeTheFrame = RunningWindowManager::frame(window).width() < window->screen()->availableGeometry().width();
    SCOPED_TRACE(!stoppedAtTheAnswer ? "the manager wrote no maximised state while the window read the take-back"
                 : beforeTheFrame    ? "stopped before it sized the frame"
                                     : "it had sized the frame already");
    const int minimum = window->minimumHeight();
    ASSERT_NO_FATAL_FAILURE(openPhoto(*photo));
    EXPECT_GT(window->minimumHeight(), minimum) << "the photo's panels raise the minimum";
    ASSERT_TRUE(manager.resume());
    ASSERT_TRUE(RunningWindowManager::caughtUp());
    EXPECT_TRUE(waitUntil([&] { return managerMaximised(window) && window->isMaximized(); }, 30000))
        << RunningWindowManager::wmState(quint64(window->winId())).toStdString();
    closeForGood();
    EXPECT_TRUE(QSettings().value("UI/Maximized").toBool());
    QSettings().clear();
}

} // namespace
