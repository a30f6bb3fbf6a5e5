/*
 * Builds a rectangle Patch from a point or a stored map, snapping in both cases, and nests the
 * base class's map beside the rectangle's when saving.
 */
#include "model/RectRegion.h"

RectRegion::RectRegion(KwModel* model, double x, double y) : KwRegion(model), rectangle_(true, {x, y})
{
    // Comes last, when rectangle_ is already built.
    addToModel();
}

RectRegion::RectRegion(KwModel* model, const QVariantMap& map)
    : KwRegion(model, map.value("KwRegion").toMap()), rectangle_(map.value("rectangle_").toMap(), true)
{
}

QVariantMap RectRegion::toVariant() const
{
    return {{"type", int(RectPatchType)}, {"KwRegion", KwRegion::toVariant()}, {"rectangle_", rectangle_.toVariant()}};
}
