#include "model/BrushRegion.h"

// The stroke's image bytes are shared (QImage), its pixel state is not: the Patch renders
// its own mask. The stroke has no traced outline of its own; the Patch takes one from its
// sub-session.
BrushRegion::BrushRegion(KwModel* model, const Brushing& stroke) : KwRegion(model), brushing_(stroke)
{
    addToModel();
}

BrushRegion::BrushRegion(KwModel* model, const QVariantMap& map)
    : KwRegion(model, map.value("KwRegion").toMap()), brushing_(map.value("brushing_").toMap())
{
}

QVariantMap BrushRegion::toVariant() const
{
    return {{"type", int(BrushPatchType)}, {"KwRegion", KwRegion::toVariant()}, {"brushing_", brushing_.toVariant()}};
}
