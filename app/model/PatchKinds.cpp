/*
 * Hands ArrowTarget a fromVariant function for each Patch type, so that a stored Patch can be
 * rebuilt from its type.
 */
#include "model/PatchKinds.h"

#include "model/BrushRegion.h"
#include "model/PolyRegion.h"
#include "model/RectRegion.h"

void registerPatchKinds()
{
    ArrowTarget::setPatchMaker(ArrowTarget::RectPatchType, &RectRegion::fromVariant);
    ArrowTarget::setPatchMaker(ArrowTarget::PolyPatchType, &PolyRegion::fromVariant);
    ArrowTarget::setPatchMaker(ArrowTarget::BrushPatchType, &BrushRegion::fromVariant);
}
