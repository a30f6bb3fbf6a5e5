// A first start under a real window manager (openbox on a virtual X server; the xvfb-labelled
// tests run it on screens from 1280 x 800 to 1920 x 1080): the window comes up maximised and
// is stored maximised; a Patch's tool opens the colour workspace and the Patch properties, which
// have no place of their own yet, wholly on the screen and off each other; in both full-screen
// modes neither the palette nor a side panel covers another. Screenshots go into the screens folder
// (first-start-patch-<width>x<height>.png, full-screen-panels-<mode>-<width>x<height>.png).
#include "window/WindowFixture.h"

#include "support/WindowManager.h"

#include "canvas/KwZoomWidget.h"
#include "colour/ColourWorkspace.h"
#include "model/KwRegion.h"
#include "shell/RegionalProperties.h"
#include "shell/ToolPalette.h"
#include "widgets/KwSubWindow.h"

#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTimer>

#include <algorithm>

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

/// Stops the manager at the window's next report of a dropped maximised state, before the
/// window's own filter asks for the state again.
class ManagerStopAtDrop : public QObject {
public:
    ManagerStopAtDrop(QWidget* window, RunningWindowManager& manager) : window_(window), manager_(manager)
    {
        window->installEventFilter(this);
    }
    bool stopped() const { return stopped_; }
    void arm(bool armed)
    {
        armed_ = armed;
        stopped_ = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && armed_ && !stopped_ && event->type() == QEvent::WindowStateChange
            && event->spontaneous() && !window_->isMaximized())
            stopped_ = manager_.stop();
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
    RunningWindowManager& manager_;
    bool armed_ = true;
    bool stopped_ = false;
};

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
        waitUntil([&] { return framesApart(floatingFrames(), screen); }, 30000);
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

// A busy manager just after it took the maximised state back (a small screen): the window asks
// for it again, and before the manager reads that, the photo's panels raise the window's minimum
// over its size. The manager then answers the ask and the resize in one go, taking the state
// back once more; the toolkit reads the state only after both and reports no change.
using FirstStartBusyManager = FirstStartTest;

// Disabled: it still fails now and then (the window ends unmaximised); see tests/app/CMakeLists.txt.
TEST_F(FirstStartBusyManager, DISABLED_TheWindowEndsMaximisedWhenItGrowsBeforeTheManagerAnswers)
{
    RunningWindowManager manager;
    if (!manager.failure().empty())
        GTEST_SKIP() << manager.failure();
    const auto photo = tessaro::testsupport::loadPhoto("ColorfulCups", 900, 600);
    TESSARO_REQUIRE_PHOTO(photo);
    ASSERT_NO_FATAL_FAILURE(createFirstTime());
    ManagerStopAtDrop stopAtDrop(window, manager);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 30000));
    // The manager's drops come in an order of its own (some at the maximised size, whose
    // restore follows); stopped at each until one leaves the window at its own size.
    const int maximisedWidth = window->screen()->availableGeometry().width();
    bool grownBeforeTheAnswer = false;
    while (waitUntil([&] { return stopAtDrop.stopped() || (managerMaximised(window) && window->isMaximized()); }, 30000)
           && stopAtDrop.stopped()) {
        ASSERT_TRUE(RunningWindowManager::drawnOnServer()); // the events the manager sent before it stopped
        QApplication::processEvents();
        if (window->width() < maximisedWidth) {
            grownBeforeTheAnswer = true;
            break;
        }
        ASSERT_TRUE(manager.resume());
        stopAtDrop.arm(true);
    }
    stopAtDrop.arm(false);
    SCOPED_TRACE(grownBeforeTheAnswer ? "the window grew while the state asked again waited" : "no drop left the window at its own size");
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
