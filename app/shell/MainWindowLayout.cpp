#include "shell/MainWindowLayout.h"

#include "widgets/FakeDock.h"
#include "widgets/KwSubWindow.h"
#include "widgets/TipWindow.h"
#include "shell/ToolPalette.h"
#include "support/SettingsHandle.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

const QString kPersistVersionKey = QStringLiteral("PersistVersion");
const QString kGeometryKey = QStringLiteral("UI/Geometry");
const QString kScreenModeKey = QStringLiteral("UI/ScreenMode");
const QString kMaximizedKey = QStringLiteral("UI/Maximized");
const QString kNormalGeometryKey = QStringLiteral("UI/NormalGeometry");
const QString kChildStateKey = QStringLiteral("UI/ChildState");
const QString kSubWindowsKey = QStringLiteral("UI/SubWindows/");

// Names under which earlier builds stored two sub-windows. A layout stored under them is
// read when the new name holds none, and dropped at the next save.
const std::pair<QString, QString> kFormerSubWindowNames[] = {
    {QStringLiteral("DockWidget: Color Workspace"), QStringLiteral("colourWorkspace_")},
    {QStringLiteral("DockWidget: Edge Blending"), QStringLiteral("imageBlendingWindow_")},
};

QByteArray storedSubWindowState(const QSettings& settings, const QString& name)
{
    const QString key = kSubWindowsKey + name;
    if (!settings.contains(key))
        for (const auto& [current, former] : kFormerSubWindowNames)
            if (current == name)
                return settings.value(kSubWindowsKey + former).toByteArray();
    return settings.value(key).toByteArray();
}

constexpr Qt::WindowStates kSizeStates = Qt::WindowMaximized | Qt::WindowFullScreen;

// Between floating side panels, one below the other.
constexpr int kPanelGap = 4;

// A state the manager took back (maximised, full screen) is asked again however late the manager
// answers; a manager that refuses it every time is asked no more than this after a first start
// or entering Full Screen.
constexpr int kMaxStateAsks = 8;

} // namespace

MainWindowLayout::MainWindowLayout(const MainWindowParts& parts, QObject* parent) : QObject(parent), parts_(parts)
{
    for (KwSubWindow* free : {parts_.colourWorkspace, parts_.patchProperties})
        if (free)
            free->installEventFilter(this);
    if (parts_.window)
        parts_.window->installEventFilter(this);
    connect(&mapWatch_, &ManagerMapWatch::allMapped, this, &MainWindowLayout::windowsMapped);
    connect(&stateCheck_, &ManagerStateCheck::caughtUp, this, &MainWindowLayout::firstStartCaughtUp);
}

QRect MainWindowLayout::insetArea(const QRect& area)
{
    const int dx = qRound(0.1 * area.width());
    const int dy = qRound(0.1 * area.height());
    return area.adjusted(dx, dy, -dx, -dy);
}

namespace {

struct Span {
    qint64 start;
    qint64 length;
};

// One side of fittedInto, in 64 bits: the corners of a stored rectangle may lie at the int
// limits, where its width and height overflow an int. The length is cut to the area's (at
// least one pixel), then the span moved into the area.
Span fittedSpan(qint64 first, qint64 last, qint64 areaFirst, qint64 areaLast)
{
    const qint64 length = std::clamp(last - first + 1, qint64(1), areaLast - areaFirst + 1);
    const qint64 start = std::clamp(first, areaFirst, areaLast - length + 1);
    return {start, length};
}

} // namespace

QRect MainWindowLayout::fittedInto(const QRect& geometry, const QRect& area)
{
    if (area.isEmpty())
        return area;
    if (geometry.left() >= area.left() && geometry.right() <= area.right() && geometry.left() <= geometry.right()
        && geometry.top() >= area.top() && geometry.bottom() <= area.bottom() && geometry.top() <= geometry.bottom())
        return geometry;
    const Span x = fittedSpan(geometry.left(), geometry.right(), area.left(), area.right());
    const Span y = fittedSpan(geometry.top(), geometry.bottom(), area.top(), area.bottom());
    return QRect(int(x.start), int(y.start), int(x.length), int(y.length));
}

