/*
 * Watches its parent's key presses and swallows Tab and Backtab, the key Qt reports for Shift+Tab,
 * by returning true after the signal; other events pass through.
 */
#include "canvas/TabFilter.h"

#include <QEvent>
#include <QKeyEvent>

TabFilter::TabFilter(QObject* parent) : QObject(parent)
{
    if (parent)
        parent->installEventFilter(this);
}

bool TabFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            emit tabPressed(key == Qt::Key_Backtab);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
