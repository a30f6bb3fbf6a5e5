/*
 * Freezes a process with SIGSTOP right after it writes a property of a watched window. The
 * constructor selects the window's property events and starts a thread that blocks on them; each
 * new value of the state atom goes to stopAtWrite(), which compares the flags with what arm()
 * asked for. The test's thread passes its wish through armed_ and learns the outcome from stopped_
 * and the condition variable. After a match nothing here sends SIGCONT, so the caller must resume
 * the process.
 */
#include "ManagerStopAtState.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <signal.h>

namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name)
{
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

ManagerStopAtState::ManagerStopAtState(quint64 window, qint64 managerPid)
    : window_(quint32(window)), managerPid_(managerPid)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_connection_has_error(c) ? nullptr : xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // xcb_connect answers an object even when it fails, and that must be disconnected too. A pid
    // of 0 or below is refused because kill() would take it for a process group. connection_ stays
    // null, so the destructor has no thread to join.
    if (!screen || managerPid <= 0) {
        xcb_disconnect(c);
        return;
    }
    connection_ = c;
    stateAtom_ = atomNamed(c, "_NET_WM_STATE");
    horizontalAtom_ = atomNamed(c, "_NET_WM_STATE_MAXIMIZED_HORZ");
    verticalAtom_ = atomNamed(c, "_NET_WM_STATE_MAXIMIZED_VERT");
    // Event masks are kept per client, so this selection leaves the toolkit's own on the same
    // window alone.
    const std::uint32_t propertyChanges = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, window_, XCB_CW_EVENT_MASK, &propertyChanges);
    // A window of its own: a message to it ends the thread's wait for the next event.
    wake_ = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, wake_, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        screen->root_visual, 0, nullptr);
    xcb_flush(c);
    thread_ = std::jthread([this] { run(); });
}

ManagerStopAtState::~ManagerStopAtState()
{
    if (!connection_)
        return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = wake_;
    message.type = XCB_ATOM_NONE;
    // With an empty event mask the server sends the message to the client that created wake_,
    // which is this connection.
    xcb_send_event(connection_, 0, wake_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
    // The thread still reads from the connection until it ends, so the join comes before the
    // disconnect.
    thread_.join();
    xcb_disconnect(connection_);
}

void ManagerStopAtState::arm(bool maximised)
{
    // Cleared before arming: in the other order a stop landing between the two lines would be
    // wiped out.
    stopped_ = false;
    armed_ = maximised ? AtMaximised : AtDropped;
}

bool ManagerStopAtState::waitStopped(int timeoutMs)
{
    std::unique_lock lock(mutex_);
    // The predicate is tested before sleeping, so a stop that came before this call answers at
    // once.
    return stoppedChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return stopped_.load(); });
}

void ManagerStopAtState::run()
{
    while (true) {
        const Reply<xcb_generic_event_t> event(xcb_wait_for_event(connection_), &std::free);
        // A null event means the connection broke. The top bit of the type only marks events sent
        // by a client, hence the mask.
        if (!event || (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE)
            return;
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            continue;
        const auto* notice = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
        if (notice->window == window_ && notice->atom == stateAtom_ && notice->state == XCB_PROPERTY_NEW_VALUE)
            stopAtWrite();
    }
}

bool ManagerStopAtState::holdsMaximised() const
{
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, window_, stateAtom_, XCB_ATOM_ATOM, 0, 32), nullptr),
        &std::free);
    if (!reply)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The request's length of 32 counts four-byte units, while this length is in bytes: 8 bytes
    // are 2 atoms.
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    bool horizontal = false;
    bool vertical = false;
    for (int i = 0; i < count; ++i) {
        horizontal = horizontal || atoms[i] == horizontalAtom_;
        vertical = vertical || atoms[i] == verticalAtom_;
    }
    return horizontal && vertical;
}

// Stopped first and read afterwards: the manager goes on sizing the frame while a reply is
// awaited. A write of the other state lets it go on.
void ManagerStopAtState::stopAtWrite()
{
    const int armed = armed_;
    if (armed == None)
        return;
    ::kill(pid_t(managerPid_), SIGSTOP);
    // With AtMaximised armed and only the horizontal flag set, false differs from true and the
    // manager goes on. With AtDropped the same state gives false on both sides, so it stays
    // stopped.
    if (holdsMaximised() != (armed == AtMaximised)) {
        ::kill(pid_t(managerPid_), SIGCONT);
        return;
    }
    armed_ = None;
    {
        // Set under the mutex, or the change and its notification could fall between a waiter's
        // test and its sleep and be missed.
        const std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    stoppedChanged_.notify_all();
}
