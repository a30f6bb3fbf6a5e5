#pragma once

#include "model/Shape.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QVariantMap>

/// A brush stroke: a one-bit image the size of the workspace image (bit 1 marks the
/// stroke) that is also a Shape. Stroke geometry is in workspace coordinates (an image point
/// divided by the divisor); every repaint is KwModel::rectDirty(image rectangle, 0, 0).
///
/// Colour table {0: transparent black, 1: the stroke colour}. The bits are painted in
/// Qt::color1 under the painting table (model/MonoImages.h), never in the stroke colour.
class Brushing : public QImage, public Shape {
public:
    explicit Brushing(const QColor& colour);
    /// From a project's stroke map: the stroke image from "Bitmap" (its light pixels are
    /// the stroke, see toVariant), path from "path_", strokeRect from
    /// "boundingReducedRect_", colour from "color_"; the two points 0.
    explicit Brushing(const QVariantMap& map);

    /// The project map: "Bitmap" (a bitmap of the stroke image with its bits inverted, so
    /// stroke pixels are color0, white), "path_", "boundingReducedRect_", "color_".
    QVariantMap toVariant() const;
    ~Brushing() override;

    /// Starts a new stroke at image point p with one round dab.
    void beginStroke(const QPointF& p);
    /// Paints the segment from the last point to image point p.
    void strokeTo(const QPointF& p);
    /// Shows a pending straight segment to image point p (Shift) without painting it.
    void previewSegmentTo(const QPointF& p);
    /// Erases the stroke image.
    void endStroke();
    /// Replaces the stroke image (made one-bit with the stroke's table); the stroke covers
    /// the whole image.
    void setImage(const QImage& image);

    const QPainterPath& path() const { return path_; }
    const QRectF& strokeRect() const { return strokeRect_; }
    const QPointF& lastPoint() const { return lastPoint_; }
    const QPointF& segmentEnd() const { return segmentEnd_; }
    const QColor& colour() const { return colour_; }

    /// The brush tool's current size; the pen width is at least 0.5, in workspace pixels.
    static void setBrushSize(double size);
    static double brushPenWidth();
    /// One round dab at workspace point w with the painter's pen, placed as strokes place
    /// their points (the canvas's brush footprint paints the same dab).
    static void drawDab(QPainter& painter, const QPointF& w);
    /// The pen of a dab: Qt::color1, round cap and join, width max(brushSize, 0.5).
    static QPen dabPen(double brushSize);

    /// Square of side brushPenWidth around a workspace point, cut to the image, whole pixels.
    ImageRectF dabRect(const QPointF& w) const;
    ImageRectF segmentRect(const QPointF& a, const QPointF& b) const;

    ImageRectF bounds() const override;
    bool contains(const QPointF& p) const override;
    void paint(QPainter* painter, const ImageRectF& clip, int mode, double handleSize) override;
    /// The covered part of the stroke image (strokeRect aligned, grown by 1) as an Indexed8
    /// copy placed at its workspace position. Pen and brush are not used.
    QImage render(const QPen& pen, const QBrush& brush) override;
    /// Takes the traced outline; strokeRect becomes its bounds.
    void rebuildOutline(const SvSession* session) override;
    ShapeHit hitTest(const QPointF& p) const override;
    void beginDrag(ShapeHit&, const QPointF&) override {}
    void drag(ShapeHit&, const QPointF&) override {}
    bool endDrag() override { return false; }
    /// False unless the stroke image is the image's workspace size at divisor and holds
    /// stroke bits inside strokeRect, which is cut to the stroke image first.
    bool boundRestored(const ImageRectF& image, int divisor) override;

private:
    void applyColourTable();
    QPen strokePen() const;
    void repaint(const ImageRectF& workspaceRect) const;
    void drawStrokeImage(QPainter* painter, const QRectF& workspaceRect) const;

    QPainterPath path_;
    QRectF strokeRect_;
    QPointF lastPoint_;
    QPointF segmentEnd_;
    QColor colour_;
};
