#pragma once
// Maps floating panels again after the main window was mapped again, so that an X window
// manager (openbox) makes each one the window's transient once more, without leaving one
// mapped but unmanaged. A panel is unmapped only once the manager has mapped it (an unmap
// while the manager is still taking the window in ends with it mapped at the screen's
// corner, no frame, over the menu), and mapped again only once the manager has let it go,
// reparenting it to the root (a map before that is made for a window the manager still
// holds). Elsewhere, and for a window no manager framed, the panel is hidden and shown at once.

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

class ManagerMapWatch;
class QWidget;
class QWindow;

class PanelRemap : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    /// `watch` is told of every panel this maps again, so that it tells when all are mapped.
    explicit PanelRemap(ManagerMapWatch& watch, QObject* parent = nullptr);
    ~PanelRemap() override;
    PanelRemap(const PanelRemap&) = delete;
    PanelRemap& operator=(const PanelRemap&) = delete;

    /// Unmaps and maps again each shown top-level panel, each as soon as the manager allows.
    void remap(const QList<QWidget*>& panels);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Hides the panel; shows it at once unless a manager frames it, else once it let it go.
    void unmap(QWidget* panel);
    void mapAgain(quint32 id);
    void giveUp();

    ManagerMapWatch& watch_;
    /// Panels the manager has not mapped yet, by their native window.
    QHash<QWindow*, QPointer<QWidget>> toBeMapped_;
    /// Hidden panels the manager still holds, by X window id.
    QHash<quint32, QPointer<QWidget>> toBeReleased_;
    /// The root window, where the manager puts a window back as it lets it go.
    quint32 root_ = 0;
    QTimer giveUp_;
};