QRect MainWindowLayout::availableArea() const
{
    QScreen* screen = parts_.window->screen();
    return screen ? screen->availableGeometry() : QRect();
}

// ---- Saving and restoring ----------------------------------------------------------------

void MainWindowLayout::restoreWindowLayout()
{
    if (SettingsHandle()->value(kPersistVersionKey, -1).toInt() == kPersistVersion)
        restoreStoredLayout();
    else
        restoreFirstStartLayout();
    QTimer::singleShot(0, this, &MainWindowLayout::setDefaultSubWindowStateSlot);
}

void MainWindowLayout::restoreStoredLayout()
{
    const SettingsHandle settings;
    QMainWindow* window = parts_.window;
    window->restoreGeometry(settings->value(kGeometryKey).toByteArray());
    window->restoreState(settings->value(kChildStateKey).toByteArray(), kPersistVersion);
    wasMaximized_ = settings->value(kMaximizedKey, wasMaximized_).toBool();
    // Fitted onto the screen at once: a hand-made value at the int limits overflowed what
    // reads its size.
    const QRect storedNormal = settings->value(kNormalGeometryKey, normalGeometry_).toRect();
    normalGeometry_ = storedNormal.isValid() ? fittedInto(storedNormal, availableArea()) : QRect();
    const int mode = settings->value(kScreenModeKey, Standard).toInt();
    for (KwSubWindow* sub : std::as_const(parts_.subWindows))
        sub->restoreState(storedSubWindowState(*settings, sub->objectName()));
    ToolPalette* palette = parts_.palette;
    if (palette)
        palette->restoreState(settings->value(kSubWindowsKey + palette->objectName()).toByteArray());
    // A stored mode this build does not know is taken as Standard. The window is taken to
    // be in that mode already, so entering it keeps the stored normal geometry and maximised
    // flag instead of taking the restored full-screen ones.
    screenMode_ = mode >= Standard && mode <= FullScreen ? mode : Standard;
    setScreenMode(screenMode_, true);
    if (palette && screenMode_ == Standard && palette->state().floating && palette->state().wantedVisible)
        palette->show();
}

void MainWindowLayout::restoreFirstStartLayout()
{
    QMainWindow* window = parts_.window;
    const QRect inset = insetArea(availableArea());
    window->setGeometry(inset);
    if (parts_.navigator)
        parts_.navigator->toggleViewSlot(true);
    if (parts_.dock) {
        for (KwSubWindow* sub : std::as_const(parts_.subWindows)) {
            sub->setFloatingMode(false, true);
            sub->updateVisibility(); // docking hid it
        }
    }
    for (KwSubWindow* sub : {parts_.edgeFinding, parts_.edgeBlending, parts_.tip})
        if (sub)
            sub->toggleViewSlot(true);
    screenMode_ = Standard;
    if (parts_.screenModes && !parts_.screenModes->actions().isEmpty())
        parts_.screenModes->actions().first()->setChecked(true);
    if (parts_.palette) {
        dockPaletteLeft();
        parts_.palette->setFloating(false);
    }
    if (parts_.dock)
        parts_.dock->childVisibilityChanged();
    window->menuBar()->show();
    window->showMaximized();
    firstStartSize_ = inset.size();
    statesAskedAgain_ = 0;
    statesCheckedAgain_ = 0;
    checkFirstStart();
}

