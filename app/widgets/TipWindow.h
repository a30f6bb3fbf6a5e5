#pragma once

#include "widgets/KwSubWindow.h"

#include <QKeySequence>
#include <QPointer>

class Browser;

/// The "Tip" panel: shows the help text (what's-this) of whatever object the toolkit would
/// show a tool tip for, with its shortcut, and short messages of other parts. One exists;
/// the static operations act on it and do nothing without it.
class TipWindow : public KwSubWindow {
    Q_OBJECT
public:
    TipWindow(QWidget* parent, QMenu* menu, const QString& shortcutText);
    ~TipWindow() override;

    bool isFreeFloating() const override { return false; }
    void setFloatingMode(bool floating, bool force) override;

    static TipWindow* instance();
    static void showText(const QString& text);
    static void showPlainText(const QString& text);
    static void showWidgetHelp(QWidget* widget);
    static void showActionHelp(QAction* action);
    /// Puts " (shortcut)" before the first "</p>"; false (text unchanged) when the shortcut
    /// is empty or there is no "</p>".
    static bool addShortcutToHelp(QString& text, const QKeySequence& shortcut);

    Browser* browser() const { return browser_; }
    QObject* shownObject() const { return shownObject_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Browser* browser_;
    QWidget* spacer_;
    QPointer<QObject> shownObject_;
};
