#pragma once
// Stops a window manager (SIGSTOP) at the moment it writes a window's _NET_WM_STATE with, or
// without, the maximised flags: a busy machine may preempt the manager there, before it has
// resized the window's frame to match. Watched from a thread and an X connection of its own,
// so the stop does not wait for the toolkit's event loop.

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

struct xcb_connection_t;

class ManagerStopAtState {
public:
    /// Watches `window` on $DISPLAY for the manager with process id `managerPid`.
    ManagerStopAtState(quint64 window, qint64 managerPid);
    ~ManagerStopAtState();
    ManagerStopAtState(const ManagerStopAtState&) = delete;
    ManagerStopAtState& operator=(const ManagerStopAtState&) = delete;

    /// False when no X connection could be made.
    bool watching() const { return connection_ != nullptr; }
    /// Stops the manager at its next write of the state with both maximised flags (true) or
    /// without them (false).
    void arm(bool maximised);
    /// Stops at no write from now on (stopped() tells whether one came first).
    void disarm() { armed_ = None; }
    /// Waits until the armed write stopped the manager; false when none came within timeoutMs.
    bool waitStopped(int timeoutMs);
    bool stopped() const { return stopped_; }

private:
    void run();
    bool holdsMaximised() const;
    void stopAtWrite();

    xcb_connection_t* connection_ = nullptr;
    quint32 window_;
    quint32 wake_ = 0;
    quint32 stateAtom_ = 0;
    quint32 horizontalAtom_ = 0;
    quint32 verticalAtom_ = 0;
    qint64 managerPid_;
    enum Armed : int { None, AtMaximised, AtDropped };
    std::atomic<int> armed_{None};
    std::atomic<bool> stopped_{false};
    std::mutex mutex_;
    std::condition_variable stoppedChanged_;
    std::jthread thread_;
};
