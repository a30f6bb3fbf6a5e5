#pragma once

#include "engine/EngineTypes.h"
#include "model/ImageRectF.h"
#include "model/PixelState.h"
#include "model/ShapeHit.h"
#include "model/ShapeOutline.h"

#include <QBrush>
#include <QImage>
#include <QPen>
#include <QPointF>

#include <memory>

class QPainter;

/// How a shape paints itself (Shape::paint).
enum ShapePaintMode {
    ShapeDrawing = 1,     ///< being drawn
    ShapeFilled = 2,
    ShapePlain = 3,
    ShapeOutlined = 4,    ///< the traced outline when there is one
    ShapeWithHandles = 5,
};

/// An outline drawn on the image (Patch, forced edge, tool rectangle, brush stroke), in image
/// coordinates. It paints itself, answers hit tests and drags, and renders into the mask the
/// engine reads. Plain object, GUI thread; repaints go through KwModel::rectDirty.
class Shape {
public:
    Shape();
    /// Copies the drag flag and handle radius; the copy has an empty outline and pixel state.
    Shape(const Shape& other);
    Shape& operator=(const Shape&) = delete;
    virtual ~Shape();

    virtual ImageRectF bounds() const = 0;
    virtual bool contains(const QPointF& p) const = 0;
    /// Every implementation first takes handleSize / 2 as the handle radius when positive.
    virtual void paint(QPainter* painter, const ImageRectF& clip, int mode, double handleSize) = 0;
    /// The shape filled into a new Indexed8 mask at workspace resolution, its offset the
    /// position in the workspace image; null when it covers no pixel. Pen and brush give
    /// the geometry only: the mask bits are painted as Qt::color1.
    virtual QImage render(const QPen& pen, const QBrush& brush);
    /// Takes the session's traced outline (null: empty).
    virtual void rebuildOutline(const SvSession* session);
    virtual ShapeHit hitTest(const QPointF& p) const = 0;
    virtual void beginDrag(ShapeHit& hit, const QPointF& p) = 0;
    virtual void drag(ShapeHit& hit, const QPointF& p) = 0;
    /// Whether a drag changed the shape since beginDrag.
    virtual bool endDrag() = 0;
    /// Bounds a shape read from a project file to the image it is restored over (its
    /// rectangle in image pixels, shown at the given divisor): false when nothing the
    /// document can use is left, and the shape is not to be restored. The base keeps it.
    virtual bool boundRestored(const ImageRectF& image, int divisor);

    const ShapeOutline& outline() const { return outline_; }
    PixelState& pixelState() { return *pixelState_; }
    const PixelState& pixelState() const { return *pixelState_; }
    /// Hands the pixel state over (to the command ending the sub-session that reads its
    /// mask) and starts a fresh, empty one.
    std::unique_ptr<PixelState> takePixelState();
    /// Half of the handle size last painted with; the hit-test tolerance.
    double handleRadius() const { return handleRadius_; }

protected:
    void takeHandleSize(double handleSize);

    bool dragged_ = false;
    ShapeOutline outline_;
    std::unique_ptr<PixelState> pixelState_;
    double handleRadius_ = 0;
};
