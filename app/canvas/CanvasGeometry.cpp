/*
 * Works out zoom factors, the image's place in the canvas and the widget areas to repaint.
 * zoomedSize feeds placeImage, whose corner is the origin the repaint functions add last. Image
 * sizes are cut down to whole pixels, while repaint areas are snapped outward so that pixels
 * covered in part are included.
 */
#include "canvas/CanvasGeometry.h"

#include <QRectF>

#include <algorithm>
#include <cmath>

namespace canvasgeometry {

std::optional<double> requestedZoom(double current, bool absolute, double factor)
{
    // std::min returns its first argument when the comparison fails, so a NaN reaches the test
    // below. With the arguments swapped it would become 16.
    const double v = std::min(absolute ? factor : current * factor, kMaxZoom);
    if (!(v > 0.0)) // NaN is refused as well
        return std::nullopt;
    return v;
}

double fitZoom(QSize imageSize, QSizeF target)
{
    const QSizeF image = imageSize.isEmpty() ? QSizeF(1, 1) : QSizeF(imageSize);
    const QSizeF scaled = image.scaled(target, Qt::KeepAspectRatio);
    // The larger scaled side loses the least to rounding.
    if (scaled.width() < scaled.height())
        return scaled.height() / image.height();
    return scaled.width() / image.width();
}

QSize zoomedSize(QSize imageSize, double zoom)
{
    return QSize(int(imageSize.width() * zoom), int(imageSize.height() * zoom));
}

QRect placeImage(QSize zoomed, QSize canvas)
{
    const int x = canvas.width() < zoomed.width() ? 0 : (canvas.width() - zoomed.width()) / 2;
    const int y = canvas.height() < zoomed.height() ? 0 : (canvas.height() - zoomed.height()) / 2;
    return QRect(x, y, std::min(zoomed.width(), canvas.width()),
                 std::min(zoomed.height(), canvas.height()));
}

namespace {

QRect snappedOutward(const QRectF& r)
{
    const int x0 = pixelCoordinate(std::floor(r.left()));
    const int y0 = pixelCoordinate(std::floor(r.top()));
    const int x1 = pixelCoordinate(std::ceil(r.right()));
    const int y1 = pixelCoordinate(std::ceil(r.bottom()));
    // QRect's second corner is inclusive, hence the - 1: a span from 1.2 to 3.5 covers pixels 1 to
    // 3.
    return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
}

} // namespace

QRect dirtyWidgetRect(const ImageRectF& rect, double zoom, DirtyHint hint, QPoint origin)
{
    const double left = rect.x * zoom;
    const double top = rect.y * zoom;
    QRectF r(left, top, (rect.x + rect.width) * zoom - left, (rect.y + rect.height) * zoom - top);
    const double grow = hint == DirtyGrow2 ? 2.0 : hint == DirtyGrow4_5 ? 4.5 : 0.0;
    r.adjust(-grow, -grow, grow, grow);
    return snappedOutward(r).translated(origin);
}

double outlineRadius(double brushSize, double s)
{
    // At s = 0.5 the minimum is 16, so a brush of size 10 gets radius 16; at s = 2 the minimum is
    // 4 and its own 5 counts.
    return std::max(brushSize / 2.0, 8.0 / s);
}

QRect outlineArea(QPointF c, double brushSize, double s, QPoint origin)
{
    const double radius = outlineRadius(brushSize, s);
    const QRectF square(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
    const QRectF workspace = QRectF(snappedOutward(square.adjusted(-0.5, -0.5, 0.5, 0.5)));
    const QRectF widget(workspace.x() * s, workspace.y() * s, workspace.width() * s, workspace.height() * s);
    return snappedOutward(widget.adjusted(-1.0, -1.0, 1.0, 1.0)).translated(origin);
}

} // namespace canvasgeometry
