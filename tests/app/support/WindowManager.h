#pragma once
// A real window manager for tests on a virtual X server: openbox started on the test's
// display for the lifetime of the object, and the manager's view of the windows (stacking
// order of its clients) read back from the X server with xprop, and requests to the manager
// sent as a user's own tools send them.

#include <QList>
#include <QMargins>
#include <QProcess>
#include <QRect>
#include <QString>

#include <string>

class QWidget;

class RunningWindowManager {
public:
    /// Starts openbox on $DISPLAY and waits until it manages the screen.
    RunningWindowManager();
    /// Stops the openbox this object started.
    ~RunningWindowManager();
    RunningWindowManager(const RunningWindowManager&) = delete;
    RunningWindowManager& operator=(const RunningWindowManager&) = delete;

    /// Empty when the manager runs; else why not (no X display, openbox or xprop).
    const std::string& failure() const { return failure_; }

    /// The manager's clients from bottom to top (_NET_CLIENT_LIST_STACKING).
    static QList<quint64> stackingOrder();
    /// The client a window transient for, 0 when none (WM_TRANSIENT_FOR).
    static quint64 transientFor(quint64 window);
    /// The window's _NET_WM_STATE as the manager set it (xprop's text; empty when unreadable).
    static QString wmState(quint64 window);
    /// The frame the manager put around the window (_NET_FRAME_EXTENTS: left, right, top,
    /// bottom); the toolkit may keep margins it read for an earlier state.
    static QMargins frameExtents(quint64 window);
    /// The size of a top-level window in the manager's frame.
    static QSize framedSize(const QWidget* window);
    /// The manager's frame around a top-level window as the X server has it (the window's place
    /// and size there, plus _NET_FRAME_EXTENTS), in screen pixels; the toolkit's frameGeometry
    /// may keep margins of an earlier state, or none. Invalid until the manager has framed it.
    static QRect frame(const QWidget* window);
    /// The manager holds the window maximised (both _NET_WM_STATE_MAXIMIZED flags).
    static bool maximised(quint64 window);
    /// Asks the manager to take the window out of the maximised state, as a pager or a user's
    /// key binding does (an EWMH request of another client to the root window). False when
    /// the request could not be sent.
    static bool askUnmaximise(quint64 window);

    /// Stops the manager (SIGSTOP) as a busy machine does: it answers nothing until resume().
    /// False when it could not be stopped.
    bool stop();
    /// Lets a stopped manager go on with what it was asked meanwhile.
    bool resume();
    /// The manager's process id, 0 when it does not run.
    qint64 processId() const { return openbox_.processId(); }
    /// Waits until the manager has handled every request the X server had for it before the
    /// call: a request of another client that it answers (_NET_REQUEST_FRAME_EXTENTS for a
    /// window of this call's own) goes in after them, and its answer comes after theirs. False
    /// when no answer came within timeoutMs.
    static bool caughtUp(int timeoutMs = 30000);

    /// Repaints every shown window now and waits until the X server has taken all the toolkit
    /// sent it (a round trip on the toolkit's own connection): a screenshot read from the server
    /// afterwards shows what the windows drew. False without an X connection.
    static bool drawnOnServer();

private:
    QProcess openbox_;
    bool stopped_ = false;
    std::string failure_;
};
