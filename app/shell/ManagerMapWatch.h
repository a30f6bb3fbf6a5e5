#pragma once
// Tells when an X window manager has mapped the windows a screen-mode change unmapped and
// mapped again. The manager handles a client's requests in turn, seconds late when it is busy,
// and two requests made before it handled the map are lost:
// - a state (full screen, maximised) set while the window is unmapped is a property the manager
//   erases as it handles the unmap that came before, then reads, empty, as it maps the window;
// - an unmap made before it handled the map ends with the window mapped but not managed (the
//   manager maps it for the older request, then takes the newer withdrawal for a window it
//   still holds): no frame, no states, no transients.
// Asked again once the manager has mapped the window, a state is a message to a managed window,
// and a later unmap is handled as one.

#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>

class QWindow;

class ManagerMapWatch : public QObject {
    Q_OBJECT
public:
    /// Far beyond a busy manager's delays (seconds); only a manager that stopped answering
    /// waits it out.
    static constexpr int kGiveUpMs = 60000;

    explicit ManagerMapWatch(QObject* parent = nullptr);

    /// Whether the platform's windows are mapped by a window manager that handles requests
    /// in turn (X11); elsewhere nothing waits.
    static bool platformNeedsIt();

    /// Starts watching `window`, about to be unmapped and mapped again; call it before the
    /// unmap. unmapToCome: the window is unmapped later even when it is not exposed now (a
    /// map the manager has still to handle comes first). Does nothing on other platforms or
    /// for a window not yet made.
    void watch(QWindow* window, bool unmapToCome = false);
    /// Some watched window is not mapped again yet.
    bool waiting() const { return !watched_.isEmpty(); }

signals:
    /// Every watched window is mapped again (or gone), or the manager gave no answer within a
    /// minute: then the window is left as it is rather than holding every later change back.
    void allMapped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void forget(QObject* window);

    /// A watched window and whether its unmap (the loss of its exposure) is still to come.
    QHash<QObject*, bool> watched_;
    QTimer giveUp_;
};
