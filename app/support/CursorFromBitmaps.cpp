/*
 * Builds cursors from pairs of image resources, registering those resources first so that the
 * paths can be found.
 */
#include "CursorFromBitmaps.h"

#include <QBitmap>
#include <QCursor>
#include <QImage>
#include <QString>

static void registerPanelResources()
{
    Q_INIT_RESOURCE(resources);
}

void initPanelResources()
{
    // The static's initialiser runs the registration on the first call only; the comma expression
    // just supplies a value to store.
    static const bool done = (registerPanelResources(), true);
    (void)done;
}

static QBitmap oneBitImage(const QString& path)
{
    const QImage image(path);
    if (image.isNull())
        return QBitmap();
    return QBitmap::fromImage(image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither));
}

QCursor* cursorFromBitmaps(int x, int y, const QString& bitmapPath, const QString& maskPath)
{
    initPanelResources();
    return new QCursor(oneBitImage(bitmapPath), oneBitImage(maskPath), x, y);
}
