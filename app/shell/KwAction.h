#pragma once
// The action class of the main window, the view tabs and the tools: an action whose tool
// tip carries its shortcut.

#include <QAction>
#include <QKeySequence>

class KwAction : public QAction {
    Q_OBJECT
public:
    KwAction(const QString& text, QObject* parent, const QKeySequence& shortcut);
    KwAction(const QIcon& icon, const QString& text, QObject* parent, const QKeySequence& shortcut);
    /// toolTip replaces the toolkit's default tip (the text without "&" and "...").
    KwAction(const QIcon& icon, const QString& text, QObject* parent, const QKeySequence& shortcut,
        const QString& toolTip);

    /// Sets the shortcut, then the tool tip to the current tip, " (", the shortcut as native
    /// text and ")".
    void setShortcutAndTip(const QKeySequence& shortcut);
    /// The same for any action (the view tabs' tab actions).
    static void setShortcutAndTip(QAction* action, const QKeySequence& shortcut);
};
