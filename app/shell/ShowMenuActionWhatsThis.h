#pragma once

#include <QPointer>
#include <QTimer>

#include <QAction>
#include <QMenu>


/// Shows a menu entry's help in the tip window once the pointer rests on it for 700 ms.
/// One instance, made by the application style on its first polish.
class ShowMenuActionWhatsThis : public QTimer {
    Q_OBJECT
public:
    static constexpr int kHoverMs = 700;
    explicit ShowMenuActionWhatsThis(QObject* parent = nullptr);
    /// The process-wide instance; made on first use, destroyed at exit.
    static ShowMenuActionWhatsThis* instance();
    QAction* pendingAction() const { return action_; }

public slots:
    void menuHovered(QAction* action);
    void menuShown();
    void menuHidden();
    void timeoutSlot();

private:
    QPointer<QMenu> menu_;
    QPointer<QAction> action_;
};
