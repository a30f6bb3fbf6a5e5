#include "shell/MainWindowLayout.h"

#include "widgets/FakeDock.h"
#include "widgets/KwSubWindow.h"
#include "widgets/TipWindow.h"
#include "shell/ToolPalette.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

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

// Between the first-start window and the free windows' column: room for frames the window
// manager draws wider than guessed.
constexpr int kFreeWindowGap = 4;

// How long after entering Full Screen a full-screen state the manager dropped is asked again.
constexpr qint64 kFullScreenKeepMs = 2000;

} // namespace

MainWindowLayout::MainWindowLayout(const MainWindowParts& parts, QObject* parent) : QObject(parent), parts_(parts)
{
    for (KwSubWindow* free : {parts_.colourWorkspace, parts_.patchProperties})
        if (free)
            free->installEventFilter(this);
    if (parts_.window)
        parts_.window->installEventFilter(this);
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
    if (QSettings().value(kPersistVersionKey, -1).toInt() == kPersistVersion)
        restoreStoredLayout();
    else
        restoreFirstStartLayout();
    QTimer::singleShot(0, this, &MainWindowLayout::setDefaultSubWindowStateSlot);
}

void MainWindowLayout::restoreStoredLayout()
{
    const QSettings settings;
    QMainWindow* window = parts_.window;
    window->restoreGeometry(settings.value(kGeometryKey).toByteArray());
    window->restoreState(settings.value(kChildStateKey).toByteArray(), kPersistVersion);
    wasMaximized_ = settings.value(kMaximizedKey, wasMaximized_).toBool();
    // Fitted onto the screen at once: a hand-made value at the int limits overflowed what
    // reads its size.
    const QRect storedNormal = settings.value(kNormalGeometryKey, normalGeometry_).toRect();
    normalGeometry_ = storedNormal.isValid() ? fittedInto(storedNormal, availableArea()) : QRect();
    const int mode = settings.value(kScreenModeKey, Standard).toInt();
    for (KwSubWindow* sub : std::as_const(parts_.subWindows))
        sub->restoreState(storedSubWindowState(settings, sub->objectName()));
    ToolPalette* palette = parts_.palette;
    if (palette)
        palette->restoreState(settings.value(kSubWindowsKey + palette->objectName()).toByteArray());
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
    window->setGeometry(insetArea(availableArea()));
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
    showBesideFreeWindows();
}

// The free windows float, and beside a maximised window there is no side wide enough for the
// colour workspace: over the window they cover the image or the docked panels. So a first
// start leaves them the column at the screen's right edge where they will come up, unless the
// window would then keep less than half the screen's width (there they float over it). A
// window whose minimum width is wider than that room reaches under the column with its right
// edge, the dock's side, and keeps the canvas out of it.
void MainWindowLayout::showBesideFreeWindows()
{
    QMainWindow* window = parts_.window;
    const QRect area = availableArea();
    int left = area.right() + 1;
    for (const PlacedFrame& placed : plannedFreeFrames(area, area.top(), nullptr))
        left = std::min(left, placed.frame.left());
    const QRect room(area.topLeft(), QPoint(left - 1 - kFreeWindowGap, area.bottom()));
    if (left > area.right() || 2 * room.width() < area.width()) {
        window->showMaximized();
        return;
    }
    // The manager has not framed the window yet: a title bar is guessed, and the frame is
    // fitted into the room once it is known (eventFilter).
    firstStartRoom_ = room;
    const int titleBar = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    window->setGeometry(room.adjusted(0, titleBar, 0, 0));
    window->show();
}

// Full Screen entered quickly after another mode (F pressed twice) asks for the full-screen
// state while openbox still withdraws the window it unmapped: the manager maps it without the
// state, and the window keeps a title bar above the screen. Lost that way just after the mode
// was entered, the state is asked for again of the window now mapped.
void MainWindowLayout::keepFullScreen()
{
    QMainWindow* window = parts_.window;
    if (changingMode_ || screenMode_ != FullScreen || window->windowState().testFlag(Qt::WindowFullScreen)
        || !fullScreenShown_.isValid() || fullScreenShown_.elapsed() > kFullScreenKeepMs)
        return;
    QTimer::singleShot(0, this, [this] {
        if (screenMode_ == FullScreen && !changingMode_)
            parts_.window->setWindowState(parts_.window->windowState() | Qt::WindowFullScreen);
    });
}

