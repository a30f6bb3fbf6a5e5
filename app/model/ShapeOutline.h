#pragma once

#include "engine/EngineTypes.h"
#include "model/ImageRectF.h"
#include "model/ShapeHit.h"

#include <QList>
#include <QPolygonF>
#include <QRectF>

class QPainter;

/// The edges an engine session traced, as polylines in image coordinates.
///
/// A traced polyline is kept as pieces of at most kMaxItemPoints points, consecutive pieces
/// sharing an end point, so a repaint of a small area draws only the pieces near it. Hits
/// and bounds are those of the whole polylines.
class ShapeOutline {
public:
    static constexpr int kMaxItemPoints = 64;

    struct Item {
        QPolygonF polyline;    ///< image coordinates
        QRectF bounds;         ///< of this piece
        QRectF polylineBounds; ///< of the whole traced polyline the piece belongs to
    };

    /// Replaces the items by the session's published outlines (workspace points times the
    /// divisor). A null session leaves the outline empty. GUI thread, after the session
    /// began or its analysis finished.
    void rebuild(const SvSession* session, int divisor);

    /// Draws, without antialiasing, every piece whose bounds meet the clip.
    void paint(QPainter* painter, const ImageRectF& clip) const;

    /// Edge (kind 2, cursor 0) when p lies in the square of half-size tolerance around
    /// both ends of a segment; else nothing (kind 0, cursor 10).
    ShapeHit hitTest(const QPointF& p, double tolerance) const;

    const QList<Item>& items() const { return items_; }
    /// (0, 0, -1, -1) while empty.
    const ImageRectF& bounds() const { return bounds_; }

private:
    void addPolyline(const QPolygonF& polyline);

    QList<Item> items_;
    ImageRectF bounds_{0, 0, -1, -1};
};
