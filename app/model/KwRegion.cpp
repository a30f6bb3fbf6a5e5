#include "model/KwRegion.h"

#include "model/KwModel.h"
#include "model/SorvaneThread.h"
#include "model/SvCmdSession.h"
#include "model/TsSourceImage.h"

KwRegion::KwRegion(KwModel* model) : model_(model), segmentation_(this) {}

KwRegion::~KwRegion() = default;

void KwRegion::setMask(const QImage& mask)
{
    mask_ = mask;
    record_ = statusRecord(mask_);
}

const SvStatusRecord* KwRegion::maskRecord()
{
    return record_.data ? &record_ : nullptr;
}

ImageRectF KwRegion::bounds() const
{
    if (mask_.isNull())
        return {};
    const ImageRectF workspace{double(mask_.offset().x()), double(mask_.offset().y()), double(mask_.width()),
                               double(mask_.height())};
    return model_->workspaceToImageRect(workspace);
}

void KwRegion::addToModel()
{
    model_->addRegion(this);
}

void KwRegion::beginSubSession(QObject* owned)
{
    submitCommand(new SvCmdBeginSubSession(model_, this, owned));
}

void KwRegion::endSession(QObject* toDelete)
{
    model_->signalDirtyImageSlot(KeepPatchPreview);
    // Last: without a thread, or with a command that finishes at once, this may be deleted.
    if (toDelete == this)
        submitCommand(new SvCmdEndSession(model_, this));
    else
        submitCommand(new SvCmdEndSession(model_, &segmentation_, std::shared_ptr<QObject>(toDelete)));
}

void KwRegion::sessionHasBegun(SvSession*)
{
    emit model_->rectDirty(bounds(), DirtyGrow2, KeepPatchPreview);
}