bool MainWindowLayout::fitIntoFirstStartRoom()
{
    QMainWindow* window = parts_.window;
    if (!isFramed(window))
        return false;
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    if (frame != firstStartRoom_)
        window->setGeometry(firstStartRoom_.marginsRemoved(margins));
    firstStartRoom_ = QRect();
    return true;
}

void MainWindowLayout::saveWindowLayout()
{
    QSettings settings;
    QMainWindow* window = parts_.window;
    settings.setValue(kPersistVersionKey, kPersistVersion);
    settings.setValue(kGeometryKey, window->saveGeometry());
    settings.setValue(kScreenModeKey, screenMode_);
    ToolPalette* palette = parts_.palette;
    if (palette && palette->state().hiddenByTab)
        palette->setHiddenByTab(false); // shown again when the user wants it
    if (parts_.optionsBar && parts_.optionsBar->isHidden())
        parts_.optionsBar->show(); // Tab hid it; the next run starts with it
    settings.setValue(kChildStateKey, window->saveState(kPersistVersion));
    for (KwSubWindow* sub : std::as_const(parts_.subWindows))
        settings.setValue(kSubWindowsKey + sub->objectName(), sub->saveState());
    for (const auto& [current, former] : kFormerSubWindowNames)
        settings.remove(kSubWindowsKey + former);
    if (screenMode_ == Standard) {
        if (palette)
            palette->state().floating = palette->isFloating();
        wasMaximized_ = window->windowState().testFlag(Qt::WindowMaximized);
        normalGeometry_ = window->geometry();
    }
    if (palette)
        settings.setValue(kSubWindowsKey + palette->objectName(), palette->saveState());
    settings.setValue(kMaximizedKey, wasMaximized_);
    settings.setValue(kNormalGeometryKey, normalGeometry_);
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

// The frames of the free windows on the screen other than `only`.
QList<QRect> MainWindowLayout::shownFreeFrames(const KwSubWindow* only) const
{
    QList<QRect> frames;
    for (KwSubWindow* window : {parts_.colourWorkspace, parts_.patchProperties}) {
        if (!window || window == only || !window->isVisible())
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

// The windows that never dock, when they have no place of their own, go beside the canvas on
// the side away from the palette (where the side panels dock), flush with the screen's edge and
// one below the other from y0: off the palette and each other. One that does not fit below the
// one before starts a column to the left. With `only`, just that one is planned, beside those
// shown. The answer holds the frames the windows are to take.
QList<MainWindowLayout::PlacedFrame> MainWindowLayout::plannedFreeFrames(const QRect& area, int y0, const KwSubWindow* only) const
{
    const QSize frameRoom = freeFrameRoom();
    QList<QRect> taken = only ? shownFreeFrames(only) : QList<QRect>();
    QList<PlacedFrame> planned;
    int right = area.right() + 1; // the current column's right edge (exclusive)
    for (KwSubWindow* window : {parts_.colourWorkspace, parts_.patchProperties}) {
        if (!window || (only && window != only) || window->floatingGeometry().size() > 1)
            continue;
        const QSize frameSize = window->sizeHint() + frameRoom;
        QRect frame(QPoint(std::max(area.left(), right - frameSize.width()), y0), frameSize);
        for (int tries = 0; tries < 8; ++tries) {
            const auto other = std::find_if(taken.cbegin(), taken.cend(), [&](const QRect& r) { return r.intersects(frame); });
            if (other == taken.cend())
                break;
            frame.moveTop(other->bottom() + 1 + 2 * frameAllowance()); // 3g from frame to frame
            if (frame.bottom() > area.bottom()) { // a new column to the left of what is there
                right = std::min(right, other->left());
                frame.moveTopLeft({std::max(area.left(), right - frameSize.width()), y0});
            }
        }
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
        if (firstStartRoom_.isValid())
            fitIntoFirstStartRoom();
        if (event->type() == QEvent::WindowStateChange)
            keepFullScreen();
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
            placeFreeWindows(availableArea(), freeWindowsTop(), window);
    }
    return QObject::eventFilter(watched, event);
}

// Over the window the free windows start below the "Options" bar; beside it (the first start
// leaves them a column) at the screen's top, so that the column holds both one below the other
// on screens down to 900 pixels high.
int MainWindowLayout::freeWindowsTop() const
{
    const QRect area = availableArea();
    const QRect window = parts_.window->frameGeometry();
    for (const PlacedFrame& placed : plannedFreeFrames(area, area.top(), nullptr))
        if (placed.frame.intersects(window))
            return panelTop();
    return area.top();
}

int MainWindowLayout::panelTop() const
{
    const QWidget* top = parts_.optionsBar ? static_cast<QWidget*>(parts_.optionsBar) : parts_.window;
    return top->mapToGlobal(QPoint(0, parts_.optionsBar ? top->height() : 0)).y() + 12;
}

void MainWindowLayout::setDefaultSubWindowStateSlot()
{
    const QRect area = availableArea();
    const int g = frameAllowance();
    int columnWidth = 0;
    for (KwSubWindow* sub : dockables())
        columnWidth = std::max(columnWidth, sub->sizeHint().width());
    const int x0 = area.left() + 8;
    const int y0 = panelTop();
    if (ToolPalette* palette = parts_.palette; palette && palette->state().floatingPosition == QPoint(-1, -1)) {
        palette->state().floatingPosition = {x0, y0};
        // A docked palette keeps the place its dock area gives it; it floats there later.
        if (palette->isFloating())
            palette->move(x0, y0);
    }

    placeFreeWindows(area, freeWindowsTop());

    int x = area.right() - 26 - columnWidth;
    int y = y0;
    for (KwSubWindow* sub : dockables()) {
        int h = 0;
        if (sub->isWindow() && sub->isVisible())
            h = sub->height();
        else
            h = (sub->widget() ? sub->widget() : static_cast<QWidget*>(sub))->minimumSizeHint().height();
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
    const QScopedValueRollback<bool> changing(changingMode_, true);
    QMainWindow* window = parts_.window;
    if (screenMode_ == Standard && mode != Standard) {
        wasMaximized_ = window->windowState().testFlag(Qt::WindowMaximized);
        normalGeometry_ = window->geometry();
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
    setScreenMode((screenMode_ + 1) % 3, false);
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
// each the window's transient once more.
void MainWindowLayout::remapFloatingPanels()
{
    QList<QWidget*> panels(parts_.subWindows.cbegin(), parts_.subWindows.cend());
    if (parts_.palette)
        panels.append(parts_.palette);
    for (QWidget* panel : std::as_const(panels)) {
        if (panel->isWindow() && panel->isVisible()) {
            panel->hide();
            panel->show();
        }
    }
}

void MainWindowLayout::showFullScreenWithMenu()
{
    QMainWindow* window = parts_.window;
    window->menuBar()->show();
    window->setUpdatesEnabled(false);
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window->setWindowState(window->windowState() & ~kSizeStates);
    window->setGeometry(availableArea());
    window->setUpdatesEnabled(true);
    window->show();
}

void MainWindowLayout::showFullScreen()
{
    QMainWindow* window = parts_.window;
    window->menuBar()->hide();
    window->setUpdatesEnabled(false);
    window->setWindowFlags(Qt::Window);
    window->setWindowState((window->windowState() & ~Qt::WindowMaximized) | Qt::WindowFullScreen);
    window->setUpdatesEnabled(true);
    window->show();
    fullScreenShown_.start();
    TipWindow::showActionHelp(parts_.fullScreenAction);
}

void MainWindowLayout::showStandard()
{
    QMainWindow* window = parts_.window;
    window->menuBar()->show();
    window->setUpdatesEnabled(false);
    window->setWindowFlags(Qt::Window);
    window->setWindowState(window->windowState() & ~kSizeStates);
    if (normalGeometry_.isValid())
        window->setGeometry(fittedInto(normalGeometry_, availableArea()));
    if (wasMaximized_)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    window->setUpdatesEnabled(true);
    window->show();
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
