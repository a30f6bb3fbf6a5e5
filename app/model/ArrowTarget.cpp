#include "model/ArrowTarget.h"

#include "model/Shape.h"
#include "shell/PersistentOptions.h"

ArrowTarget::ArrowTarget(KwModel* model) : model_(model) {}

ArrowTarget::~ArrowTarget() = default;

QColor ArrowTarget::outlineColour() const
{
    const bool active = isActive();
    if (PersistentOptions* options = PersistentOptions::instance())
        return options
            ->colour(active ? PersistentOptions::ActivePatchOrForcedEdge : PersistentOptions::PatchOrForcedEdge)
            .color();
    // The named colours' defaults, before the preferences exist.
    return active ? QColor(255, 255, 0) : QColor(128, 128, 0);
}

ImageRectF ArrowTarget::bounds() const
{
    auto* shape = const_cast<ArrowTarget*>(this)->shape();
    return shape ? shape->bounds() : ImageRectF{};
}
