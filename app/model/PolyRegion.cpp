#include "model/PolyRegion.h"

PolyRegion::PolyRegion(KwModel* model, double x, double y) : KwRegion(model), polygon_({x, y}, true)
{
    addToModel();
}
