/*
 * Runs openbox on the test's X display and asks the server what became of the windows. The
 * constructor stops at the first obstacle and leaves the reason in failure_; it succeeds once the
 * manager's check window exists and a request has been answered. Some queries parse the text xprop
 * prints, while others open a short-lived xcb connection, apart from the toolkit's. stop() and
 * resume() freeze and continue the process, with stopped_ remembering which came last, and a
 * frozen manager leaves caughtUp() to time out.
 */
#include "WindowManager.h"

#include <QElapsedTimer>
#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <signal.h>

namespace {

// Empty when xprop cannot start, takes over 30 seconds or exits with an error, so callers read
// empty text as no answer.
QString xprop(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xprop"), arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QList<quint64> windowIds(const QString& text)
{
    QList<quint64> ids;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    // Only the text after the first '#' is searched: "window id # 0x1a00007" gives 27262983, and a
    // "not found" line, having no '#', gives an empty list.
    for (auto it = hex.globalMatch(text.section(QLatin1Char('#'), 1)); it.hasNext();)
        ids.append(it.next().captured().toULongLong(nullptr, 16));
    return ids;
}

// The root keeps the property after a manager has gone: its check window must still exist.
bool managerRuns()
{
    // xprop fails for an id whose window is gone, so a property left behind by an ended manager
    // gives empty text in the second call.
    const QList<quint64> check = windowIds(xprop({QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}));
    return !check.isEmpty()
           && !xprop({QStringLiteral("-id"), QString::number(check.first()), QStringLiteral("_NET_WM_NAME")}).isEmpty();
}

using Connection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

// The 0 lets the server create a missing name, so XCB_ATOM_NONE means that the request failed, not
// that the name is unknown.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

RunningWindowManager::RunningWindowManager()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        failure_ = "needs an X server: the xvfb-labelled test runs it under xvfb-run";
        return;
    }
    for (const char* program : {"openbox", "xprop"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            failure_ = std::string(program) + " is not installed (scripts/setup installs it)";
            return;
        }
    }
    // One client at a time can manage a screen. Were another there already, the wait below would
    // take its check window for openbox's.
    if (managerRuns()) {
        failure_ = "another window manager runs on this display";
        return;
    }
    openbox_.setProgram(QStringLiteral("openbox"));
    openbox_.setArguments({QStringLiteral("--sm-disable")});
    openbox_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    openbox_.start();
    if (!openbox_.waitForStarted(30000)) {
        failure_ = "openbox did not start";
        return;
    }
    QElapsedTimer timer;
    timer.start();
    while (!managerRuns()) {
        // The state is tested too, so an openbox that exits early ends the wait without using up
        // the 30 seconds.
        if (timer.elapsed() > 30000 || openbox_.state() != QProcess::Running) {
            failure_ = "openbox did not take the screen";
            return;
        }
        QThread::msleep(50);
    }
    // The check window comes early in its start; answering a request shows its event loop runs.
    if (!caughtUp())
        failure_ = "openbox does not answer requests";
}

RunningWindowManager::~RunningWindowManager()
{
    if (openbox_.state() == QProcess::NotRunning)
        return;
    resume(); // a stopped process does not end on SIGTERM
    openbox_.terminate();
    if (!openbox_.waitForFinished(5000)) {
        openbox_.kill();
        openbox_.waitForFinished(5000);
    }
}

bool RunningWindowManager::stop()
{
    if (openbox_.state() != QProcess::Running || ::kill(pid_t(openbox_.processId()), SIGSTOP) != 0)
        return false;
    stopped_ = true;
    return true;
}

bool RunningWindowManager::resume()
{
    // Nothing to continue counts as success, so the destructor can call this whether or not stop()
    // came before.
    if (!stopped_)
        return true;
    stopped_ = false;
    return openbox_.state() == QProcess::Running && ::kill(pid_t(openbox_.processId()), SIGCONT) == 0;
}

