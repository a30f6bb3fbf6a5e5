#include "model/KwRegion.h"

#include "engine/SorvaneThread.h"
#include "model/KwModel.h"
#include "model/Shape.h"
#include "model/SvCmdSelect.h"
#include "model/SvCmdSession.h"
#include "model/TsSourceImage.h"

#include <QPointer>

#include <memory>

namespace {

// The inside only: a pen would widen the Patch past its outline.
QPen maskPen() { return QPen(Qt::NoPen); }
QBrush maskBrush() { return QBrush(Qt::SolidPattern); }

} // namespace

KwRegion::KwRegion(KwModel* model) : ArrowTarget(model), segmentation_(this) {}

KwRegion::KwRegion(KwModel* model, const QVariantMap& regionMap)
    : ArrowTarget(model),
      segmentation_(regionMap.value("smeg_").toMap(), this),
      blending_(regionMap.value("blendage_").toMap().value("bos_").toMap()),
      protected_(regionMap.value("isProtected_").toBool())
{
}

QVariantMap KwRegion::toVariant() const
{
    return {{"smeg_", segmentation_.toVariant()},
            {"blendage_", QVariantMap{{"bos_", blending_.toVariant()}}},
            {"isProtected_", protected_}};
}

KwRegion::~KwRegion()
{
    model()->forgetTarget(this); // also when deleted directly, no list keeps it
}

void KwRegion::setMask(const QImage& mask)
{
    // Its own bytes: a preview writes into them in place, where the sub-session reads them.
    QImage own = mask.copy();
    own.setOffset(mask.offset());
    pixelState_.adopt(own);
}

PixelState& KwRegion::pixelState()
{
    Shape* outline = shape();
    return outline ? outline->pixelState() : pixelState_;
}

PixelState& KwRegion::renderedState()
{
    Shape* outline = shape();
    if (!outline)
        return pixelState_;
    outline->pixelState().image(*outline, maskPen(), maskBrush());
    return outline->pixelState();
}

bool KwRegion::coversWorkspacePixel()
{
    Shape* outline = shape();
    if (!outline)
        return !mask().isNull();
    // Rendered apart from the pixel state: the sub-session renders its own when it begins,
    // over the workspace image the session opens with.
    return !outline->render(maskPen(), maskBrush()).isNull();
}

const SvStatusRecord* KwRegion::maskRecord()
{
    return renderedState().renderedRecord();
}

QImage KwRegion::paintShape()
{
    return renderedState().renderedImage();
}

ImageRectF KwRegion::bounds() const
{
    if (const_cast<KwRegion*>(this)->shape())
        return ArrowTarget::bounds();
    const QImage& m = mask();
    if (m.isNull())
        return {};
    const ImageRectF workspace{double(m.offset().x()), double(m.offset().y()), double(m.width()), double(m.height())};
    return model()->workspaceToImageRect(workspace);
}

void KwRegion::activate()
{
    model()->setActiveRegion(this, KwModel::Permanent);
    model()->setActiveForcedEdge(nullptr);
}

void KwRegion::restartSession()
{
    model()->cancelPendingAnalysis(segmentation_);
    endSession(nullptr);
    model()->setActiveRegion(this, KwModel::Permanent);
    beginSession();
}

bool KwRegion::isActive() const
{
    return model()->activeRegion() == this;
}

// An idle queue runs the command's prepare at once, and a mask that covers no pixel fails
// there: the Patch is then deleted before submitCommand returns.
void KwRegion::beginSession()
{
    const QPointer<KwRegion> alive(this);
    submitCommand(new SvCmdBeginSubSession(model(), this, nullptr));
    if (!alive)
        return;
    if (segmentation_.isChecked())
        segmentation_.analyseImage(nullptr);
    if (protected_)
        protect();
}

void KwRegion::setProtected(bool on)
{
    protected_ = on;
    if (on)
        protect();
    else
        model()->reapplyProtections();
    emit model()->protectionChanged(this);
}

void KwRegion::protect()
{
    submitCommand(new SvCmdProtect(model(), this));
}

void KwRegion::addToModel()
{
    model()->addRegion(this);
}

void KwRegion::beginSubSession(QObject* owned)
{
    const QPointer<KwRegion> alive(this); // see beginSession
    submitCommand(new SvCmdBeginSubSession(model(), this, owned));
    if (alive && model()->hasRegion(this))
        activate();
}

void KwRegion::endSession(QObject* toDelete)
{
    segmentation_.clearEdgeOutlines();
    model()->signalDirtyImageSlot(KeepPatchPreview);
    if (protected_) {
        // Every mark goes and the other protected Patches are protected again.
        protected_ = false;
        model()->reapplyProtections();
        protected_ = true;
    }
    // Last: without a thread, or with a command that finishes at once, this may be deleted.
    if (toDelete == this)
        submitCommand(new SvCmdEndSession(model(), this));
    else if (toDelete)
        submitCommand(new SvCmdEndSession(model(), &segmentation_, std::shared_ptr<QObject>(toDelete)));
    else if (Shape* outline = shape()) // the command holds the mask until the sub-session ended
        submitCommand(new SvCmdEndSession(model(), &segmentation_, outline));
    else // the engine reads the mask's bytes until the sub-session ended
        submitCommand(new SvCmdEndSession(model(), &segmentation_, std::make_shared<QImage>(mask())));
}

void KwRegion::sessionHasBegun(SvSession* subSession)
{
    if (Shape* outline = shape())
        outline->rebuildOutline(subSession);
    emit model()->rectDirty(bounds(), DirtyGrow2, KeepPatchPreview);
}

namespace {
KwRegion::PreviewRenderer& previewRenderer()
{
    static KwRegion::PreviewRenderer renderer;
    return renderer;
}
} // namespace

void KwRegion::setPreviewRenderer(PreviewRenderer renderer)
{
    previewRenderer() = std::move(renderer);
}

void KwRegion::previewCutout()
{
    if (canPreview() && previewRenderer())
        previewRenderer()(this);
}
