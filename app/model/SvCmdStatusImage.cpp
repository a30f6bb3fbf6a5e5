#include "model/SvCmdStatusImage.h"

#include "engine/SorvaneFacade.h"
#include "model/KwModel.h"
#include "model/KwStatusArray.h"
#include "model/SegmentationStuff.h"
#include "model/TsSourceImage.h"

#include <QCoreApplication>

SvCmdNewStatusImage::SvCmdNewStatusImage(KwModel* model)
    : SorvaneCommand(model, QCoreApplication::translate("SvCmdNewStatusImage", "Creating New Status Image..."))
{
}

bool SvCmdNewStatusImage::prepare()
{
    library_ = model()->library();
    return model()->workspaceDescriptor(&workspace_, &reduction_);
}

void SvCmdNewStatusImage::execute()
{
    // A camera photo's workspace image may still be on its way: its pixels are read once
    // they are written. A reduction that failed leaves no status image (it was logged).
    if (reduction_.pending() && !reduction_.wait()) {
        result_ = SvResult::NotDone;
        return;
    }
    image_ = sorvaneFacade().newStatusImage(library_, workspace_.width, workspace_.height, workspace_.rowBytes,
                                            SvPixelType::Rgba8, workspace_.data);
}

void SvCmdNewStatusImage::hasFinished()
{
    // The image was closed while this ran (it may wait a second for a camera photo's
    // workspace pixels): the engine keeps the status image until the library finishes, and
    // the closed document takes none.
    if (!model()->sourceImage())
        return;
    model()->setStatusImage(image_);
    model()->signalDirtyImageSlot(KeepPatchPreview);
}

SvCmdSetStatus::SvCmdSetStatus(KwModel* model, const QImage& statusImage)
    : SorvaneCommand(model, QCoreApplication::translate("SvCmdSetStatus", "Setting Status Image...")),
      statusImage_(statusImage)
{
    result_ = SvResult::NotDone;
}

bool SvCmdSetStatus::prepare()
{
    session_ = model()->segmentation()->session();
    image_ = model()->statusImage();
    record_ = statusRecord(statusImage_);
    return session_ != nullptr;
}

void SvCmdSetStatus::execute()
{
    result_ = sorvaneFacade().setStatus(image_, session_, &record_);
    changed_.add(session_, result_);
}

void SvCmdSetStatus::hasFinished()
{
    checkLibraryAlive();
    model()->statusArray()->statusImageUpdated(changed_);
    model()->signalDirtyImageSlot(KeepPatchPreview);
}

SvCmdDeleteStatusImage::SvCmdDeleteStatusImage(KwModel* model)
    : SorvaneCommand(model, QCoreApplication::translate("SvCmdDeleteStatusImage", "Deleting Status Image...")),
      image_(model->statusImage())
{
    result_ = SvResult::NotDone;
    model->setStatusImage(nullptr);
}

void SvCmdDeleteStatusImage::execute()
{
    result_ = image_ ? SvResult::Ok : SvResult::BadImage;
}

void SvCmdDeleteStatusImage::hasFinished()
{
    checkLibraryAlive();
    model()->setStatusImage(nullptr);
    model()->signalDirtyImageSlot(KeepPatchPreview);
}
