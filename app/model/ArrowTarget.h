#pragma once

#include "model/ImageRectF.h"

#include <QColor>
#include <QObject>
#include <QVariantMap>

class ForcedEdge;
class KwModel;
class KwRegion;
class Shape;

/// What the arrow tool picks: a Patch (KwRegion) or a forced edge. Each knows its outline,
/// how to become active, and how to apply itself to the engine when a session (re)opens.
/// GUI thread.
class ArrowTarget : public QObject {
    Q_OBJECT
public:
    explicit ArrowTarget(KwModel* model);
    ~ArrowTarget() override;

    /// The project map of the target: {"type" 0 rectangle, 1 polygon, 2 brush Patch, 3 forced
    /// edge, and the kind's keys}. A target no project kind stands for answers a map
    /// without "type" (saved projects leave it out).
    virtual QVariantMap toVariant() const { return {}; }
    /// Builds a target from its project map by "type": a Patch through the maker its kind
    /// installed, a forced edge directly; neither is added to the model (the loader adds
    /// them). Null for another type, a kind without maker, or a forced edge without points.
    static ArrowTarget* fromVariantMap(KwModel* model, const QVariant& stored);

    /// The project types.
    enum ProjectType : int { RectPatchType = 0, PolyPatchType = 1, BrushPatchType = 2, ForcedEdgeType = 3 };
    /// Restores a Patch of one kind from its whole ArrowTarget map.
    using PatchMaker = KwRegion* (*)(KwModel* model, const QVariantMap& map);
    /// Each Patch kind installs its maker for its type (0, 1 or 2); null removes it.
    static void setPatchMaker(int type, PatchMaker maker);

    KwModel* model() const { return model_; }

    /// The outline; null for a Patch whose mask is set directly.
    virtual Shape* shape() { return nullptr; }
    virtual KwRegion* asRegion() { return nullptr; }
    virtual ForcedEdge* asForcedEdge() { return nullptr; }
    virtual bool isBrushRegion() const { return false; }
    virtual bool isForcedEdge() const { return false; }
    virtual void activate() = 0;
    /// The outline changed.
    virtual void restartSession() = 0;
    /// "Active Patch or Forced Edge" while active, else "Patch or Forced Edge".
    virtual QColor outlineColour() const;
    virtual bool isActive() const = 0;
    /// Applies the target to the engine's new session.
    virtual void beginSession() = 0;
    /// The outline's bounds in image coordinates; empty without an outline.
    virtual ImageRectF bounds() const;

private:
    KwModel* model_;
};