// Two states openbox may take back just after they were asked for, both asked for again:
// - on a small screen the first start's show raises the window's minimum size over the inset
//   size, and the window's own resize to it reaches the manager after the request to maximise:
//   openbox answers it by taking the maximised state back (1280 x 800);
// - Full Screen entered quickly after another mode (F pressed twice) asks for the state while
//   openbox still withdraws the window it unmapped: the manager maps it without the state,
//   and the window keeps a title bar above the screen; asked again of the window now mapped.
// Both watches end on what the manager and the user do, never on a time: a busy manager
// answers many seconds late.
void MainWindowLayout::keepAskedState(bool fromManager)
{
    if (changingMode_ || requestingState_ || mapWatch_.waiting())
        return; // while a mode is set, its own state is asked once the manager has mapped the window
    const Qt::WindowStates state = parts_.window->windowState();
    if (screenMode_ == Standard && firstStartSize_.isValid())
        keepFirstStartState(state, fromManager);
    if (screenMode_ == FullScreen && !(state & Qt::WindowFullScreen) && statesAskedAgain_ < kMaxStateAsks)
        askStateAgain(FullScreen, Qt::WindowFullScreen); // left only through a mode of the user's choice
}

// The manager's take-back answers the window's own resizes, made only when its minimum outgrew
// the size the first start gave it (their events may come after the drop; a busy manager may
// take the state back twice). Any other drop is the user's own (the title bar, a key binding):
// it is kept and ends the watch. The manager handles requests in turn, so once it answers the
// state asked again after the window's last own resize, later drops are the user's too. The
// window reports the state it asks for itself at once: only the manager's report answers.
void MainWindowLayout::keepFirstStartState(Qt::WindowStates state, bool fromManager)
{
    if (state & Qt::WindowMaximized) {
        if (!fromManager)
            return;
        if (askedAgainUnanswered_ && !resizedSinceAsked_ && !ManagerStateCheck::available())
            firstStartSize_ = QSize(); // under X the server's state after a round trip ends it
        askedAgainUnanswered_ = false;
        return;
    }
    if (minimumOutgrewFirstStart() && statesAskedAgain_ < kMaxStateAsks)
        askStateAgain(Standard, Qt::WindowMaximized);
    else
        firstStartSize_ = QSize();
}

bool MainWindowLayout::minimumOutgrewFirstStart() const
{
    const QSize minimum = parts_.window->minimumSize();
    return minimum.width() > firstStartSize_.width() || minimum.height() > firstStartSize_.height();
}

// The toolkit drops the maximised state at the window's own resize (to a minimum that outgrew
// its size), and the manager answers the resize by taking the state back. With a state asked
// again that the manager has not read yet (a busy manager), it reads the ask, then the resize,
// and ends without the state; the toolkit reads the state once, after both, and reports no
// change. Asked again after the resize, the ask is what the manager reads last.
void MainWindowLayout::ownResize()
{
    resizedSinceAsked_ = true;
    if (changingMode_ || screenMode_ != Standard || !firstStartSize_.isValid())
        return;
    if (!parts_.window->isMaximized() && minimumOutgrewFirstStart() && statesAskedAgain_ < kMaxStateAsks)
        askStateAgain(Standard, Qt::WindowMaximized);
    checkFirstStart();
}

void MainWindowLayout::checkFirstStart()
{
    if (firstStartSize_.isValid() && ManagerStateCheck::available())
        stateCheck_.check();
}

// The manager has handled every request the window made before the last check, so what the X
// server holds is its answer to all of them, whatever the toolkit read on the way. The first
// start is settled once the manager holds the maximised state and has grown the window past the
// first-start size (it writes the state before it sizes the frame: a window still at its own
// size would drop the state again at its next own resize, and later drops are the user's).
// Taken back while the window's minimum outgrew the first-start size, the state is asked
// again, straight from the manager; held but not yet sized, it is checked again. Any other drop
// is the user's and kept.
void MainWindowLayout::firstStartCaughtUp()
{
    QWindow* handle = parts_.window->windowHandle();
    if (!firstStartSize_.isValid() || screenMode_ != Standard || changingMode_ || mapWatch_.waiting() || !handle)
        return;
    const bool held = ManagerStateCheck::holdsMaximised(handle);
    const QSize size = ManagerStateCheck::sizeOnServer(handle);
    if (held && size.width() > firstStartSize_.width() && size.height() > firstStartSize_.height()) {
        firstStartSize_ = QSize();
    } else if ((held || minimumOutgrewFirstStart()) && statesCheckedAgain_ < kMaxStateAsks) {
        ++statesCheckedAgain_;
        if (!held)
            ManagerStateCheck::askMaximised(handle);
        stateCheck_.check();
    } else {
        firstStartSize_ = QSize();
    }
}

