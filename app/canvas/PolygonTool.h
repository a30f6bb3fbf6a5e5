#pragma once

#include "canvas/KwTool.h"

#include <QAction> // KwTool.h holds guarded pointers to both
#include <QWidget>


namespace ts {
class Polygon;
}

/// A tool that draws a polygon corner by corner: each press places a corner, the last point
/// follows the pointer (the rubber band), a double click finishes and Escape takes corners
/// back. The Patch polygon and forced-edge tools make the shape; this class drives it.
class PolygonTool : public KwTool {
    Q_OBJECT
public:
    PolygonTool(const QString& name, const QString& displayName, const QIcon& icon, const QString& shortcut,
        const QString& helpHtml, QWidget* menu, QWidget* toolBar);
    ~PolygonTool() override;

    /// The shape for a new polygon starting at (x, y); the subclass keeps it.
    virtual void newShape(double x, double y) = 0;
    /// The polygon being drawn, or null.
    virtual ts::Polygon* currentPolygon() = 0;
    /// The polygon is complete (its last point is the finishing click).
    virtual void finishShape() = 0;
    /// Throws the unfinished shape away.
    virtual void abandonShape() = 0;

    bool isDrawing() const { return drawing_; }
    /// The polygon cursor (hot spot (5, 16)).
    QCursor cursor() const override;
    void mousePressed(QMouseEvent* event, double x, double y) override;
    void mouseMoved(QMouseEvent* event, double x, double y) override;
    void mouseDoubleClicked(QMouseEvent* event, double x, double y) override;
    /// Drops the last placed corner; with fewer than three points left the shape goes.
    void escapePressed() override;
    void activate(KwTool* previous) override;
    /// An unfinished shape is abandoned.
    void deactivate(KwTool* next) override;

public slots:
    /// The shape being drawn was destroyed elsewhere: drawing ends.
    void abort();

private:
    void stopDrawing();

    bool drawing_ = false;
};
