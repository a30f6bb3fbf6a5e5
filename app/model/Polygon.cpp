/*
 * Holds a polygon or open polyline as a list of points and does its editing, painting and hit
 * testing on that list. While drawing, addPoint appends and moveLastPoint shifts the end. A drag
 * takes the hit found by hitTest through beginDrag, which notes where the shape was grabbed, and
 * then through drag, which moves one vertex or the whole outline. Painting and hit testing both
 * build handles from handleRadius_, so the squares drawn are the squares that react.
 */
#include "model/Polygon.h"

#include "model/ShapeDocument.h"

#include <QLineF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ts {

namespace {

constexpr int kEditHint = 1;
constexpr int kDragHint = 2;

// Normalizing matters when b lies left of or above a: (5,2) and (1,4) give x 1, y 2, width 4,
// height 2 instead of a negative width.
QRectF spanned(const QPointF& a, const QPointF& b)
{
    return QRectF(a, b).normalized();
}

// The fuzzy test as written: |a - b| <= 1e-12 * min(|a|, |b|), so 0 matches only 0.
bool fuzzyEqual(double a, double b)
{
    return std::abs(a - b) <= 1e-12 * std::min(std::abs(a), std::abs(b));
}

} // namespace

Polygon::Polygon(const QPointF& first, bool closed) : points_({first}), closed_(closed) {}

void Polygon::addPoint(const QPointF& p)
{
    const QPointF previous = points_.isEmpty() ? p : points_.last();
    points_.append(p);
    shapedoc::rectDirty(spanned(previous, p), kEditHint, 0);
}

// The last segment, and the closing one when the polygon is closed.
QRectF Polygon::lastSegmentArea() const
{
    // Needs at least one point; moveLastPoint checks this before calling.
    const qsizetype n = points_.size();
    const QPointF last = points_[n - 1];
    QRectF area = spanned(n > 1 ? points_[n - 2] : last, last);
    if (closed_)
        area = area.united(spanned(last, points_[0]));
    return area;
}

void Polygon::moveLastPoint(const QPointF& p)
{
    if (points_.isEmpty())
        return;
    // Taken before the point changes, so the pixels the segment leaves are repainted as well as
    // those it reaches.
    const QRectF old = lastSegmentArea();
    points_.last() = p;
    shapedoc::rectDirty(old.united(lastSegmentArea()), kEditHint, 0);
}

void Polygon::close()
{
    const qsizetype n = points_.size();
    if (n == 0)
        return;
    const QRectF dirty = spanned(n > 1 ? points_[n - 2] : points_[n - 1], points_[n - 1]);
    // With A, B, C, D this drops D and moves C to D's place, leaving A, B, D. If only one point
    // remains it stays put. closed_ is not changed.
    const QPointF removed = points_.takeLast();
    if (points_.size() >= 2)
        moveLastPoint(removed);
    shapedoc::rectDirty(dirty, kEditHint, 0);
}

void Polygon::dropRepeatedEndPoints()
{
    while (points_.size() >= 2) {
        const QPointF& a = points_[points_.size() - 1];
        const QPointF& b = points_[points_.size() - 2];
        if (!fuzzyEqual(a.x(), b.x()) || !fuzzyEqual(a.y(), b.y()))
            break;
        points_.removeLast();
    }
}

bool Polygon::contains(const QPointF& p) const
{
    if (points_.isEmpty())
        return false;
    const QRectF b = points_.boundingRect();
    // Runs from p to a point outside the bounding box, and each edge crossed flips the answer. In
    // the square (0,0) to (10,10), p (5,3) crosses only the top edge, so it is inside; p (15,5)
    // crosses the right and top edges, so it is outside.
    const QLineF test(p, QPointF(b.x() - 1, b.y() - 1));
    bool inside = false;
    const qsizetype n = points_.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QLineF edge(points_[i], points_[(i + 1) % n]);
        if (test.intersects(edge, nullptr) == QLineF::BoundedIntersection)
            inside = !inside;
    }
    return inside;
}

void Polygon::paintBody(QPainter* painter) const
{
    if (closed_)
        painter->drawPolygon(points_, Qt::OddEvenFill);
    else
        painter->drawPolyline(points_);
}

void Polygon::paint(QPainter* painter, const ImageRectF& clip, int mode, double handleSize)
{
    // Comes before the clip test, so the handle size is passed on even when nothing gets drawn.
    takeHandleSize(handleSize);
    if (!clip.intersects(bounds()))
        return;
    switch (mode) {
    case ShapeDrawing:
        painter->drawPolyline(points_);
        // With two points the closing line would only retrace the single segment.
        if (closed_ && points_.size() >= 3) {
            const QPen pen = painter->pen();
            QPen dashed(pen);
            dashed.setStyle(Qt::DashLine);
            painter->setPen(dashed);
            painter->drawLine(points_.last(), points_.first());
            painter->setPen(pen);
        }
        break;
    case ShapeFilled:
    case ShapePlain:
        paintBody(painter);
        break;
    case ShapeOutlined:
        if (outline_.bounds().hasArea() && closed_)
            outline_.paint(painter, clip);
        else
            paintBody(painter);
        break;
    case ShapeWithHandles:
        paintBody(painter);
        for (const QPointF& v : points_) {
            const ImageRectF handle = ImageRectF::handleRect(v, handleRadius_);
            if (handle.intersects(clip))
                painter->drawRect(handle.toRectF());
        }
        break;
    default:
        break;
    }
}

