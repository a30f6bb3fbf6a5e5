#pragma once

#include "canvas/KwTool.h"

#include <QAction> // KwTool.h holds guarded pointers to both
#include <QPointF>
#include <QWidget>

class Rectangle;

/// A tool that drags a rectangle from the press point: the shape is made on the first move
/// after the press, follows the pointer, and is finished at the release. The rectangle
/// Patch, zoom and preview tools make and use the shape; this class drives it.
class RectangleTool : public KwTool {
    Q_OBJECT
public:
    RectangleTool(const QString& name, const QString& displayName, const QIcon& icon, const QString& shortcut,
        const QString& helpHtml, QWidget* menu, QWidget* toolBar);
    ~RectangleTool() override;

    /// The rectangle anchored at (x, y); the subclass keeps it.
    virtual void newShape(double x, double y) = 0;
    /// The drag ended at (x, y); also reached after a click without a drag, without a shape.
    virtual void finishShape(double x, double y) = 0;
    /// The rectangle being dragged, or null.
    virtual Rectangle* currentRectangle() = 0;

    QPointF pressPoint() const { return press_; }
    QCursor cursor() const override { return QCursor(Qt::CrossCursor); }
    void mousePressed(QMouseEvent* event, double x, double y) override;
    void mouseMoved(QMouseEvent* event, double x, double y) override;
    void mouseReleased(QMouseEvent* event, double x, double y) override;

private:
    QPointF press_;
};
