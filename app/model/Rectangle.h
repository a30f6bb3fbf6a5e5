#pragma once

#include "model/Shape.h"

#include <QRectF>
#include <QVariantMap>

/// The outline of a rectangle Patch and of the zoom and test-render rectangles, in image
/// coordinates. With snap set its corners lie on the workspace pixel grid. While a corner
/// is dragged the width or height may be negative; endDrag normalises.
class Rectangle : public Shape {
public:
    /// Starts at the first corner (snapped when snap is set), size 0 x 0.
    Rectangle(bool snap, const QPointF& corner);
    /// From a project's rectangle map ("rect_", "corner1_"); the snap flag is the caller's
    /// (the stored "snap_" is not read: Patch rectangles always snap).
    Rectangle(const QVariantMap& map, bool snap);

    /// The project map: "rect_", "corner1_", "snap_".
    QVariantMap toVariant() const;

    /// Moves the free corner to p (snapped), cut to the image; (0, 0, -1, -1) when the
    /// rectangle misses the image. Repaints the changed area (hint 1).
    void setCorner(const QPointF& p);
    /// Both coordinates to d x qRound(coordinate / d), d the workspace divisor.
    static QPointF snapToGrid(const QPointF& p);

    const QRectF& rect() const { return rect_; }
    const QPointF& corner1() const { return corner1_; }
    bool snaps() const { return snap_; }

    ImageRectF bounds() const override { return rect_; }
    bool contains(const QPointF& p) const override;
    void paint(QPainter* painter, const ImageRectF& clip, int mode, double handleSize) override;
    /// Inside (3, cursor 17) farther than the handle radius from the border; corners (1,
    /// index 0..3 clockwise from top-left, cursors 8, 7, 8, 7); the border band (2, 17).
    ShapeHit hitTest(const QPointF& p) const override;
    void beginDrag(ShapeHit& hit, const QPointF& p) override;
    void drag(ShapeHit& hit, const QPointF& p) override;
    bool endDrag() override;
    /// The rectangle (normalised) is cut to the image, its first corner moved onto it, as
    /// drawing keeps them; false when no area is left.
    bool boundRestored(const ImageRectF& image, int divisor) override;

private:
    QPointF snapped(const QPointF& p) const { return snap_ ? snapToGrid(p) : p; }
    QPointF cornerPoint(int index) const;

    QRectF rect_;
    QPointF corner1_;
    bool snap_;
};
