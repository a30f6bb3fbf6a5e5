/*
 * Hides and shows floating panels again, on X in steps that wait for the window manager. A window
 * not yet exposed waits in toBeMapped_ for its expose event; unmap() then hides it and, if it has
 * a frame, keeps it in toBeReleased_ until a reparent notice shows it back under the root, when
 * mapAgain() shows it. The timer giveUp_ bounds both waits. Elsewhere the hide and the show follow
 * each other directly.
 */
#include "shell/PanelRemap.h"

#include "shell/ManagerMapWatch.h"
#include "shell/ToolkitXcb.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <memory>

namespace {

/// The window's parent, and the root, as the X server has them now; none when unreadable.
struct Tree {
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_window_t parent = XCB_WINDOW_NONE;
};

// Blocks for the server's reply. On failure both members stay none, which unmap() takes as a
// window without a frame.
Tree treeOf(xcb_window_t window)
{
    xcb_connection_t* connection = toolkitXcbConnection();
    if (!connection)
        return {};
    const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> reply(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free);
    return reply ? Tree{reply->root, reply->parent} : Tree{};
}

} // namespace

PanelRemap::PanelRemap(ManagerMapWatch& watch, QObject* parent)
    : QObject(parent)
    , watch_(watch)
{
    giveUp_.setSingleShot(true);
    giveUp_.setInterval(ManagerMapWatch::kGiveUpMs);
    connect(&giveUp_, &QTimer::timeout, this, &PanelRemap::giveUp);
    if (ManagerMapWatch::platformNeedsIt())
        QCoreApplication::instance()->installNativeEventFilter(this);
}

PanelRemap::~PanelRemap()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
}

void PanelRemap::remap(const QList<QWidget*>& panels)
{
    for (QWidget* panel : panels) {
        // Docked and hidden panels have no mapped window of their own to renew.
        if (!panel->isWindow() || !panel->isVisible())
            continue;
        QWindow* window = panel->windowHandle();
        if (!ManagerMapWatch::platformNeedsIt() || !window) {
            panel->hide();
            panel->show();
            continue;
        }
        // True in both cases below, since a window not exposed yet is unmapped later too.
        watch_.watch(window, true);
        if (window->isExposed()) {
            unmap(panel);
        } else if (!toBeMapped_.contains(window)) {
            // Floated by this change: the manager is still to map it (or is taking it in).
            toBeMapped_.insert(window, panel);
            window->installEventFilter(this);
            connect(window, &QObject::destroyed, this, [this](QObject* gone) { toBeMapped_.remove(static_cast<QWindow*>(gone)); });
        }
    }
    // Starts the time afresh for everything pending, including panels left from an earlier call.
    if (!toBeMapped_.isEmpty() || !toBeReleased_.isEmpty())
        giveUp_.start();
}

bool PanelRemap::eventFilter(QObject* watched, QEvent* event)
{
    // The cast holds because remap() installs this filter on windows only.
    auto* window = static_cast<QWindow*>(watched);
    if (event->type() == QEvent::Expose && toBeMapped_.contains(window) && window->isExposed()) {
        // Taken out at once, so a further exposure does not start a second unmap. The guarded
        // pointer covers a panel deleted before the queued call runs.
        const QPointer<QWidget> panel = toBeMapped_.take(window);
        window->removeEventFilter(this);
        // The connected lambda cannot be named, so every connection from this window's destroyed
        // signal to this object is dropped.
        disconnect(window, &QObject::destroyed, this, nullptr);
        // Not from within the toolkit's handling of the exposure.
        QMetaObject::invokeMethod(this, [this, panel] {
            if (panel && panel->isVisible())
                unmap(panel);
        }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void PanelRemap::unmap(QWidget* panel)
{
    const auto id = xcb_window_t(panel->winId());
    const Tree tree = treeOf(id);
    // A parent other than the root is the manager's frame. Without one no reparenting to the root
    // would follow the hide, so the panel is shown again straight away.
    const bool framed = tree.parent != XCB_WINDOW_NONE && tree.parent != tree.root;
    if (framed) {
        root_ = tree.root;
        // Entered before the hide, so the notice that follows finds it.
        toBeReleased_.insert(id, panel);
    }
    panel->hide();
    if (!framed)
        panel->show();
}

bool PanelRemap::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (toBeReleased_.isEmpty() || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_REPARENT_NOTIFY)
        return false;
    const auto* reparent = static_cast<const xcb_reparent_notify_event_t*>(message);
    // Only a return to the root counts; being put into a frame also sends this notice, but with
    // the frame as the parent.
    if (reparent->parent == root_ && toBeReleased_.contains(reparent->window)) {
        const quint32 id = reparent->window;
        // Queued so that the toolkit finishes handling the event before the window is shown.
        QMetaObject::invokeMethod(this, [this, id] { mapAgain(id); }, Qt::QueuedConnection);
    }
    return false;
}

void PanelRemap::mapAgain(quint32 id)
{
    // An id already taken gives a null pointer, so a repeated notice shows nothing twice.
    const QPointer<QWidget> panel = toBeReleased_.take(id);
    // A panel docked in the meantime is no longer a window and is left alone.
    if (panel && panel->isWindow())
        panel->show();
    if (toBeMapped_.isEmpty() && toBeReleased_.isEmpty())
        giveUp_.stop();
}

// The manager gave no answer within a minute: panels it holds are shown again as they are,
// and those it never mapped are left to it.
void PanelRemap::giveUp()
{
    for (QWindow* window : toBeMapped_.keys()) {
        window->removeEventFilter(this);
        disconnect(window, &QObject::destroyed, this, nullptr);
    }
    toBeMapped_.clear();
    // keys() returns a copy, which lets mapAgain() remove entries during the loop.
    for (quint32 id : toBeReleased_.keys())
        mapAgain(id);
}
