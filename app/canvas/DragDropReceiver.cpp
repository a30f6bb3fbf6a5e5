/*
 * Sorts a drop into a local file path or an image and announces it by signal, while a file-level
 * pointer to the newest receiver lets other code find it.
 */
#include "canvas/DragDropReceiver.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace {
DragDropReceiver* liveReceiver = nullptr;
}

DragDropReceiver::DragDropReceiver(QObject* parent) : QObject(parent)
{
    liveReceiver = this;
}

DragDropReceiver::~DragDropReceiver()
{
    // An older receiver that dies after a newer one was made leaves the newer one registered.
    if (liveReceiver == this)
        liveReceiver = nullptr;
}

DragDropReceiver* DragDropReceiver::instance()
{
    return liveReceiver;
}

bool DragDropReceiver::canAccept(const QMimeData* data)
{
    return data && (data->hasUrls() || data->hasImage());
}

void DragDropReceiver::handleDrop(QDropEvent* event)
{
    const QMimeData* data = event ? event->mimeData() : nullptr;
    if (!data)
        return;
    if (data->hasUrls()) {
        // Only the first URL counts; an unusable one ends the drop, image or not.
        const QUrl url = data->urls().value(0);
        // For an empty list value(0) gives an empty QUrl, which is no local file either.
        if (!url.isLocalFile())
            return;
        const QFileInfo info(url.toLocalFile());
        if (!info.exists() || !info.isFile())
            return;
        emit droppedFilename(info.absoluteFilePath());
        event->acceptProposedAction();
        return;
    }
    if (data->hasImage()) {
        emit droppedImage(qvariant_cast<QImage>(data->imageData()));
        event->acceptProposedAction();
    }
}
