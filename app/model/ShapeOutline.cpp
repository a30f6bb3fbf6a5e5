/*
 * Copies a session's traced edges, scaled by the divisor, into short overlapping pieces that
 * painting and hit testing can skip by their bounding boxes. Each rebuild discards the earlier
 * pieces first, so both work from the session as it stood at the last rebuild.
 */
#include "model/ShapeOutline.h"

#include <QPainter>

#include <algorithm>

namespace {

QRectF boundingBox(const QPolygonF& points)
{
    if (points.isEmpty())
        return {};
    double minX = points[0].x(), maxX = minX, minY = points[0].y(), maxY = minY;
    for (const QPointF& p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

} // namespace

void ShapeOutline::rebuild(const SvSession* session, int divisor)
{
    items_.clear();
    bounds_ = ImageRectF(0, 0, -1, -1);
    if (!session || !session->outlines)
        return;
    for (int i = 0; i < session->outlineCount; ++i) {
        const SvOutline& line = session->outlines[i];
        if (!line.points || line.n <= 0)
            continue;
        QPolygonF polyline;
        polyline.reserve(line.n);
        for (int k = 0; k < line.n; ++k)
            polyline.append(QPointF(line.points[2 * k], line.points[2 * k + 1]) * divisor);
        addPolyline(polyline);
    }
}

// Consecutive pieces share one point, so no segment is lost at a cut. With 100 points the pieces
// hold points 0 to 63 and 63 to 99; the next start, 126, ends the loop. Exactly 64 points give one
// piece, and a single point still gives one, without a segment to hit.
void ShapeOutline::addPolyline(const QPolygonF& polyline)
{
    const QRectF whole = boundingBox(polyline);
    bounds_ = bounds_.hasArea() ? ImageRectF(bounds_.toRectF().united(whole)) : ImageRectF(whole);
    const qsizetype step = kMaxItemPoints - 1;
    qsizetype start = 0;
    do {
        const QPolygonF piece = polyline.mid(start, kMaxItemPoints);
        items_.append({piece, boundingBox(piece), whole});
        start += step;
    } while (start < polyline.size() - 1);
}

void ShapeOutline::paint(QPainter* painter, const ImageRectF& clip) const
{
    const QPainter::RenderHints hints = painter->renderHints();
    painter->setRenderHint(QPainter::Antialiasing, false);
    for (const Item& item : items_) {
        if (clip.intersects(item.bounds))
            painter->drawPolyline(item.polyline);
    }
    painter->setRenderHint(QPainter::Antialiasing, hints.testFlag(QPainter::Antialiasing));
}

ShapeHit ShapeOutline::hitTest(const QPointF& p, double tolerance) const
{
    if (!bounds_.grown(tolerance).contains(p))
        return ShapeHit::missed(p);
    for (const Item& item : items_) {
        // A segment's squares lie within its piece's bounds grown by the tolerance, so the
        // piece test only skips pieces that cannot hit.
        if (!item.polylineBounds.contains(p)
            || !ImageRectF(item.bounds).grown(tolerance).contains(p))
            continue;
        for (qsizetype k = 0; k + 1 < item.polyline.size(); ++k) {
            // The two end squares are united into one box, so a slanted segment is hit anywhere in
            // it: from (0, 0) to (10, 10) with tolerance 2, the point (9, 1) counts although it is
            // off the line.
            const QRectF near = ImageRectF::handleRect(item.polyline[k], tolerance).toRectF()
                                    .united(ImageRectF::handleRect(item.polyline[k + 1], tolerance).toRectF());
            if (near.contains(p))
                return ShapeHit::hit(ShapeHit::Edge, 0, p, ShapeHit::ArrowCursor);
        }
    }
    return ShapeHit::missed(p);
}
