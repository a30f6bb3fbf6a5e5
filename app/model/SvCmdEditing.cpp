/*
 * Runs the cleaning and auto-filling of status pixels as engine commands. The constructors and
 * prepare gather settings, sessions and the status image; execute works from these, opens an undo
 * step on the main session and collects the changed pixels. hasFinished then passes that
 * collection to the status array and signals the image dirty.
 */
#include "model/SvCmdEditing.h"

#include "engine/SorvaneFacade.h"
#include "engine/SorvaneThread.h"
#include "model/BlendingStuff.h"
#include "model/KwModel.h"
#include "model/KwRegion.h"
#include "model/KwStatusArray.h"
#include "model/SegmentationStuff.h"
#include "model/ToolValues.h"

#include <QCoreApplication>

#include <algorithm>
#include <bit>

namespace {

// Other bits in classes_ are left out of the count, as the loop in execute passes over them too;
// the progress shares then add up to the full bar.
constexpr int kCleanableClasses = SvPixelStatus::Keep | SvPixelStatus::Delete | SvPixelStatus::Complex;

} // namespace

SvCmdDespeckleSelection::SvCmdDespeckleSelection(KwModel* model, int classes)
    : SorvaneCommand(model, QCoreApplication::translate("SvCmdDespeckleSelection", "Cleaning...")),
      classes_(classes), strength_(std::uint8_t(std::clamp(toolvalues::cleanStrength(), 0, 255)))
{
}

bool SvCmdDespeckleSelection::prepare()
{
    session_ = model()->segmentation()->session();
    image_ = model()->statusImage();
    if (session_)
        box_ = {session_->x, session_->y, session_->width, session_->height, 0, SvPixelStatus::Outside, nullptr};
    return session_ != nullptr;
}

void SvCmdDespeckleSelection::execute()
{
    const SorvaneFacade& engine = sorvaneFacade();
    // Without an undo step nothing is touched, and changed_ stays empty.
    if ((result_ = engine.beginUndoStep(session_)) != SvResult::Ok)
        return;
    if (classes_ == 0) {
        result_ = engine.despeckleSelection(image_, session_, strength_);
        changed_.add(session_, result_);
        return;
    }
    // Each class's selection and clean-up take equal parts of the bar.
    const int classes = std::popcount(unsigned(classes_ & kCleanableClasses));
    int step = 0;
    const auto nextShare = [&step, classes] {
        // Two classes make four shares: 0 to 25, 25 to 50, 50 to 75 and 75 to 100. Each end is
        // computed like the next start, so rounding leaves no gap with three classes either.
        SorvaneThread::setProgressShare(50 * step / classes, 50 * (step + 1) / classes);
        ++step;
    };
    for (const int c : {SvPixelStatus::Keep, SvPixelStatus::Delete, SvPixelStatus::Complex}) {
        if (!(classes_ & c))
            continue;
        nextShare();
        result_ = engine.select(SvSelectMode::Exact, image_, session_, &box_, c, c, 0.0f,
                                &SorvaneThread::progressCallback);
        changed_.add(session_, result_);
        nextShare();
        if (result_ == SvResult::Ok) {
            result_ = engine.despeckleSelection(image_, session_, strength_);
            changed_.add(session_, result_);
        }
        // Changes from classes already cleaned stay in changed_, so hasFinished still reports
        // them.
        if (result_ != SvResult::Ok)
            return; // a cancel or failure ends the whole clean
    }
}

void SvCmdDespeckleSelection::hasFinished()
{
    // Throws when the library has died, which skips the update and the signal below.
    checkLibraryAlive();
    model()->statusArray()->statusImageUpdated(changed_);
    model()->signalDirtyImageSlot(KeepPatchPreview);
}

// forPatch_ is kept beside the guarded pointer because stuff_ turns null when its object is
// destroyed; prepare can then refuse the command instead of filling the whole image.
SvCmdAutoFill::SvCmdAutoFill(KwModel* model, KwRegion* region, int fillChoice)
    : SorvaneCommand(model, QCoreApplication::translate("SvCmdAutoFill", "Auto-Filling...")),
      stuff_(region ? &region->segmentation() : nullptr), forPatch_(region != nullptr), fillChoice_(fillChoice),
      autoBlendWidth_(model->blending()->autoBlueWidthF_)
{
}

QString SvCmdAutoFill::parameters() const
{
    return handleText(patchSession_ ? patchSession_ : mainSession_);
}

bool SvCmdAutoFill::prepare()
{
    mainSession_ = model()->segmentation()->session();
    image_ = model()->statusImage();
    if (forPatch_) {
        if (!stuff_)
            return false;
        // The analysis session is preferred, and the Patch's own session serves when there is
        // none.
        patchSession_ = stuff_->analysisSession() ? stuff_->analysisSession() : stuff_->session();
        if (!patchSession_)
            return false;
    }
    return mainSession_ != nullptr;
}

void SvCmdAutoFill::execute()
{
    const SorvaneFacade& engine = sorvaneFacade();
    result_ = engine.beginUndoStep(mainSession_);
    if (!forPatch_) {
        result_ = engine.autoFill(image_, mainSession_, nullptr, fillChoice_, autoBlendWidth_);
        changed_.add(mainSession_, result_);
        return;
    }
    // Each step runs whatever the one before answered; the last answer counts.
    result_ = engine.pullStatusFromParent(image_, patchSession_);
    changed_.add(patchSession_, result_);
    // Fills the statuses just pulled from the parent. The result reaches the main session only
    // through the push that follows, so the three calls must keep this order.
    result_ = engine.autoFill(image_, patchSession_, nullptr, fillChoice_, autoBlendWidth_);
    changed_.add(patchSession_, result_);
    result_ = engine.pushStatusToParent(image_, patchSession_);
    changed_.add(mainSession_, result_); // the parent's statuses
}

void SvCmdAutoFill::hasFinished()
{
    checkLibraryAlive();
    model()->statusArray()->statusImageUpdated(changed_);
    model()->signalDirtyImageSlot(KeepPatchPreview);
}
