#include "shell/ManagerMapWatch.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

ManagerMapWatch::ManagerMapWatch(QObject* parent)
    : QObject(parent)
{
    giveUp_.setSingleShot(true);
    giveUp_.setInterval(kGiveUpMs);
    connect(&giveUp_, &QTimer::timeout, this, [this] {
        for (QObject* window : watched_.keys())
            forget(window);
    });
}

bool ManagerMapWatch::platformNeedsIt()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

void ManagerMapWatch::watch(QWindow* window, bool unmapToCome)
{
    if (!window || !platformNeedsIt() || watched_.contains(window))
        return;
    // The toolkit reports the unmap and the new map as exposure lost and regained, in the
    // order the server saw them; a window exposed now, or one to be unmapped once the manager
    // has mapped it, must first lose its exposure, so that a report of the old map does not count.
    watched_.insert(window, unmapToCome || window->isExposed());
    window->installEventFilter(this);
    connect(window, &QObject::destroyed, this, &ManagerMapWatch::forget);
    giveUp_.start();
}

bool ManagerMapWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && watched_.contains(watched)) {
        const bool exposed = static_cast<QWindow*>(watched)->isExposed();
        bool& unmapToCome = watched_[watched];
        if (!exposed)
            unmapToCome = false;
        else if (!unmapToCome)
            QMetaObject::invokeMethod(this, [this, watched] { forget(watched); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void ManagerMapWatch::forget(QObject* window)
{
    if (!watched_.remove(window))
        return;
    window->removeEventFilter(this);
    disconnect(window, &QObject::destroyed, this, &ManagerMapWatch::forget);
    if (watched_.isEmpty()) {
        giveUp_.stop();
        emit allMapped();
    }
}
