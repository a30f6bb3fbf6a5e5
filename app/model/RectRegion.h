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

    Rectangle& rectangle() { return rectangle_; }
    Shape* shape() override { return &rectangle_; }
    bool canPreview() const override { return true; }

private:
    Rectangle rectangle_;
};
