/*
 * Holds what shapes share: a pixel state that is replaced as soon as it is taken, a handle radius,
 * an outline, and render, which draws through the shape's own paint into a mask of workspace
 * pixels.
 */
#include "model/Shape.h"

#include "model/MonoImages.h"
#include "model/ShapeDocument.h"

#include <QPainter>

#include <utility>

Shape::Shape() : pixelState_(std::make_unique<PixelState>()) {}

// A copy gets a fresh pixel state and an empty outline instead of sharing the other's.
Shape::Shape(const Shape& other)
    : dragged_(other.dragged_), pixelState_(std::make_unique<PixelState>()),
      handleRadius_(other.handleRadius_)
{
}

Shape::~Shape() = default;

bool Shape::boundRestored(const ImageRectF&, int)
{
    return true;
}

std::unique_ptr<PixelState> Shape::takePixelState()
{
    return std::exchange(pixelState_, std::make_unique<PixelState>());
}

void Shape::takeHandleSize(double handleSize)
{
    // render passes 0, which keeps the radius of the last painting with handles.
    if (handleSize > 0)
        handleRadius_ = handleSize / 2;
}

QImage Shape::render(const QPen& pen, const QBrush& brush)
{
    const int d = shapedoc::divisor();
    const QRect r = shapedoc::toWorkspace(bounds()).grow(1.0).alignToPixels().rounded()
                        .intersected(shapedoc::workspaceRect());
    if (r.isEmpty())
        return {};
    QImage bits = newMonoImage(r.size());
    {
        QPainter painter(&bits);
        // A point is scaled first and shifted second: with divisor 4 and r.left() 10, image x 48
        // becomes 12, then column 2.
        painter.translate(-r.left(), -r.top());
        painter.scale(1.0 / d, 1.0 / d);
        painter.setPen(bitPen(pen));
        painter.setBrush(bitBrush(brush));
        paint(&painter, shapedoc::toImage(QRectF(r)), ShapeFilled, 0);
    }
    QImage mask = bits.convertToFormat(QImage::Format_Indexed8);
    if (!anyByteIs(mask, 1))
        return {};
    mask.setOffset(r.topLeft());
    return mask;
}

void Shape::rebuildOutline(const SvSession* session)
{
    outline_.rebuild(session, shapedoc::divisor());
}
