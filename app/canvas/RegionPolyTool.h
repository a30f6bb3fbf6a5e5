#pragma once

#include "canvas/PolygonTool.h"
#include "model/PolyRegion.h"

#include <QPointer>

/// "Polygon Patch" (P): clicks the corners of a polygon Patch; one of three corners or more
/// becomes a working Patch, begins its sub-session and is announced with userCreatedRegion.
/// While it lives it lets go of its Patch when the model deletes that Patch.
class RegionPolyTool : public PolygonTool {
    Q_OBJECT
public:
    explicit RegionPolyTool(QWidget* menu = nullptr, QWidget* toolBar = nullptr);
    ~RegionPolyTool() override;

    /// The living polygon Patch tool, or null.
    static RegionPolyTool* instance();

    PolyRegion* regionInProgress() const { return region_; }

    /// The shared empty panel; never the tool's to delete.
    QWidget* optionsWidget() const override;
    ViewTabs viewTabs() const override { return 6; }
    /// Always: without an image a press makes nothing.
    bool isEnabled() const override { return true; }
    ShapePaintMode targetDrawStyle(ArrowTarget* target) const override;
    void newShape(double x, double y) override;
    ts::Polygon* currentPolygon() override;
    void finishShape() override;
    void abandonShape() override;

private slots:
    void regionDeletingSlot(KwRegion* region);

private:
    /// Forgets the Patch in progress and answers it.
    PolyRegion* letGo();

    QPointer<PolyRegion> region_;
};
