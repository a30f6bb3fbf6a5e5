#include "canvas/ViewToolSupport.h"

#include "canvas/KwTool.h"
#include "model/KwModel.h"
#include "model/TsSourceImage.h"

#include <QAction>
#include <QBitmap>
#include <QWidget>
#include <QImage>

// Q_INIT_RESOURCE must stand outside every namespace.
static void registerImageResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace viewtools {

void loadResources()
{
    static const bool loaded = (registerImageResources(), true);
    (void)loaded;
}

QIcon toolIcon(const QString& path)
{
    loadResources();
    return QIcon(path);
}

QCursor bitmapCursor(int hotX, int hotY, const QString& bitmap, const QString& mask)
{
    loadResources();
    const auto oneBit = [](const QString& path) {
        return QBitmap::fromImage(QImage(path).convertToFormat(QImage::Format_Mono), Qt::ThresholdDither);
    };
    return QCursor(oneBit(bitmap), oneBit(mask), hotX, hotY);
}

bool insideImage(double x, double y)
{
    TsSourceImage* source = KwModel::instance()->sourceImage();
    if (!source)
        return false;
    source->refreshDisplay();
    const QImage& display = source->displayImage();
    return x >= 0 && y >= 0 && x < display.width() && y < display.height();
}

KwTool* returnToolAfter(KwTool* previous)
{
    if (!previous)
        return nullptr;
    KwTool* earlier = previous->returnTool();
    return earlier ? earlier : previous;
}

void announceCursor(const KwTool* tool, const QCursor& cursor)
{
    if (KwTool::currentTool() == tool)
        emit KwModel::instance()->cursorChanged(&cursor);
}

} // namespace viewtools
