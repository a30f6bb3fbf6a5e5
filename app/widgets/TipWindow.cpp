/*
 * Watches the whole application for tool-tip and what's-this requests and shows the matching help
 * in its browser. eventFilter sorts the target into tab bar, widget or action; the static helpers
 * find its text, add the shortcut and end in showText, which adapts the HTML. shownObject_
 * remembers the last target so that a repeated tool tip is skipped, and the static calls reach the
 * panel through one file-level pointer.
 */
#include "widgets/TipWindow.h"

#include "widgets/Browser.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QRegularExpression>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWhatsThis>

namespace {
TipWindow* theTipWindow = nullptr;

// May return null, which the caller must check: a tool button without a default action, or a
// widget without actions.
QAction* shortcutActionOf(QWidget* widget)
{
    if (auto* sub = qobject_cast<KwSubWindow*>(widget))
        return sub->toggleAction();
    if (auto* button = qobject_cast<QToolButton*>(widget))
        return button->defaultAction();
    return widget->actions().isEmpty() ? nullptr : widget->actions().first();
}
} // namespace

TipWindow::TipWindow(QWidget* parent, QMenu* menu, const QString& shortcutText)
    : KwSubWindow(parent, QStringLiteral("Tip"), tr("Tip"), menu, shortcutText),
      browser_(new Browser), spacer_(new QWidget)
{
    theTipWindow = this;
    qApp->installEventFilter(this);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(browser_, 0);
    spacer_->setMinimumHeight(10);
    layout->addWidget(spacer_);
    setWidget(content);
    setResizable(true);
    setMinimumHeight(120);
}

TipWindow::~TipWindow()
{
    if (theTipWindow == this)
        theTipWindow = nullptr;
}

TipWindow* TipWindow::instance()
{
    return theTipWindow;
}

void TipWindow::setFloatingMode(bool floating, bool force)
{
    KwSubWindow::setFloatingMode(floating, force);
    spacer_->setVisible(floating);
}

// Sees every event of the application: the type test comes first.
bool TipWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::WhatsThis && (type != QEvent::ToolTip || watched == shownObject_))
        return false;
    if (auto* tabs = qobject_cast<QTabBar*>(watched)) {
        // Only ToolTip and WhatsThis events get this far, and both arrive as QHelpEvent, so the
        // cast holds.
        const QPoint at = static_cast<QHelpEvent*>(event)->pos();
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabRect(i).contains(at)) {
                showText(tabs->tabWhatsThis(i));
                break;
            }
        }
    } else if (auto* widget = qobject_cast<QWidget*>(watched)) {
        showWidgetHelp(widget);
    } else if (auto* action = qobject_cast<QAction*>(watched)) {
        showActionHelp(action);
    }
    if (QWhatsThis::inWhatsThisMode())
        QWhatsThis::leaveWhatsThisMode();
    // Set last because showText clears it. A tab bar is not remembered, since each tab has its own
    // text.
    shownObject_ = qobject_cast<QTabBar*>(watched) ? nullptr : watched;
    // What's-this is consumed here; a tool tip goes on to the toolkit's normal handling.
    return type == QEvent::WhatsThis;
}

void TipWindow::showWidgetHelp(QWidget* widget)
{
    if (!theTipWindow)
        return;
    theTipWindow->shownObject_ = widget;
    // The nearest ancestor with help text wins; the search ends at the enclosing window.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        QString text = w->whatsThis();
        if (!text.isEmpty()) {
            if (QAction* action = shortcutActionOf(w))
                addShortcutToHelp(text, action->shortcut());
            showText(text);
            return;
        }
        if (w->isWindow())
            return;
    }
}

void TipWindow::showActionHelp(QAction* action)
{
    if (!theTipWindow)
        return;
    theTipWindow->shownObject_ = action;
    if (!action || action->whatsThis().isEmpty())
        return;
    QString text = action->whatsThis();
    addShortcutToHelp(text, action->shortcut());
    showText(text);
}

bool TipWindow::addShortcutToHelp(QString& text, const QKeySequence& shortcut)
{
    if (shortcut.isEmpty())
        return false;
    const int end = text.indexOf(QLatin1String("</p>"));
    if (end < 0)
        return false;
    text.insert(end, QStringLiteral(" (") + shortcut.toString(QKeySequence::PortableText)
            + QLatin1Char(')'));
    return true;
}

void TipWindow::showText(const QString& text)
{
    if (!theTipWindow)
        return;
    theTipWindow->shownObject_ = nullptr;
    const auto ci = Qt::CaseInsensitive;
    QString shown = text;
    // A list of A and B becomes bullet A, line break, bullet B. The boundaries between items must
    // be replaced before the single opening tags, or they would no longer match.
    shown.remove(QLatin1String("<ul>"), ci).remove(QLatin1String("</ul>"), ci);
    shown.replace(QLatin1String("</li><li>"), QLatin1String("<br/><li>"), ci);
    shown.replace(QLatin1String("<li>"), QLatin1String("&bull; "), ci);
    shown.replace(QLatin1String("</i>"), QLatin1String("</i> "), ci);
    theTipWindow->browser_->setHtml(shown);
}

void TipWindow::showPlainText(const QString& text)
{
    if (!theTipWindow)
        return;
    // With no target remembered, hovering over the last object again can replace this message with
    // its help.
    theTipWindow->shownObject_ = nullptr;
    theTipWindow->browser_->setPlainText(text);
}