// Distance from p to the segment's line below the radius, p within the segment's
// rectangle grown by the radius.
bool Polygon::nearSegment(const QPointF& a, const QPointF& b, const QPointF& p) const
{
    const double r = handleRadius_;
    // The cross product below measures distance to the endless line, so this rectangle limits the
    // match to the segment's surroundings.
    if (!ImageRectF(spanned(a, b)).grown(r).contains(p))
        return false;
    const QPointF ab = b - a;
    const QPointF ap = p - a;
    const double cross = ab.x() * ap.y() - ab.y() * ap.x();
    const double length2 = QPointF::dotProduct(ab, ab);
    // Compares squared distances to avoid a root and a division. For a (0,0), b (10,0), p (4,2)
    // and r 3, cross is 20 and 400 < 100 * 9, a hit. A segment of length zero never matches.
    return cross * cross < length2 * r * r;
}

ShapeHit Polygon::hitTest(const QPointF& p) const
{
    const double r = handleRadius_;
    if (!bounds().grown(r).contains(p))
        return ShapeHit::missed(p);
    const qsizetype n = points_.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (ImageRectF::handleRect(points_[i], r).contains(p))
            return ShapeHit::hit(ShapeHit::Handle, int(i), p, ShapeHit::MoveAllCursor);
    }
    // An open polyline has no edge from its last point back to the first. The index reported is
    // that of the segment's starting point.
    const qsizetype segments = closed_ ? n : n - 1;
    for (qsizetype i = 0; i < segments; ++i) {
        if (nearSegment(points_[i], points_[(i + 1) % n], p))
            return ShapeHit::hit(ShapeHit::Edge, int(i), p, ShapeHit::OpenHandCursor);
    }
    if (closed_ && contains(p))
        return ShapeHit::hit(ShapeHit::Inside, 0, p, ShapeHit::OpenHandCursor);
    return ShapeHit::missed(p);
}

void Polygon::beginDrag(ShapeHit& hit, const QPointF& p)
{
    // Cleared here and set by drag, so endDrag answers false for a press without movement.
    dragged_ = false;
    hit.point = p;
    // Keeps the vertex from jumping to the pointer: (10,10) grabbed at (12,11) has offset (2,1),
    // and dragging to (20,20) puts it at (18,19).
    if (hit.kind == ShapeHit::Handle && hit.index >= 0 && hit.index < points_.size())
        hit.offset = p - points_[hit.index];
}

void Polygon::dragVertex(const ShapeHit& hit, const QPointF& p)
{
    const qsizetype n = points_.size();
    const qsizetype i = hit.index;
    // Adding n keeps the index from going negative: for vertex 0 of 4 this is point 3.
    const QPointF previous = points_[(i + n - 1) % n];
    const QPointF next = points_[(i + 1) % n];
    const QRectF old = spanned(previous, points_[i]).united(spanned(points_[i], next));
    points_[i] = p - hit.offset;
    const QRectF now = spanned(previous, points_[i]).united(spanned(points_[i], next));
    shapedoc::rectDirty(old.united(now), kDragHint, 0);
}

void Polygon::drag(ShapeHit& hit, const QPointF& p)
{
    dragged_ = true;
    if (hit.kind == ShapeHit::Handle && hit.index >= 0 && hit.index < points_.size()) {
        dragVertex(hit, p);
        return;
    }
    const QRectF old = bounds().toRectF();
    const QPointF delta = p - hit.point;
    // The next call must measure from here, or earlier movement would be added again: a pointer
    // going 10, 13, 15 moves the shape by 3, then 2.
    hit.point = p;
    points_.translate(delta);
    shapedoc::rectDirty(old.united(bounds().toRectF()), kDragHint, 0);
}

Polygon::Polygon(const QVariantMap& map)
    : points_(map.value("qpoly_").value<QPolygonF>()), closed_(map.value("openness_").toInt() != 0)
{
}

bool Polygon::boundRestored(const ImageRectF& image, int)
{
    if (points_.size() < (closed_ ? 3 : 2))
        return false;
    const QRectF reach = image.grown(kRestoreReach).toRectF();
    return std::all_of(points_.cbegin(), points_.cend(), [&reach](const QPointF& p) { return reach.contains(p); });
}

QVariantMap Polygon::toVariant() const
{
    return {{"qpoly_", QVariant::fromValue(points_)}, {"openness_", int(closed_)}};
}

} // namespace ts
