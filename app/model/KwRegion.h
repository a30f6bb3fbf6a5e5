#pragma once

#include "model/ArrowTarget.h"
#include "model/ImageRectF.h"
#include "model/PixelState.h"
#include "model/SegmentationStuff.h"
#include "shell/BlendingStuff.h"

#include <Sorvane.h>

#include <QImage>

class KwModel;

/// A Patch: a region of the image with its own sub-session (its SegmentationStuff's
/// session), edge-finding options, blend settings and protection. The engine reads the
/// Patch's mask record in place for the sub-session's life.
///
/// This is the core the commands need; the Patch kinds render their mask from their shape.
/// Here the mask is set directly: an Indexed8 image of workspace pixels, non-zero inside the
/// Patch, whose QImage offset places it in the workspace.
class KwRegion : public ArrowTarget {
    Q_OBJECT
public:
    explicit KwRegion(KwModel* model);
    /// From a project's region map: the Patch's edge finding from "smeg_", its blend
    /// settings from "blendage_" ({"bos_": settings}), the protection from "isProtected_".
    /// The Patch kinds pass the map under their "KwRegion" key.
    KwRegion(KwModel* model, const QVariantMap& regionMap);
    ~KwRegion() override;

    /// The region map (the keys above). A Patch kind's toVariant nests it under "KwRegion"
    /// beside "type" and its shape; this plain form has no "type".
    QVariantMap toVariant() const override;

    SegmentationStuff& segmentation() { return segmentation_; }
    const SegmentationStuff& segmentation() const { return segmentation_; }
    BlendingStuff& blending() { return blending_; }
    const BlendingStuff& blending() const { return blending_; }

    /// Takes a copy of mask (its offset included) as the Patch's rendered mask.
    void setMask(const QImage& mask);
    const QImage& mask() const { return pixelState_.renderedImage(); }
    /// The engine record of the mask, or null when there is none.
    virtual const SvStatusRecord* maskRecord();
    /// The mask image the cut-out's Patch records and highlights read (null: none).
    virtual QImage paintShape() { return mask(); }
    /// The mask with its preview bookkeeping.
    PixelState& pixelState() { return pixelState_; }
    /// The Patch's outline bounds in image coordinates; empty without a mask.
    ImageRectF bounds() const override;

    KwRegion* asRegion() override { return this; }
    /// Makes this the active Patch; no forced edge stays active.
    void activate() override;
    /// The outline changed: a pending analysis goes, the sub-session is begun again.
    void restartSession() override;
    bool isActive() const override;
    /// Begins the sub-session again (a session opened): analysis when analysed separately,
    /// protection when protected.
    void beginSession() override;
    virtual bool canPreview() const { return false; }
    virtual void previewCutout() {}
    virtual KwRegion* joinedWith(KwRegion*) { return nullptr; }

    bool isProtected() const { return protected_; }
    /// Stores the flag and (un)protects through the engine; emits KwModel::protectionChanged.
    void setProtected(bool on);
    /// Submits the protection of the Patch's pixels.
    void protect();

    /// Appends the Patch to the model's list.
    void addToModel();
    /// Submits the sub-session's beginning; owned (or null) is deleted with the command.
    /// Then, when listed, the Patch becomes active.
    void beginSubSession(QObject* owned = nullptr);
    /// Submits the sub-session's end; toDelete (this Patch for a deletion) is deleted after.
    /// A protected Patch's mark goes with the session.
    void endSession(QObject* toDelete);
    /// The sub-session began (SvCmdBeginSubSession): repaints the outline.
    virtual void sessionHasBegun(SvSession* subSession);

private:
    SegmentationStuff segmentation_;
    BlendingStuff blending_;
    bool protected_ = false;
    PixelState pixelState_;
};
