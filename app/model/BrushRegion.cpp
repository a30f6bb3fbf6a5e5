#include "model/BrushRegion.h"

// The stroke's image bytes are shared (QImage), its pixel state is not: the Patch renders
// its own mask. The stroke has no traced outline of its own; the Patch takes one from its
// sub-session.
BrushRegion::BrushRegion(KwModel* model, const Brushing& stroke) : KwRegion(model), brushing_(stroke)
{
    addToModel();
}
