/*
 * Shows the help of a menu action once it has stayed hovered for kHoverMs, using one shared timer
 * that menus reach through their shown, hidden and hovered signals.
 */
#include "shell/ShowMenuActionWhatsThis.h"

#include "widgets/TipWindow.h"

#include <QMenu>
#include <QCoreApplication>

ShowMenuActionWhatsThis::ShowMenuActionWhatsThis(QObject* parent) : QTimer(parent)
{
    connect(this, &QTimer::timeout, this, &ShowMenuActionWhatsThis::timeoutSlot);
}

ShowMenuActionWhatsThis* ShowMenuActionWhatsThis::instance()
{
    // Owned by the application object, so it goes before the event dispatcher does.
    static QPointer<ShowMenuActionWhatsThis> timer;
    if (!timer)
        timer = new ShowMenuActionWhatsThis(QCoreApplication::instance());
    return timer;
}

void ShowMenuActionWhatsThis::menuHovered(QAction* action)
{
    if (action != action_) {
        menu_ = qobject_cast<QMenu*>(sender());
        action_ = action;
    }
    // start on a running timer begins the wait anew, so moving across entries keeps putting the
    // help off.
    start(kHoverMs);
}

void ShowMenuActionWhatsThis::menuShown()
{
    // A menu may be shown many times; the unique connection stops its hovers from being handled
    // twice.
    if (auto* menu = qobject_cast<QMenu*>(sender()))
        connect(menu, &QMenu::hovered, this, &ShowMenuActionWhatsThis::menuHovered,
            Qt::UniqueConnection);
}

void ShowMenuActionWhatsThis::menuHidden()
{
    if (auto* menu = qobject_cast<QMenu*>(sender())) {
        disconnect(menu, &QMenu::hovered, this, &ShowMenuActionWhatsThis::menuHovered);
        // Without this, help could appear for a menu already closed.
        stop();
    }
}

void ShowMenuActionWhatsThis::timeoutSlot()
{
    if (menu_ && action_)
        TipWindow::showActionHelp(action_);
    // A QTimer repeats by default, so it is stopped after one showing.
    stop();
    action_ = nullptr;
    menu_ = nullptr;
}
