#include "shell/ShowMenuActionWhatsThis.h"

#include "shell/TipWindow.h"

#include <QMenu>
#include <memory>

ShowMenuActionWhatsThis::ShowMenuActionWhatsThis(QObject* parent) : QTimer(parent)
{
    connect(this, &QTimer::timeout, this, &ShowMenuActionWhatsThis::timeoutSlot);
}

ShowMenuActionWhatsThis* ShowMenuActionWhatsThis::instance()
{
    static std::unique_ptr<ShowMenuActionWhatsThis> timer(new ShowMenuActionWhatsThis);
    return timer.get();
}

void ShowMenuActionWhatsThis::menuHovered(QAction* action)
{
    if (action != action_) {
        menu_ = qobject_cast<QMenu*>(sender());
        action_ = action;
    }
    start(kHoverMs);
}

void ShowMenuActionWhatsThis::menuShown()
{
    if (auto* menu = qobject_cast<QMenu*>(sender()))
        connect(menu, &QMenu::hovered, this, &ShowMenuActionWhatsThis::menuHovered,
            Qt::UniqueConnection);
}

void ShowMenuActionWhatsThis::menuHidden()
{
    if (auto* menu = qobject_cast<QMenu*>(sender())) {
        disconnect(menu, &QMenu::hovered, this, &ShowMenuActionWhatsThis::menuHovered);
        stop();
    }
}

void ShowMenuActionWhatsThis::timeoutSlot()
{
    if (menu_ && action_)
        TipWindow::showActionHelp(action_);
    stop();
    action_ = nullptr;
    menu_ = nullptr;
}
