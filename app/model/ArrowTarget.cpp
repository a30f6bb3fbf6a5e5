/*
 * Turns a stored project map back into a pickable target by dispatching on its type number, and
 * supplies the default outline colour and bounds that build on the subclass's isActive() and
 * shape(). Patch makers must be installed before a map of their kind is restored.
 */
#include "model/ArrowTarget.h"

#include "model/ForcedEdge.h"
#include "model/KwRegion.h"
#include "model/Shape.h"
#include "support/PersistentOptions.h"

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
    // The cast is needed because shape() is a non-const virtual.
    auto* shape = const_cast<ArrowTarget*>(this)->shape();
    return shape ? shape->bounds() : ImageRectF{};
}

namespace {

// Indexed by project type 0 to 2; a null slot means no maker is installed.
ArrowTarget::PatchMaker thePatchMakers[3] = {}; // GUI thread

} // namespace

void ArrowTarget::setPatchMaker(int type, PatchMaker maker)
{
    if (type >= RectPatchType && type <= BrushPatchType)
        thePatchMakers[type] = maker;
}

ArrowTarget* ArrowTarget::fromVariantMap(KwModel* model, const QVariant& stored)
{
    const QVariantMap map = stored.toMap();
    // A missing or non-numeric "type" converts to 0, so it takes the rectangle path.
    const int type = map.value("type").toInt();
    if (type == ForcedEdgeType) {
        auto* edge = new ForcedEdge(model, map);
        if (!edge->polygon().points().isEmpty())
            return edge;
        delete edge;
        return nullptr;
    }
    // The range tests must come first, since they guard the array index.
    if (type < RectPatchType || type > BrushPatchType || !thePatchMakers[type])
        return nullptr;
    return thePatchMakers[type](model, map);
}