// Asks for `wanted` once the event loop is idle, unless the mode changed meanwhile.
void MainWindowLayout::askStateAgain(int mode, Qt::WindowState wanted)
{
    QTimer::singleShot(0, this, [this, mode, wanted] {
        if (screenMode_ != mode || changingMode_ || mapWatch_.waiting())
            return;
        ++statesAskedAgain_;
        askedAgainUnanswered_ = true;
        resizedSinceAsked_ = false;
        requestStateAgain(wanted);
        if (mode == Standard)
            checkFirstStart();
    });
}

// The toolkit sends no request for a state it believes the window holds: after a take-back it
// did not see (the window's own resize) it still does. Dropped first, the state is asked anew.
void MainWindowLayout::requestStateAgain(Qt::WindowState wanted)
{
    const QScopedValueRollback<bool> requesting(requestingState_, true);
    QMainWindow* window = parts_.window;
    if (window->windowState() & wanted)
        window->setWindowState(window->windowState() & ~wanted);
    window->setWindowState(window->windowState() | wanted);
}

void MainWindowLayout::saveWindowLayout()
{
    const SettingsHandle settings;
    QMainWindow* window = parts_.window;
    settings->setValue(kPersistVersionKey, kPersistVersion);
    settings->setValue(kGeometryKey, window->saveGeometry());
    settings->setValue(kScreenModeKey, screenMode());
    ToolPalette* palette = parts_.palette;
    if (palette && palette->state().hiddenByTab)
        palette->setHiddenByTab(false); // shown again when the user wants it
    if (parts_.optionsBar && parts_.optionsBar->isHidden())
        parts_.optionsBar->show(); // Tab hid it; the next run starts with it
    settings->setValue(kChildStateKey, window->saveState(kPersistVersion));
    for (KwSubWindow* sub : std::as_const(parts_.subWindows))
        settings->setValue(kSubWindowsKey + sub->objectName(), sub->saveState());
    for (const auto& [current, former] : kFormerSubWindowNames)
        settings->remove(kSubWindowsKey + former);
    if (screenMode_ == Standard) {
        if (palette)
            palette->state().floating = palette->isFloating();
        wasMaximized_ = window->windowState().testFlag(Qt::WindowMaximized);
        normalGeometry_ = window->geometry();
    }
    if (palette)
        settings->setValue(kSubWindowsKey + palette->objectName(), palette->saveState());
    settings->setValue(kMaximizedKey, wasMaximized_);
    settings->setValue(kNormalGeometryKey, normalGeometry_);
}

// ---- Default placement --------------------------------------------------------------------

int MainWindowLayout::frameAllowance() const
{
    int g = parts_.window->frameGeometry().height() - parts_.window->geometry().height();
    for (KwSubWindow* sub : std::as_const(parts_.subWindows))
        g = std::max(g, sub->frameGeometry().height() - sub->geometry().height());
    return g;
}

QList<KwSubWindow*> MainWindowLayout::dockables() const
{
    QList<KwSubWindow*> list;
    for (KwSubWindow* sub : {parts_.navigator, parts_.edgeFinding, parts_.edgeBlending, parts_.tip})
        if (sub)
            list.append(sub);
    return list;
}

int MainWindowLayout::sideFrameAllowance() const
{
    int f = parts_.window->frameGeometry().width() - parts_.window->geometry().width();
    for (KwSubWindow* sub : std::as_const(parts_.subWindows))
        f = std::max(f, sub->frameGeometry().width() - sub->geometry().width());
    return f;
}

