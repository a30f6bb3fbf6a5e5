#pragma once

#include "canvas/RectangleTool.h"
#include "model/RectRegion.h"

#include <QPointer>

/// "Rectangle Patch" (R): drags a rectangle Patch; one with width and height becomes a
/// working Patch, begins its sub-session and is announced with userCreatedRegion.
class RegionRectTool : public RectangleTool {
    Q_OBJECT
public:
    explicit RegionRectTool(QWidget* menu = nullptr, QWidget* toolBar = nullptr);
    ~RegionRectTool() override;

    /// The Patch being dragged, or null.
    RectRegion* regionInProgress() const { return region_; }

    /// The shared empty panel; never the tool's to delete.
    QWidget* optionsWidget() const override;
    ViewTabs viewTabs() const override { return 6; }
    /// Always: without an image a press makes nothing.
    bool isEnabled() const override { return true; }
    ShapePaintMode targetDrawStyle(ArrowTarget* target) const override;
    void newShape(double x, double y) override;
    void finishShape(double x, double y) override;
    Rectangle* currentRectangle() override;
    void escapePressed() override;
    void activate(KwTool* previous) override;
    void deactivate(KwTool* next) override;

private:
    void dropRegion();

    QPointer<RectRegion> region_;
};
