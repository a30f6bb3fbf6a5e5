/*
 * Turns the canvas's drag states into calls on the subclass's shape. A press only stores its
 * point, the move that starts the drag calls newShape from there, later moves set the corner, and
 * the release calls finishShape.
 */
#include "canvas/RectangleTool.h"

#include "model/Rectangle.h"

#include <QMouseEvent>

RectangleTool::RectangleTool(const QString& name, const QString& displayName, const QIcon& icon,
    const QString& shortcut, const QString& helpHtml, QWidget* menu, QWidget* toolBar)
    : KwTool(nullptr, nullptr, name, displayName, icon, shortcut, helpHtml, menu, toolBar)
{
}

RectangleTool::~RectangleTool() = default;

void RectangleTool::mousePressed(QMouseEvent* event, double x, double y)
{
    if (event->button() == Qt::LeftButton)
        press_ = QPointF(x, y);
}

void RectangleTool::mouseMoved(QMouseEvent* event, double x, double y)
{
    if (!(event->buttons() & Qt::LeftButton) || dragState() != Dragging)
        return;
    // The canvas has updated the drag state: the first move after the press makes the shape.
    if (previousDragState() == Pressed)
        newShape(press_.x(), press_.y());
    else if (Rectangle* rectangle = currentRectangle())
        rectangle->setCorner(QPointF(x, y));
}

void RectangleTool::mouseReleased(QMouseEvent* event, double x, double y)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Pressed here means a click without a drag, so finishShape must cope with having no
    // rectangle; a release after any other state is ignored.
    if (previousDragState() == Pressed || previousDragState() == Dragging)
        finishShape(x, y);
}
