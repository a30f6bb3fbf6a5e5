#pragma once

#include "model/ImageRectF.h"

#include <QColor>
#include <QObject>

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