// Asks the manager for the frame sizes of a window that is never mapped and waits for the property
// it sets in reply. An answer shows that its event loop got as far as this request; false means
// timeoutMs passed or the connection failed.
bool RunningWindowManager::caughtUp(int timeoutMs)
{
    const Connection connection(xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return false;
    xcb_connection_t* c = connection.get();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t request = internAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = internAtom(c, "_NET_FRAME_EXTENTS");
    if (!screen || request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE)
        return false;
    // Needs no explicit destruction: the server removes a client's windows when its connection
    // closes.
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = probe;
    message.type = request;
    // Sent again while unanswered: a manager still starting may not listen on the root yet.
    QElapsedTimer timer;
    timer.start();
    for (int round = 0; timer.elapsed() <= timeoutMs; ++round) {
        // With a sleep of 20 ms a round, 25 rounds make a new request about every half second, the
        // first in round 0.
        if (round % 25 == 0) {
            // Managers listen on the root with these masks, so the message goes there although it
            // names the probe. Waiting for the property reply below also flushes it out.
            xcb_send_event(c, 0, screen->root,
                XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                reinterpret_cast<const char*>(&message));
        }
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(c, xcb_get_property(c, 0, probe, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr),
            &std::free);
        // A property not yet set answers with type None, not with an error, so a reply alone
        // proves nothing.
        if (reply && reply->type == XCB_ATOM_CARDINAL)
            return true;
        QThread::msleep(20);
    }
    return false;
}

// The property lists the managed windows from the bottom to the top, so the last id is the topmost
// window.
QList<quint64> RunningWindowManager::stackingOrder()
{
    return windowIds(xprop({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}));
}

quint64 RunningWindowManager::transientFor(quint64 window)
{
    const QList<quint64> ids = windowIds(xprop(
        {QStringLiteral("-id"), QString::number(window), QStringLiteral("WM_TRANSIENT_FOR")}));
    // 0 is no window's id, so it can stand for "none".
    return ids.isEmpty() ? 0 : ids.first();
}

// Answers xprop's line as printed. A window without the property gives a "not found" text, so
// empty means that xprop itself failed.
QString RunningWindowManager::wmState(quint64 window)
{
    return xprop({QStringLiteral("-id"), QString::number(window), QStringLiteral("_NET_WM_STATE")});
}

QMargins RunningWindowManager::frameExtents(quint64 window)
{
    const QString text = xprop({QStringLiteral("-id"), QString::number(window), QStringLiteral("_NET_FRAME_EXTENTS")});
    static const QRegularExpression numbers(QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)"));
    const QRegularExpressionMatch match = numbers.match(text);
    if (!match.hasMatch())
        return {};
    // The property's order is left, right, top, bottom, but QMargins takes left, top, right,
    // bottom: "= 1, 1, 20, 5" becomes QMargins(1, 20, 1, 5).
    return {match.captured(1).toInt(), match.captured(3).toInt(), match.captured(2).toInt(), match.captured(4).toInt()};
}

QSize RunningWindowManager::framedSize(const QWidget* window)
{
    // geometry() leaves the frame out. A 400 x 300 window with margins of 1, 20, 1 and 5 gives 402
    // x 325; without known extents the size stays 400 x 300.
    return window->geometry().marginsAdded(frameExtents(quint64(window->winId()))).size();
}

// Takes position, size and extents from the server, so the answer does not depend on events the
// toolkit has yet to handle. An empty rectangle means that one of them could not be had.
QRect RunningWindowManager::frame(const QWidget* window)
{
    const Connection connection(xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return {};
    xcb_connection_t* c = connection.get();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t extentsAtom = internAtom(c, "_NET_FRAME_EXTENTS");
    if (!screen || extentsAtom == XCB_ATOM_NONE)
        return {};
    const auto id = xcb_window_t(window->winId());
    // The three requests go out before the first reply is awaited, which costs one round trip
    // instead of three.
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(c, id);
    // The geometry's own x and y are relative to the parent, which may be the manager's frame, so
    // the origin is translated to the root.
    const xcb_translate_coordinates_cookie_t originCookie = xcb_translate_coordinates(c, id, screen->root, 0, 0);
    const xcb_get_property_cookie_t extentsCookie = xcb_get_property(c, 0, id, extentsAtom, XCB_ATOM_CARDINAL, 0, 4);
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, geometryCookie, nullptr), &std::free);
    const std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
        xcb_translate_coordinates_reply(c, originCookie, nullptr), &std::free);
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> extents(
        xcb_get_property_reply(c, extentsCookie, nullptr), &std::free);
    // The length is in bytes and must be exactly 16, since four values are read below without
    // another check.
    if (!geometry || !origin || !extents || extents->type != XCB_ATOM_CARDINAL
        || xcb_get_property_value_length(extents.get()) != 4 * sizeof(std::uint32_t))
        return {};
    const auto* e = static_cast<const std::uint32_t*>(xcb_get_property_value(extents.get())); // left, right, top, bottom
    const QRect client(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    // A 400 x 300 client at (101, 120) with extents 1, 1, 20, 5 gives a 402 x 325 frame at (100,
    // 100).
    return client.marginsAdded(QMargins(int(e[0]), int(e[2]), int(e[1]), int(e[3])));
}

bool RunningWindowManager::maximised(quint64 window)
{
    // Both flags are required: a window maximised in one direction only does not count.
    const QString state = wmState(window);
    return state.contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_VERT"))
           && state.contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_HORZ"));
}

bool RunningWindowManager::askUnmaximise(quint64 window)
{
    // A connection of its own: the request comes from another client, not from the window's.
    const Connection connection(xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = xcb_window_t(window);
    request.type = internAtom(connection.get(), "_NET_WM_STATE");
    request.data.data32[0] = 0; // remove
    request.data.data32[1] = internAtom(connection.get(), "_NET_WM_STATE_MAXIMIZED_VERT");
    request.data.data32[2] = internAtom(connection.get(), "_NET_WM_STATE_MAXIMIZED_HORZ");
    request.data.data32[3] = 2; // the source: a pager or the user's own tool
    if (!screen || request.type == XCB_ATOM_NONE)
        return false;
    // True means that the server took the message, not that the manager has acted on it. The check
    // waits for the server, so the request is out before the connection closes.
    const xcb_void_cookie_t cookie = xcb_send_event_checked(connection.get(), 0, screen->root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&request));
    const std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(connection.get(), cookie), &std::free);
    return !error;
}

bool RunningWindowManager::drawnOnServer()
{
    // The interface is null on platforms other than X11, where there is no server to ask.
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return false;
    // Waiting events go first, so that a pending resize is handled before the painting. repaint()
    // then paints at once, where update() would only queue it.
    QApplication::processEvents();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            window->repaint();
    // It must be the toolkit's own connection: the server handles one client's requests in order,
    // so the reply to this harmless question shows that the drawing sent before it was processed.
    xcb_connection_t* connection = x11->connection();
    const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr), &std::free);
    return reply != nullptr;
}
