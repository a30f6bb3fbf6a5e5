/*
 * Builds actions whose tool tip ends in the shortcut, as in "Open (Ctrl+O)"; every constructor
 * ends in the static setShortcutAndTip().
 */
#include "shell/KwAction.h"

KwAction::KwAction(const QString& text, QObject* parent, const QKeySequence& shortcut)
    : QAction(text, parent)
{
    setShortcutAndTip(shortcut);
}

KwAction::KwAction(const QIcon& icon, const QString& text, QObject* parent, const QKeySequence& shortcut)
    : QAction(icon, text, parent)
{
    setShortcutAndTip(shortcut);
}

KwAction::KwAction(const QIcon& icon, const QString& text, QObject* parent, const QKeySequence& shortcut,
    const QString& toolTip)
    : QAction(icon, text, parent)
{
    // Must come first, since the shortcut is appended to the tip current at that moment.
    setToolTip(toolTip);
    setShortcutAndTip(shortcut);
}

void KwAction::setShortcutAndTip(const QKeySequence& shortcut)
{
    setShortcutAndTip(this, shortcut);
}

// Meant for one call per action: a second call would append another shortcut to the first result.
void KwAction::setShortcutAndTip(QAction* action, const QKeySequence& shortcut)
{
    action->setShortcut(shortcut);
    // toolTip() answers the explicit tip, else the text stripped of "&" and "...".
    action->setToolTip(action->toolTip() + QStringLiteral(" (") + shortcut.toString(QKeySequence::NativeText) +
        QStringLiteral(")"));
}