// A free window's frame around its size: the frames measured, or before the window manager has
// framed anything (they measure 0 then) room for a title bar and its borders.
QSize MainWindowLayout::freeFrameRoom() const
{
    const int g = frameAllowance();
    if (g > 0)
        return {sideFrameAllowance(), g};
    return {0, 2 * QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight)};
}

// Whether the default placement gives a free window its place now: it has none of its own
// (a stored geometry of at most one byte counts as none) and it is the one asked for, if any.
bool MainWindowLayout::isPlanned(const KwSubWindow* window, const KwSubWindow* only)
{
    return window && (!only || window == only) && window->floatingGeometry().size() <= 1;
}

// The frames of the free windows on the screen that keep their place (none is planned now).
QList<QRect> MainWindowLayout::shownFreeFrames(const KwSubWindow* only) const
{
    QList<QRect> frames;
    for (KwSubWindow* window : {parts_.colourWorkspace, parts_.patchProperties}) {
        if (!window || isPlanned(window, only) || !window->isVisible())
            continue;
        QRect frame = window->frameGeometry();
        if (!isFramed(window)) // shown just now, not framed yet
            frame.setSize(window->size() + freeFrameRoom());
        if (framePlaces_.contains(window)) // its frame goes there once it is known
            frame.moveTopLeft(framePlaces_.value(window));
        frames.append(frame);
    }
    return frames;
}

namespace {

// The first of the window's own place and the places beside each taken frame (right of it,
// below it, left of it), each moved wholly onto the area, that covers no taken frame; the own
// place moved onto the area when none is free.
QRect freePlace(const QRect& own, const QList<QRect>& taken, const QRect& area, int gap)
{
    QList<QRect> places{own};
    for (const QRect& other : taken) {
        places.append(QRect(QPoint(other.right() + 1 + gap, other.top()), own.size()));
        places.append(QRect(QPoint(other.left(), other.bottom() + 1 + gap), own.size()));
        places.append(QRect(QPoint(other.left() - gap - own.width(), other.top()), own.size()));
    }
    for (QRect& place : places) {
        place = MainWindowLayout::fittedInto(place, area);
        if (std::none_of(taken.cbegin(), taken.cend(), [&](const QRect& r) { return r.intersects(place); }))
            return place;
    }
    return places.first();
}

} // namespace

// The windows that never dock, when they have no place of their own, go beside the palette
// from y0, the Patch properties below the colour workspace. One that would then cover the
// other or reach past the screen's edge goes beside the other instead, wholly on the screen,
// so that its title bar stays in reach. With `only`, just that one is planned, beside those
// shown. The answer holds the frames the windows are to take.
QList<MainWindowLayout::PlacedFrame> MainWindowLayout::plannedFreeFrames(const QRect& area, int y0, const KwSubWindow* only) const
{
    const QSize frameRoom = freeFrameRoom();
    const int gap = 2 * frameAllowance(); // 3g from one window's top to the next one's
    const int paletteWidth = parts_.palette ? parts_.palette->sizeHint().width() : 0;
    const int x = area.left() + 8 + paletteWidth + frameAllowance();
    QList<QRect> taken = shownFreeFrames(only);
    QList<PlacedFrame> planned;
    int y = y0;
    for (KwSubWindow* window : {parts_.colourWorkspace, parts_.patchProperties}) {
        if (!window)
            continue;
        const QRect own(QPoint(x, y), window->sizeHint() + frameRoom);
        y = own.bottom() + 1 + gap;
        if (!isPlanned(window, only))
            continue;
        const QRect frame = freePlace(own, taken, area, gap);
        planned.append({window, frame});
        taken.append(frame);
    }
    return planned;
}

