/*
 * Small helpers the canvas tools share: making icons and cursors from resources, testing a point
 * against the displayed image, picking the tool to go back to, and passing cursor changes on to
 * the model's listeners.
 */
#include "canvas/ViewToolSupport.h"

#include "canvas/KwTool.h"
#include "model/KwModel.h"
#include "model/TsSourceImage.h"
#include "support/CursorFromBitmaps.h"

#include <QAction>
#include <QImage>
#include <QWidget> // KwTool.h holds guarded pointers to widgets

#include <memory>

namespace viewtools {

void loadResources()
{
    initPanelResources();
}

QIcon toolIcon(const QString& path)
{
    loadResources();
    return QIcon(path);
}

QCursor bitmapCursor(int hotX, int hotY, const QString& bitmap, const QString& mask)
{
    // cursorFromBitmaps returns a heap cursor owned here; the copy is taken before the pointer
    // deletes it.
    const std::unique_ptr<QCursor> cursor(cursorFromBitmaps(hotX, hotY, bitmap, mask));
    return *cursor;
}

bool insideImage(double x, double y)
{
    TsSourceImage* source = KwModel::instance()->sourceImage();
    if (!source)
        return false;
    source->refreshDisplay();
    const QImage& display = source->displayImage();
    // The upper bounds are exclusive: at width 100, x = 99.5 is inside and x = 100 is not.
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
