#pragma once

#include "model/Shape.h"

#include <QPolygonF>
#include <QVariantMap>

namespace ts {

/// A polygon Patch's outline (closed) or a forced edge's path (open polyline), in image
/// coordinates, in drawing order. Edits repaint through KwModel::rectDirty.
class Polygon : public Shape {
public:
    Polygon(const QPointF& first, bool closed);
    /// From a project's polygon map: the points from "qpoly_", closed from "openness_"
    /// (1 closed, 0 open).
    explicit Polygon(const QVariantMap& map);

    /// The project map: "qpoly_" (the points), "openness_" (the closed flag).
    QVariantMap toVariant() const;

    void addPoint(const QPointF& p);
    /// Moves the last point; repaints its segment (and the closing one when closed).
    void moveLastPoint(const QPointF& p);
    /// Removes the point the closing click added, moving the new last point there.
    void close();
    /// Drops trailing points equal to the one before (exactly or within 1e-12 relative).
    void dropRepeatedEndPoints();

    const QPolygonF& points() const { return points_; }
    bool isClosed() const { return closed_; }

    ImageRectF bounds() const override { return points_.boundingRect(); }
    /// Even-odd rule, always counting the closing edge (also for an open polyline).
    bool contains(const QPointF& p) const override;
    void paint(QPainter* painter, const ImageRectF& clip, int mode, double handleSize) override;
    /// Vertex (1, cursor 9) before edge (2, 17) before inside (3, 17, closed only).
    ShapeHit hitTest(const QPointF& p) const override;
    void beginDrag(ShapeHit& hit, const QPointF& p) override;
    void drag(ShapeHit& hit, const QPointF& p) override;
    bool endDrag() override { return dragged_; }
    /// False for fewer points than the shape needs (3 closed, 2 open) or a point farther
    /// than kRestoreReach from the image; the points are kept as they are.
    bool boundRestored(const ImageRectF& image, int divisor) override;

    /// How far outside the image a restored point may lie: clicks beside a small image
    /// shown in a large window land well outside it, never millions of pixels away.
    static constexpr double kRestoreReach = 1 << 20;

private:
    QRectF lastSegmentArea() const;
    void paintBody(QPainter* painter) const;
    bool nearSegment(const QPointF& a, const QPointF& b, const QPointF& p) const;
    void dragVertex(const ShapeHit& hit, const QPointF& p);

    QPolygonF points_;
    bool closed_;
};

} // namespace ts