void MainWindowLayout::placeFreeWindows(const QRect& area, int y0, const KwSubWindow* only)
{
    for (const PlacedFrame& placed : plannedFreeFrames(area, y0, only)) {
        KwSubWindow* window = placed.window;
        const QSize size = window->sizeHint();
        window->setFloatingPosition(placed.frame.topLeft());
        window->setFloatingSize(size);
        if (window->isFreeFloating()) {
            window->resize(size);
            window->move(placed.frame.topLeft());
            // Not framed yet, a window manager may put the window itself there and its frame
            // above: the frame is moved to its place once it is known (eventFilter).
            if (!isFramed(window))
                framePlaces_.insert(window, placed.frame.topLeft());
        }
    }
}

bool MainWindowLayout::isFramed(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    return frame != window->geometry() && frame.contains(window->geometry());
}

bool MainWindowLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parts_.window) {
        if (event->type() == QEvent::WindowStateChange)
            keepAskedState(event->spontaneous());
        else if (event->type() == QEvent::Resize && !event->spontaneous())
            ownResize(); // not the manager's answer
        return QObject::eventFilter(watched, event);
    }
    auto* free = static_cast<QWidget*>(watched);
    if (framePlaces_.contains(watched) && isFramed(free)) {
        const QPoint place = framePlaces_.take(watched);
        if (free->frameGeometry().topLeft() != place)
            free->move(place);
    }
    // The start-up placement ran before the window manager had maximised and framed the
    // window: a free window without a place of its own is placed again when it first shows.
    if (event->type() == QEvent::Show && !placedAtShow_.contains(watched)) {
        placedAtShow_.insert(watched);
        if (auto* window = qobject_cast<KwSubWindow*>(watched))
            placeFreeWindows(availableArea(), panelTop(), window);
    }
    return QObject::eventFilter(watched, event);
}

int MainWindowLayout::panelTop() const
{
    const QWidget* top = parts_.optionsBar ? static_cast<QWidget*>(parts_.optionsBar) : parts_.window;
    return top->mapToGlobal(QPoint(0, parts_.optionsBar ? top->height() : 0)).y() + 12;
}

void MainWindowLayout::setDefaultSubWindowStateSlot()
{
    const QRect area = availableArea();
    const int x0 = area.left() + 8;
    const int y0 = panelTop();
    if (ToolPalette* palette = parts_.palette; palette && palette->state().floatingPosition == QPoint(-1, -1)) {
        palette->state().floatingPosition = {x0, y0};
        // A docked palette keeps the place its dock area gives it; it floats there later.
        if (palette->isFloating())
            palette->move(x0, y0);
    }

    placeFreeWindows(area, y0);

    placeDockables(area, y0);
}

// The height a dockable window takes floating: the one it has when it floats on the screen,
// else that of its content and margins with the title bar hidden (a window of fixed size takes
// its content's size hint, a resizable one no less than its content's minimum), and never less
// than the window's own minimum (the tip window's is above its content's).
int MainWindowLayout::floatingHeight(const KwSubWindow* sub)
{
    if (sub->isWindow() && sub->isVisible())
        return sub->height();
    const QWidget* content = sub->widget();
    if (!content)
        return std::max(sub->minimumSizeHint().height(), sub->minimumHeight());
    const QMargins margins = sub->layout() ? sub->layout()->contentsMargins() : QMargins();
    const QSize hint = sub->isResizable() ? content->minimumSizeHint() : content->sizeHint().expandedTo(content->minimumSizeHint());
    return std::max(hint.height() + margins.top() + margins.bottom(), sub->minimumHeight());
}

