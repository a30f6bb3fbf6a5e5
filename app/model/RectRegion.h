#pragma once

#include "model/KwRegion.h"
#include "model/Rectangle.h"

/// A rectangle Patch: its outline is a Rectangle snapped to the workspace pixel grid. GUI
/// thread.
class RectRegion : public KwRegion {
    Q_OBJECT
public:
    /// A 0 x 0 rectangle anchored at image point (x, y) (snapped); joins the model's Patches.
    RectRegion(KwModel* model, double x, double y);
    /// From a project's Patch map ("KwRegion", "rectangle_"); the rectangle always snaps.
    /// Not added to the model (the loader adds it).
    RectRegion(KwModel* model, const QVariantMap& map);
    static KwRegion* fromVariant(KwModel* model, const QVariantMap& map) { return new RectRegion(model, map); }

    /// {"type": 0, "KwRegion": the region map, "rectangle_": the rectangle's map}.
    QVariantMap toVariant() const override;

    Rectangle& rectangle() { return rectangle_; }
    Shape* shape() override { return &rectangle_; }
    bool canPreview() const override { return true; }

private:
    Rectangle rectangle_;
};
