#include "model/RectRegion.h"

RectRegion::RectRegion(KwModel* model, double x, double y) : KwRegion(model), rectangle_(true, {x, y})
{
    addToModel();
}
