/*
 * Sorts clicks on a watched object into two signals, using one held release and this object itself
 * as the timer. The first release is copied into held_ and starts the timer; if time runs out, the
 * copy goes out as singleClick. A double click stops the timer, and the release that follows it
 * clears held_.
 */
#include "canvas/MouseClickFilter.h"

#include <QGuiApplication>
#include <QStyleHints>

MouseClickFilter::MouseClickFilter(QObject* parent) : QTimer(parent)
{
    setSingleShot(true);
    connect(this, &QTimer::timeout, this, &MouseClickFilter::singleClickTimeout);
}

MouseClickFilter::~MouseClickFilter() = default;

int MouseClickFilter::doubleClickInterval()
{
    const QStyleHints* hints = QGuiApplication::styleHints();
    const int interval = hints ? hints->mouseDoubleClickInterval() : 0;
    return interval > 0 ? interval : 400;
}

bool MouseClickFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (held_) {
            // A second release inside the interval: neither click is a single one.
            held_.reset();
        } else {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A copy is needed because Qt's own event is gone by the time the timer fires.
            held_ = std::make_unique<QMouseEvent>(
                mouse->type(), mouse->position(), mouse->scenePosition(),
                mouse->globalPosition(), mouse->button(), mouse->buttons(), mouse->modifiers());
            start(doubleClickInterval());
        }
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        stop();
        emit doubleClick(static_cast<QMouseEvent*>(event));
    }
    return QObject::eventFilter(watched, event);
}

void MouseClickFilter::singleClickTimeout()
{
    if (!held_)
        return;
    // Emptied before the signal, so a release handled inside a slot can start a new hold.
    const std::unique_ptr<QMouseEvent> copy = std::move(held_);
    emit singleClick(copy.get());
}
