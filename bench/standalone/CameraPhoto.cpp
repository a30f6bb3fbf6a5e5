/*
 * Builds a mirrored two-by-two mosaic on the first request and afterwards hands out its cached
 * path, inside the folder that scratchFolder() also returns.
 */
#include "CameraPhoto.h"

#include "support/Photos.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace camerabench {

namespace {

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace

QString scratchFolder()
{
    return folder().path();
}

QString cameraSizedJpeg()
{
    // The static runs this once, so an empty path from a failed load or save is remembered too and
    // not retried.
    static const QString path = [] {
        const auto photo = tessaro::testsupport::loadStandardPhoto(tessaro::testsupport::PhotoSize::Large);
        if (!photo)
            return QString();
        const QImage tile =
            QImage(photo->data(), photo->width, photo->height, photo->rowBytes(), QImage::Format_RGBA8888)
                .convertToFormat(QImage::Format_RGB32);
        QImage whole(2 * tile.width(), 2 * tile.height(), QImage::Format_RGB32);
        QPainter painter(&whole);
        painter.drawImage(0, 0, tile);
        // Flipped left to right, so at a tile width of 4240 columns 4239 and 4240 hold the same
        // pixels and the seam shows no step.
        painter.drawImage(tile.width(), 0, tile.mirrored(true, false));
        painter.drawImage(0, tile.height(), tile.mirrored(false, true));
        painter.drawImage(tile.width(), tile.height(), tile.mirrored(true, true));
        painter.end();
        const QString name = folder().filePath("camera48.jpg");
        return whole.save(name, "JPEG", 90) ? name : QString();
    }();
    return path;
}

} // namespace camerabench
