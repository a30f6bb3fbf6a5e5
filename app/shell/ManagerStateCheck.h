#pragma once
// Reads the window state an X window manager holds for a window once the manager has handled
// every request the program sent before. The toolkit reads the state only when it handles the
// manager's notice of a change, and reports only a state that differs from the one it last
// asked for or read: a busy manager that takes a state back and sets it again between two of
// those reads, or writes a state before it sizes the frame to match, leaves the toolkit's
// belief apart from what the manager holds. A round trip through the manager (the extended
// window manager hints' frame-extents request for a window of this check's own, which the
// manager answers after every earlier request) tells when what the X server then holds is its
// answer to all of them.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QSize>

class QWindow;

class ManagerStateCheck : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit ManagerStateCheck(QObject* parent = nullptr);
    ~ManagerStateCheck() override;

    /// Whether the program runs on an X server this check can ask (elsewhere nothing is sent
    /// and caughtUp() never comes).
    static bool available();

    /// Asks the manager for a round trip; caughtUp() follows once it has handled every request
    /// sent before this call. A call while one is under way asks again after its answer.
    void check();
    /// Both maximised flags are in the window's _NET_WM_STATE on the X server.
    static bool holdsMaximised(const QWindow* window);
    /// The window's size on the X server (the manager writes a state before it sizes the
    /// frame to match); invalid when unreadable.
    static QSize sizeOnServer(const QWindow* window);
    /// Asks the manager to maximise the window, whatever state the toolkit believes it has (it
    /// sends no request for a state it believes the window holds already).
    static void askMaximised(const QWindow* window);

signals:
    /// The manager has handled every request sent before the last check().
    void caughtUp();

protected:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void sendRequest();

    /// The window the manager is asked about; 0 until the first check.
    quint32 probe_ = 0;
    bool underWay_ = false;
    bool again_ = false;
};
