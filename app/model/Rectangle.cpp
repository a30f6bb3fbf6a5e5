/*
 * Keeps a rectangle as corner1_, where drawing started, and rect_, the area covered now. Drawing
 * goes through setCorner, which rebuilds rect_ from corner1_ and the free corner. Editing runs
 * from hitTest through beginDrag and drag to endDrag, with the ShapeHit carrying the grabbed part
 * and the pointer's offset; these steps leave corner1_ alone.
 */
#include "model/Rectangle.h"

#include "model/ShapeDocument.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>

namespace {

// The negative sides tell "no rectangle" apart from the 0 x 0 one that a fresh start has.
const QRectF kNoRect(0, 0, -1, -1);

} // namespace

Rectangle::Rectangle(bool snap, const QPointF& corner) : snap_(snap)
{
    corner1_ = snapped(corner);
    rect_ = QRectF(corner1_, QSizeF(0, 0));
}

QPointF Rectangle::snapToGrid(const QPointF& p)
{
    const int d = shapedoc::divisor();
    // With divisor 4, x = 9 gives 4 * qRound(2.25) = 8, and x = 10 gives 4 * qRound(2.5) = 12.
    return {double(d * qRound(p.x() / d)), double(d * qRound(p.y() / d))};
}

void Rectangle::setCorner(const QPointF& p)
{
    const ImageRectF image = shapedoc::displayRect();
    const QRectF old = rect_;
    // Normalised because the free corner may lie on any side of corner1_.
    const QRectF r = QRectF(corner1_, snapped(p)).normalized();
    QRectF dirty;
    if (r.width() == 0 && r.height() == 0) {
        rect_ = image.contains(r.topLeft()) ? r : kNoRect;
    } else if (ImageRectF(r).intersects(image)) {
        rect_ = r.intersected(image.toRectF());
        // The old area is included so that a rectangle shrinking from 40 to 24 wide also repaints
        // the strip it gave up.
        dirty = ImageRectF(old).hasArea() ? rect_.united(old) : rect_;
    } else {
        rect_ = kNoRect;
        dirty = old;
    }
    if (ImageRectF(dirty).hasArea())
        shapedoc::rectDirty(dirty, 1, 0);
}

bool Rectangle::contains(const QPointF& p) const
{
    return rect_.contains(p);
}

void Rectangle::paint(QPainter* painter, const ImageRectF& clip, int mode, double handleSize)
{
    // hitTest uses the radius kept here, so what can be grabbed matches the handle size last
    // painted.
    takeHandleSize(handleSize);
    switch (mode) {
    case ShapeDrawing:
    case ShapeFilled:
    case ShapePlain:
        painter->drawRect(rect_);
        break;
    case ShapeOutlined:
        // Until the outline has been built and has an area, the plain rectangle stands in for it.
        if (outline_.bounds().hasArea())
            outline_.paint(painter, clip);
        else
            painter->drawRect(rect_);
        break;
    case ShapeWithHandles:
        painter->drawRect(rect_);
        for (const QPointF& c : {rect_.topLeft(), rect_.topRight(), rect_.bottomLeft(), rect_.bottomRight()})
            painter->drawRect(ImageRectF::handleRect(c, handleRadius_).toRectF());
        break;
    default:
        break;
    }
}

QPointF Rectangle::cornerPoint(int index) const
{
    switch (index) {
    case 0: return rect_.topLeft();
    case 1: return rect_.topRight();
    case 2: return rect_.bottomRight();
    default: return rect_.bottomLeft();
    }
}

// The inside is tested first, then the corners, and the border takes what is left. With radius 4
// and sides from 0 to 20, the inside runs from 4 to 16.
ShapeHit Rectangle::hitTest(const QPointF& p) const
{
    const double r = handleRadius_;
    if (!rect_.normalized().adjusted(-r, -r, r, r).contains(p))
        return ShapeHit::missed(p);
    // A rectangle no wider or taller than two radii has no inside: its shrunk form would
    // turn inside out.
    const QRectF inner = rect_.normalized().adjusted(r, r, -r, -r);
    if (inner.width() >= 0 && inner.height() >= 0 && inner.contains(p))
        return ShapeHit::hit(ShapeHit::Inside, 0, p, ShapeHit::OpenHandCursor);
    static constexpr int kCornerCursors[] = {ShapeHit::DiagonalCursorForward, ShapeHit::DiagonalCursorBack,
                                             ShapeHit::DiagonalCursorForward, ShapeHit::DiagonalCursorBack};
    for (int i = 0; i < 4; ++i) {
        if (ImageRectF::handleRect(cornerPoint(i), r).contains(p))
            return ShapeHit::hit(ShapeHit::Handle, i, p, kCornerCursors[i]);
    }
    return ShapeHit::hit(ShapeHit::Edge, 0, p, ShapeHit::OpenHandCursor);
}

void Rectangle::beginDrag(ShapeHit& hit, const QPointF& p)
{
    dragged_ = false;
    // Grabbing a corner at (100, 50) from (103, 52) stores (3, 2), which drag subtracts again, so
    // the corner does not jump to the pointer.
    hit.offset = p - (hit.kind == ShapeHit::Handle ? cornerPoint(hit.index) : rect_.topLeft());
}

void Rectangle::drag(ShapeHit& hit, const QPointF& p)
{
    const QRectF old = rect_;
    dragged_ = true;
    // The offset comes off before snapping, so it is the corner that lands on the grid, not the
    // pointer.
    const QPointF q = snapped(p - hit.offset);
    if (hit.kind == ShapeHit::Handle) {
        // Each case moves the two sides that meet at the corner and leaves the opposite corner
        // fixed; dragging past that one makes a side negative.
        switch (hit.index) {
        case 0: rect_.setTopLeft(q); break;
        case 1: rect_.setRight(q.x()); rect_.setTop(q.y()); break;
        case 2: rect_.setBottomRight(q); break;
        default: rect_.setLeft(q.x()); rect_.setBottom(q.y()); break;
        }
    } else {
        rect_.moveTopLeft(q);
    }
    shapedoc::rectDirty(rect_.normalized().united(old), 2, 0);
}

bool Rectangle::endDrag()
{
    rect_ = rect_.normalized();
    // False when no drag step followed beginDrag, which tells a mere click from a move.
    return dragged_;
}

Rectangle::Rectangle(const QVariantMap& map, bool snap)
    : rect_(map.value("rect_").toRectF()), corner1_(map.value("corner1_").toPointF()), snap_(snap)
{
}

bool Rectangle::boundRestored(const ImageRectF& image, int)
{
    const QRectF area = image.toRectF();
    rect_ = rect_.normalized().intersected(area);
    corner1_ = QPointF(std::clamp(corner1_.x(), area.left(), area.right()),
                       std::clamp(corner1_.y(), area.top(), area.bottom()));
    return ImageRectF(rect_).hasArea();
}

QVariantMap Rectangle::toVariant() const
{
    return {{"rect_", rect_}, {"corner1_", corner1_}, {"snap_", int(snap_)}};
}
