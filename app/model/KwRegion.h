#pragma once

#include <functional>

#include "engine/EngineTypes.h"
#include "model/ArrowTarget.h"
#include "model/BlendingStuff.h"
#include "model/ImageRectF.h"
#include "model/PixelState.h"
#include "model/SegmentationStuff.h"

#include <QImage>

class KwModel;

/// A Patch: a region of the image with its own sub-session (its SegmentationStuff's
/// session), edge-finding options, blend settings and protection. The engine reads the
/// Patch's mask record in place for the sub-session's life.
///
/// The Patch kinds (RectRegion, PolyRegion, BrushRegion) render their mask from their shape,
/// whose PixelState holds it; a Patch without a shape has its mask set directly (setMask):
/// an Indexed8 image of workspace pixels, non-zero inside the Patch, whose QImage offset
/// places it in the workspace.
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

    /// Takes a copy of mask (its offset included) as the rendered mask of a Patch without
    /// a shape.
    void setMask(const QImage& mask);
    /// The mask as rendered so far (null before rendering).
    const QImage& mask() const { return const_cast<KwRegion*>(this)->pixelState().renderedImage(); }
    /// The engine record of the mask, the shape rendered first when it has not been; null
    /// when the mask covers no pixel of the workspace.
    virtual const SvStatusRecord* maskRecord();
    /// Whether the mask covers a pixel of the workspace, which a sub-session needs to
    /// begin (SvCmdBeginSubSession deletes a Patch whose mask has none). Nothing is kept of
    /// the rendering.
    bool coversWorkspacePixel();
    /// The mask image the cut-out's Patch records and highlights read, rendered first when
    /// it has not been (null: none).
    virtual QImage paintShape();
    /// The mask with its preview bookkeeping: the shape's, else the Patch's own.
    PixelState& pixelState();
    /// The shape's bounds; for a Patch without a shape, the mask's, in image coordinates.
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
    /// Previews the cut-out inside the Patch through the preview renderer (the canvas's
    /// preview tool, installed by the main window); nothing when the Patch cannot preview.
    virtual void previewCutout();
    using PreviewRenderer = std::function<void(KwRegion*)>;
    static void setPreviewRenderer(PreviewRenderer renderer);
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
    /// The sub-session began (SvCmdBeginSubSession): the shape takes the sub-session's traced
    /// outline, which is repainted.
    virtual void sessionHasBegun(SvSession* subSession);

private:
    /// Renders the shape's mask when it has not been; the pixel state that holds it.
    PixelState& renderedState();

    SegmentationStuff segmentation_;
    BlendingStuff blending_;
    bool protected_ = false;
    PixelState pixelState_;
};
