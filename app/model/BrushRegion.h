#pragma once

#include "model/Brushing.h"
#include "model/KwRegion.h"

/// A brushed Patch: its outline is a copy of the stroke it was painted with (the same image
/// data, bounds and colour). Brush Patches are deleted whenever the sessions close. GUI
/// thread.
class BrushRegion : public KwRegion {
    Q_OBJECT
public:
    /// Copies stroke; joins the model's Patches.
    BrushRegion(KwModel* model, const Brushing& stroke);
    /// From a project's Patch map ("KwRegion", "brushing_"); not added to the model.
    BrushRegion(KwModel* model, const QVariantMap& map);
    static KwRegion* fromVariant(KwModel* model, const QVariantMap& map) { return new BrushRegion(model, map); }

    /// {"type": 2, "KwRegion": the region map, "brushing_": the stroke's map}.
    QVariantMap toVariant() const override;

    Brushing& brushing() { return brushing_; }
    Shape* shape() override { return &brushing_; }
    bool isBrushRegion() const override { return true; }
    bool canPreview() const override { return true; }

private:
    Brushing brushing_;
};