// The dockable windows' places for when they float, in columns from the screen's right edge,
// each below the frame of the one before. Before the window manager has framed anything the
// frames measure 0, and room for a title bar and its borders is left instead. A maximised
// window's frame has no borders, a tool window's has: kPanelGap keeps a frame a few pixels
// taller than the one measured off the next panel's title bar.
void MainWindowLayout::placeDockables(const QRect& area, int y0)
{
    const int g = freeFrameRoom().height() + kPanelGap;
    int columnWidth = 0;
    for (KwSubWindow* sub : dockables())
        columnWidth = std::max(columnWidth, sub->sizeHint().width());
    int x = area.right() - 26 - columnWidth;
    int y = y0;
    for (KwSubWindow* sub : dockables()) {
        const int h = floatingHeight(sub);
        if (y + h + g > area.bottom()) {
            x -= columnWidth + g;
            y = y0;
        }
        sub->setFloatingPosition({x, y});
        sub->setFloatingSize({columnWidth, h});
        if (sub->isFreeFloating()) {
            sub->resize(columnWidth, h);
            sub->move(x, y);
        }
        y += h + g;
    }
}

// ---- Screen modes ------------------------------------------------------------------------

void MainWindowLayout::setScreenMode(int mode, bool force)
{
    if (mode < Standard || mode > FullScreen)
        return;
    if (mapWatch_.waiting()) {
        waitingMode_ = mode;
        if (parts_.screenModes && mode < parts_.screenModes->actions().size())
            parts_.screenModes->actions().at(mode)->setChecked(true);
        return;
    }
    const QScopedValueRollback<bool> changing(changingMode_, true);
    firstStartSize_ = QSize(); // a mode of the user's choice, or a stored one
    QMainWindow* window = parts_.window;
    if (screenMode_ == Standard && mode != Standard) {
        wasMaximized_ = window->windowState().testFlag(Qt::WindowMaximized);
        normalGeometry_ = window->geometry();
        // Placed at start-up before the window was framed and maximised: placed again over
        // the settled window, for those that float there for the first time.
        if (!force)
            placeDockables(availableArea(), panelTop());
    }
    arrangePanelsForScreenMode(mode != Standard, force);
    if (mode == FullScreenWithMenu)
        showFullScreenWithMenu();
    else if (mode == FullScreen)
        showFullScreen();
    else
        showStandard();
    remapFloatingPanels();
    if (parts_.screenModes && mode < parts_.screenModes->actions().size())
        parts_.screenModes->actions().at(mode)->setChecked(true);
    screenMode_ = mode;
    if (window->isVisible())
        window->activateWindow();
}

void MainWindowLayout::toggleScreenModeSlot()
{
    setScreenMode((screenMode() + 1) % 3, false);
}

void MainWindowLayout::dockPaletteLeft()
{
    ToolPalette* palette = parts_.palette;
    palette->setAllowedAreas(Qt::LeftDockWidgetArea);
}

// Full screen: the palette floats (where it last floated); back in Standard mode it docks
// again unless it floated when Standard mode was left.
void MainWindowLayout::arrangePalette(bool full, bool force)
{
    ToolPalette* palette = parts_.palette;
    if (!palette)
        return;
    ToolPalette::State& state = palette->state();
    if (full) {
        if (screenMode_ == Standard)
            state.floating = palette->isFloating();
        palette->setAllowedAreas(Qt::NoDockWidgetArea);
        if (!palette->isFloating() || force)
            floatPalette();
        return;
    }
    if (palette->isFloating() && !force)
        palette->rememberFloatingPosition();
    dockPaletteLeft();
    if (state.floating)
        floatPalette();
    else
        palette->setFloating(false);
}

void MainWindowLayout::floatPalette()
{
    ToolPalette* palette = parts_.palette;
    palette->setFloating(true);
    if (palette->state().floatingPosition != QPoint(-1, -1))
        palette->move(palette->state().floatingPosition);
}

void MainWindowLayout::arrangePanelsForScreenMode(bool full, bool force)
{
    arrangePalette(full, force);
    if (!parts_.dock)
        return;
    for (KwSubWindow* sub : std::as_const(parts_.subWindows)) {
        sub->setFloatingMode(full, force);
        sub->updateVisibility(); // a forced dock leaves it to us; re-parenting hid it
    }
    parts_.dock->childVisibilityChanged();
}

