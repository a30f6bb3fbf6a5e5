/*
 * Drives the drawing of a polygon through drawing_ and the shape calls that subclasses supply. The
 * first left press makes the shape, presses add points, moves shift the last point, and a double
 * click finishes it. Leaving the tool midway abandons the shape. currentPolygon is asked again at
 * each step because it may be null.
 */
#include "canvas/PolygonTool.h"

#include "model/Polygon.h"

#include <QBitmap>
#include <QMouseEvent>

PolygonTool::PolygonTool(const QString& name, const QString& displayName, const QIcon& icon,
    const QString& shortcut, const QString& helpHtml, QWidget* menu, QWidget* toolBar)
    : KwTool(nullptr, nullptr, name, displayName, icon, shortcut, helpHtml, menu, toolBar)
{
}

PolygonTool::~PolygonTool() = default;

QCursor PolygonTool::cursor() const
{
    return QCursor(QBitmap(QStringLiteral(":images/curs_data_poly.png")),
        QBitmap(QStringLiteral(":images/curs_mask_poly.png")), 5, 16);
}

void PolygonTool::mousePressed(QMouseEvent* event, double x, double y)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (!drawing_) {
        newShape(x, y);
        drawing_ = true;
    }
    ts::Polygon* polygon = currentPolygon();
    if (!polygon) { // nothing to draw into (no image)
        drawing_ = false;
        return;
    }
    polygon->dropRepeatedEndPoints();
    // On later presses the old last point stays as a corner where the pointer left it, and this
    // new one follows the pointer instead.
    polygon->addPoint(QPointF(x, y)); // the rubber-band point
}

void PolygonTool::mouseMoved(QMouseEvent*, double x, double y)
{
    if (!drawing_)
        return;
    if (ts::Polygon* polygon = currentPolygon())
        polygon->moveLastPoint(QPointF(x, y));
}

void PolygonTool::mouseDoubleClicked(QMouseEvent* event, double x, double y)
{
    if (event->button() != Qt::LeftButton || !drawing_)
        return;
    if (ts::Polygon* polygon = currentPolygon()) {
        polygon->dropRepeatedEndPoints();
        polygon->addPoint(QPointF(x, y));
    }
    // Cleared first, so that a deactivate reached from finishShape does not abandon the finished
    // shape.
    drawing_ = false;
    finishShape();
}

void PolygonTool::escapePressed()
{
    if (!drawing_) {
        KwTool::escapePressed();
        return;
    }
    ts::Polygon* polygon = currentPolygon();
    // The count includes the point that follows the pointer.
    if (polygon && polygon->points().size() >= 3) {
        polygon->close();
        return;
    }
    stopDrawing();
}

void PolygonTool::activate(KwTool*)
{
    resetDragState();
}

void PolygonTool::deactivate(KwTool*)
{
    if (drawing_)
        stopDrawing();
    resetDragState();
}

void PolygonTool::stopDrawing()
{
    drawing_ = false;
    abandonShape();
    resetDragState();
}

void PolygonTool::abort()
{
    // Only the flag changes: the shape is already being destroyed, so abandonShape must not be
    // called for it.
    drawing_ = false;
}
