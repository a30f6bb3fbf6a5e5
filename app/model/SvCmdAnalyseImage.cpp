#include "model/SvCmdAnalyseImage.h"

#include "engine/SorvaneFacade.h"
#include "engine/SorvaneThread.h"
#include "model/KwModel.h"
#include "model/KwRegion.h"
#include "model/SegmentationStuff.h"
#include "model/SvCmdSession.h"
#include "support/Logger.h"

#include <QCoreApplication>

namespace {

QString analysisName(bool patch)
{
    return patch ? QCoreApplication::translate("SvCmdAnalyseImage", "Finding Edges in Patch...")
                 : QCoreApplication::translate("SvCmdAnalyseImage", "Finding Edges in Image...");
}

} // namespace

SvCmdAnalyseImage::SvCmdAnalyseImage(KwModel* model, KwRegion* region, SegmentationStuff* stuff)
    : SorvaneCommand(model, analysisName(region != nullptr)), stuff_(stuff),
      tolerance_(EDOs::toleranceOf(stuff->options().sensitivity.applied)),
      edgeWidth_(stuff->options().width.applied),
      contrastAndTexture_(
          EDOs::contrastAndTextureOf(stuff->options().contrast.applied, stuff->options().texture.applied))
{
    result_ = SvResult::NotDone;
}

SvCmdAnalyseImage::~SvCmdAnalyseImage() = default;

SorvaneCommand* SvCmdAnalyseImage::make(KwModel* model, KwRegion* region, SegmentationStuff* stuff)
{
    return new SvCmdAnalyseImage(model, region, stuff);
}

QString SvCmdAnalyseImage::parameters() const
{
    return handleText(analysisSession_);
}

bool SvCmdAnalyseImage::prepare()
{
    if (!stuff_)
        return false;
    analysisSession_ = stuff_->analysisSession();
    if (!analysisSession_) {
        parent_ = model()->segmentation()->session();
        KwRegion* region = stuff_->owner();
        const SvStatusRecord* record = region ? region->maskRecord() : nullptr;
        if (!parent_ || !record)
            return false;
        // The engine reads the mask for the new sub-session's life: the bytes stay with it
        // (the Patch's pixel state keeps them; a copy here would die with the command).
        record_ = *record;
    }
    stuff_->clearEdgeOutlines();
    model()->signalDirtyImageSlot(KeepPatchPreview);
    return true;
}

void SvCmdAnalyseImage::execute()
{
    // analysisSession_ is what parameters() logs, also on the GUI thread while this runs (a
    // cancel): a sub-session made here joins it only in hasFinished.
    SvSession* session = analysisSession_;
    if (!session) {
        // Beginning the Patch's own session is quick; its closing 100 must not fill the bar.
        SorvaneThread::setProgressShare(0, 0);
        newSubSession_ = sorvaneFacade().beginSubSession(parent_, &record_, 1);
        session = newSubSession_;
        appLog() << QStringLiteral("SvBeginSubSession (for analysis) finished (%1)").arg(handleText(newSubSession_));
        if (!session)
            return;
    }
    result_ = sorvaneFacade().setEdgeDetectionParameters(session, tolerance_, edgeWidth_, contrastAndTexture_);
    SorvaneThread::setProgressShare(0, 100);
    if (result_ == SvResult::Ok)
        result_ = sorvaneFacade().analyseImage(session, &SorvaneThread::progressCallback);
}

void SvCmdAnalyseImage::hasFinished()
{
    if (newSubSession_)
        analysisSession_ = newSubSession_;
    checkLibraryAlive();
    if (newSubSession_) {
        if (stuff_)
            stuff_->setAnalysisSession(newSubSession_);
        else
            submitCommand(new SvCmdEndSession(model(), newSubSession_, nullptr, nullptr, nullptr));
    }
    if (!stuff_)
        return;
    if (result_ != SvResult::Ok || !analysisSession_) {
        stuff_->options().restoreSavedAll();
        return;
    }
    emit model()->smegChanged();
    stuff_->refreshOutlines();
}
