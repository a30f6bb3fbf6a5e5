#pragma once
// Points and rectangles in image coordinates: pixels of the source image, as doubles.
// Workspace coordinates are image coordinates divided by the resolution divisor
// (KwModel::imageToWorkspaceRect and KwModel::workspaceToImageRect).

#include <QPointF>
#include <QRect>
#include <QRectF>

/// A whole number of pixels (v is rounded or snapped by the caller) as an int, saturated at
/// +-2^29 so that a coordinate plus an extent still fits an int (QRect adds them); NaN
/// gives 0. Converting a double beyond the int range is undefined.
int pixelCoordinate(double v);

/// A point in image coordinates.
class ImagePointF : public QPointF {
public:
    using QPointF::QPointF;
    ImagePointF(const QPointF& p) : QPointF(p) {}

    /// Both coordinates rounded down.
    ImagePointF floored() const;
};

/// A rectangle in image coordinates. Width and height may be negative (a rectangle being
/// dragged inside out, or the empty (0, 0, -1, -1)).
struct ImageRectF {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    ImageRectF() = default;
    ImageRectF(double x_, double y_, double width_, double height_)
        : x(x_), y(y_), width(width_), height(height_) {}
    ImageRectF(const QRectF& r) : x(r.x()), y(r.y()), width(r.width()), height(r.height()) {}

    bool operator==(const ImageRectF&) const = default;

    QRectF toRectF() const { return {x, y, width, height}; }
    /// Positive width and height.
    bool hasArea() const { return width > 0 && height > 0; }
    /// QRectF::contains: edges included, nothing inside a rectangle of zero width or height.
    bool contains(const QPointF& p) const { return toRectF().contains(p); }

    /// In place: the smallest whole-pixel rectangle holding this one.
    ImageRectF& alignToPixels();
    /// In place: every edge moved out by m.
    ImageRectF& grow(double m);
    ImageRectF grown(double m) const;
    /// Every edge multiplied by 1 / s.
    ImageRectF divided(double s) const;
    /// Touching edges and zero sizes count; a negative width or height never intersects.
    bool intersects(const ImageRectF& other) const;
    /// Whole pixels: x, y, width and height each rounded to the nearest integer (halves
    /// away from zero) and saturated (pixelCoordinate).
    QRect rounded() const;

    /// The square of half-size h around p.
    static ImageRectF handleRect(const QPointF& p, double h);
};
