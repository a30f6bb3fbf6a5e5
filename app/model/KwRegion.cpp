#include "model/KwRegion.h"

#include "model/KwModel.h"
#include "model/SorvaneThread.h"
#include "model/SvCmdSelect.h"
#include "model/SvCmdSession.h"
#include "model/TsSourceImage.h"

#include <memory>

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

const SvStatusRecord* KwRegion::maskRecord()
{
    return pixelState_.renderedRecord();
}

ImageRectF KwRegion::bounds() const
{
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

void KwRegion::beginSession()
{
    submitCommand(new SvCmdBeginSubSession(model(), this, nullptr));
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
    submitCommand(new SvCmdBeginSubSession(model(), this, owned));
    if (model()->hasRegion(this))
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
    else // the engine reads the mask's bytes until the sub-session ended
        submitCommand(new SvCmdEndSession(model(), &segmentation_, std::make_shared<QImage>(mask())));
}

void KwRegion::sessionHasBegun(SvSession*)
{
    emit model()->rectDirty(bounds(), DirtyGrow2, KeepPatchPreview);
}
