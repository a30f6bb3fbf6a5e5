/*
 * Works over the toolkit's X connection to learn when the window manager has caught up, and to
 * read or ask for the maximised state without the toolkit's bookkeeping. check() sends a
 * frame-extents request for an unmapped probe window; the property notice that answers it arrives
 * in nativeEventFilter(), which either starts another round trip or queues caughtUp(). The flags
 * underWay_ and again_ fold the calls made during one trip into a single further trip. The static
 * readers report what the server holds at that moment, so they tell the manager's final answer
 * only after caughtUp().
 */
#include "shell/ManagerStateCheck.h"

#include <QGuiApplication>
#include <QWindow>

#include "shell/ToolkitXcb.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Blocks for a server round trip at each call, as nothing is cached. The 0 has the server create a
// missing atom, so XCB_ATOM_NONE comes back only when the reply fails.
xcb_atom_t stateCheckAtom(xcb_connection_t* connection, const char* name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Takes the first screen in the connection's setup, the same one sendRequest() creates the probe
// on.
xcb_window_t rootOf(xcb_connection_t* connection)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return screen ? screen->root : xcb_window_t(XCB_WINDOW_NONE);
}

// A request of the extended window manager hints to the root window, as a client message.
void sendToManager(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t type, const std::uint32_t (&data)[5])
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    // Five values of 32 bits, which is the 20 bytes copied from data below.
    message.format = 32;
    message.window = window;
    message.type = type;
    std::memcpy(message.data.data32, data, sizeof data);
    xcb_send_event(connection, 0, rootOf(connection),
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
    // xcb only buffers requests; left unflushed, this one could sit in the program while check()
    // waits for its answer.
    xcb_flush(connection);
}

} // namespace

ManagerStateCheck::ManagerStateCheck(QObject* parent) : QObject(parent) {}

ManagerStateCheck::~ManagerStateCheck()
{
    // A probe exists exactly when the event filter was installed, since sendRequest() does both
    // together. The application or the connection may already be gone here, so each is looked up
    // again.
    if (probe_ == 0)
        return;
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
    if (xcb_connection_t* connection = toolkitXcbConnection()) {
        xcb_destroy_window(connection, probe_);
        xcb_flush(connection);
    }
}

bool ManagerStateCheck::available()
{
    return toolkitXcbConnection() != nullptr;
}

void ManagerStateCheck::check()
{
    // The answer on its way says nothing about requests sent after its own, so this call is only
    // noted. Three calls during one trip still lead to one more trip.
    if (underWay_) {
        again_ = true;
        return;
    }
    sendRequest();
}

void ManagerStateCheck::sendRequest()
{
    xcb_connection_t* connection = toolkitXcbConnection();
    if (!connection)
        return;
    if (probe_ == 0) {
        // Never mapped, so the manager answers the request itself: it sets the window's
        // _NET_FRAME_EXTENTS, and the property's change notice is the answer.
        probe_ = xcb_generate_id(connection);
        // Selected as the window is created, so the notice cannot be missed between creation and
        // the request.
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe_, screen->root, 0, 0, 10, 10, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    underWay_ = true;
    // The request about to go out covers every check() made so far.
    again_ = false;
    sendToManager(connection, probe_, stateCheckAtom(connection, "_NET_REQUEST_FRAME_EXTENTS"), {0, 0, 0, 0, 0});
}

bool ManagerStateCheck::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/)
{
    if (eventType != "xcb_generic_event_t" || !underWay_)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client, so it is masked off before the type is
    // compared.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* notice = static_cast<const xcb_property_notify_event_t*>(message);
    if (notice->window != probe_ || notice->state != XCB_PROPERTY_NEW_VALUE)
        return false;
    // Cleared before sendRequest(), which sets it again for the next trip; the other order would
    // leave that trip's answer ignored.
    underWay_ = false;
    if (again_) // requests were sent after the one answered
        sendRequest();
    else
        QMetaObject::invokeMethod(this, &ManagerStateCheck::caughtUp, Qt::QueuedConnection);
    // The filter only listens: the toolkit still gets the event, and caughtUp() is queued to run
    // after it has been handled.
    return false;
}

bool ManagerStateCheck::holdsMaximised(const QWindow* window)
{
    xcb_connection_t* connection = toolkitXcbConnection();
    // Without a platform window, winId() would create one as a side effect, so handle() is tested
    // first.
    if (!connection || !window || !window->handle())
        return false;
    const xcb_atom_t state = stateCheckAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t horizontal = stateCheckAtom(connection, "_NET_WM_STATE_MAXIMIZED_HORZ");
    const xcb_atom_t vertical = stateCheckAtom(connection, "_NET_WM_STATE_MAXIMIZED_VERT");
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection,
            xcb_get_property(connection, 0, xcb_window_t(window->winId()), state, XCB_ATOM_ATOM, 0, 64), nullptr),
        &std::free);
    if (!reply)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: two atoms give 8 / 4 = 2. A window without the property gives 0, an
    // empty range and the answer false.
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    const auto* end = atoms + count;
    return std::find(atoms, end, horizontal) != end && std::find(atoms, end, vertical) != end;
}

QSize ManagerStateCheck::sizeOnServer(const QWindow* window)
{
    xcb_connection_t* connection = toolkitXcbConnection();
    if (!connection || !window || !window->handle())
        return {};
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> reply(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, xcb_window_t(window->winId())), nullptr),
        &std::free);
    // These are the server's pixels, without the toolkit's scaling for high-density screens.
    return reply ? QSize(reply->width, reply->height) : QSize();
}

// Returns once the message is sent; whether the manager complied shows in holdsMaximised() after a
// later check() has been answered.
void ManagerStateCheck::askMaximised(const QWindow* window)
{
    xcb_connection_t* connection = toolkitXcbConnection();
    if (!connection || !window || !window->handle())
        return;
    // Add (1) both flags; source 1: a normal application.
    const std::uint32_t add[5] = {1, stateCheckAtom(connection, "_NET_WM_STATE_MAXIMIZED_HORZ"),
        stateCheckAtom(connection, "_NET_WM_STATE_MAXIMIZED_VERT"), 1, 0};
    sendToManager(connection, xcb_window_t(window->winId()), stateCheckAtom(connection, "_NET_WM_STATE"), add);
}