// New window flags unmap the main window and map it again. A window manager (openbox) then
// forgets that the tool windows mapped before are transient for it and stacks the window above
// them, the full-screen tip included: mapping every floating panel again, after the window, makes
// each the window's transient once more (each once the manager allows: PanelRemap.h).
void MainWindowLayout::remapFloatingPanels()
{
    QList<QWidget*> panels(parts_.subWindows.cbegin(), parts_.subWindows.cend());
    if (parts_.palette)
        panels.append(parts_.palette);
    panelRemap_.remap(panels);
}

void MainWindowLayout::showFullScreenWithMenu()
{
    QMainWindow* window = parts_.window;
    window->menuBar()->show();
    window->setUpdatesEnabled(false);
    setFrameless(true);
    window->setGeometry(availableArea());
    window->setUpdatesEnabled(true);
    window->show();
}

void MainWindowLayout::showFullScreen()
{
    QMainWindow* window = parts_.window;
    window->menuBar()->hide();
    window->setUpdatesEnabled(false);
    setFrameless(false);
    askSizeState(Qt::WindowFullScreen);
    window->setUpdatesEnabled(true);
    window->show();
    statesAskedAgain_ = 0;
    TipWindow::showActionHelp(parts_.fullScreenAction);
}

void MainWindowLayout::showStandard()
{
    QMainWindow* window = parts_.window;
    window->menuBar()->show();
    window->setUpdatesEnabled(false);
    setFrameless(false);
    if (normalGeometry_.isValid())
        window->setGeometry(fittedInto(normalGeometry_, availableArea()));
    if (wasMaximized_)
        askSizeState(Qt::WindowMaximized);
    window->setUpdatesEnabled(true);
    window->show();
}

// The size states are dropped first, while the manager still holds the window: the toolkit
// merges the states it sets on an unmapped window into those the manager's property still
// holds, so a state dropped after the unmap may come back with the new map.
void MainWindowLayout::setFrameless(bool frameless)
{
    QMainWindow* window = parts_.window;
    window->setWindowState(window->windowState() & ~kSizeStates);
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint) == frameless)
        return; // the same flags again would only unmap the window and map it again
    if (window->isVisible())
        mapWatch_.watch(window->windowHandle());
    window->setWindowFlags(frameless ? Qt::Window | Qt::FramelessWindowHint : Qt::Window);
}

// Called before the window is shown in its new mode: a state set now is read by the manager
// as it maps the window, unless an unmap is still to be handled.
void MainWindowLayout::askSizeState(Qt::WindowState wanted)
{
    QMainWindow* window = parts_.window;
    if (mapWatch_.waiting())
        stateAfterMap_ = wanted;
    else
        window->setWindowState(window->windowState() | wanted);
}

void MainWindowLayout::windowsMapped()
{
    const Qt::WindowState wanted = std::exchange(stateAfterMap_, Qt::WindowNoState);
    const int mode = std::exchange(waitingMode_, -1);
    if (mode >= 0 && mode != screenMode_) {
        setScreenMode(mode, false);
        return;
    }
    QMainWindow* window = parts_.window;
    if (wanted != Qt::WindowNoState)
        window->setWindowState(window->windowState() | wanted);
}

// ---- Tab ---------------------------------------------------------------------------------

void MainWindowLayout::tabPressed(bool shift)
{
    const int pressed = shift ? SubWindowsHidden : AllHidden;
    panelsHidden_ = panelsHidden_ == pressed ? AllShown : pressed;
    if (parts_.optionsBar)
        parts_.optionsBar->setVisible(panelsHidden_ != AllHidden);
    if (parts_.palette)
        parts_.palette->setHiddenByTab(panelsHidden_ == AllHidden);
    for (KwSubWindow* sub : std::as_const(parts_.subWindows))
        sub->setHiddenByTab(panelsHidden_ != AllShown);
    parts_.window->activateWindow();
}
