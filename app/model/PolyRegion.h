#pragma once

#include "model/KwRegion.h"
#include "model/Polygon.h"

/// A polygon Patch: its outline is a closed ts::Polygon in image coordinates. GUI thread.
class PolyRegion : public KwRegion {
    Q_OBJECT
public:
    /// A closed polygon of the one point (x, y); joins the model's Patches.
    PolyRegion(KwModel* model, double x, double y);

    ts::Polygon& polygon() { return polygon_; }
    Shape* shape() override { return &polygon_; }
    bool canPreview() const override { return true; }

private:
    ts::Polygon polygon_;
};
