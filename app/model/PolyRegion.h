#pragma once

#include "model/KwRegion.h"
#include "model/Polygon.h"

/// A polygon Patch: its outline is a closed ts::Polygon in image coordinates. GUI thread.
class PolyRegion : public KwRegion {
    Q_OBJECT
public:
    /// A closed polygon of the one point (x, y); joins the model's Patches.
    PolyRegion(KwModel* model, double x, double y);
    /// From a project's Patch map ("KwRegion", "poly_"); not added to the model.
    PolyRegion(KwModel* model, const QVariantMap& map);
    static KwRegion* fromVariant(KwModel* model, const QVariantMap& map) { return new PolyRegion(model, map); }

    /// {"type": 1, "KwRegion": the region map, "poly_": the polygon's map}.
    QVariantMap toVariant() const override;

    ts::Polygon& polygon() { return polygon_; }
    Shape* shape() override { return &polygon_; }
    bool canPreview() const override { return true; }

private:
    ts::Polygon polygon_;
};
