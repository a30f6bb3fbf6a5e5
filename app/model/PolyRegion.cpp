/*
 * Builds a polygon Patch from one point, joining the model at once, or from a project map without
 * joining it, and saves it again.
 */
#include "model/PolyRegion.h"

PolyRegion::PolyRegion(KwModel* model, double x, double y) : KwRegion(model), polygon_({x, y}, true)
{
    addToModel();
}

PolyRegion::PolyRegion(KwModel* model, const QVariantMap& map)
    : KwRegion(model, map.value("KwRegion").toMap()), polygon_(map.value("poly_").toMap())
{
}

QVariantMap PolyRegion::toVariant() const
{
    return {{"type", int(PolyPatchType)}, {"KwRegion", KwRegion::toVariant()}, {"poly_", polygon_.toVariant()}};
}
