/*
 * Reduces a stroke, a region, the whole image or a forced edge to one session and one status
 * record in prepare(), so that execute() can run the same engine calls for all of them. What
 * execute() needs is copied beforehand, because the objects on the model's side may change or go
 * in the meantime. In a Patch's scope the statuses are pulled from the parent before the selection
 * and pushed back after it. The changes gathered in changed_ then go to the model's status array
 * in hasFinished(). SvCmdProtect follows the same three stages with a single select in the main
 * session.
 */
#include "model/SvCmdSelect.h"

#include "engine/SorvaneFacade.h"
#include "engine/SorvaneThread.h"
#include "model/BlendingStuff.h"
#include "model/Brushing.h"
#include "model/ForcedEdge.h"
#include "model/KwModel.h"
#include "model/KwRegion.h"
#include "model/KwStatusArray.h"
#include "model/SegmentationStuff.h"
#include "model/ToolValues.h"
#include "model/TsSourceImage.h"

#include <QCoreApplication>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("SvCmdSelect", text);
}

// The session's whole box, without mask bytes.
SvStatusRecord sessionBox(const SvSession& session)
{
    return {session.x, session.y, session.width, session.height, 0, SvPixelStatus::Outside, nullptr};
}

} // namespace

// The record is made from the copy, so its data pointer stays valid as long as image does. The
// offset has to be set before that, as it places the mask. A mask in another format than Indexed8
// is refused like a null one.
bool CopiedMask::take(const QImage& mask)
{
    if (mask.isNull() || mask.format() != QImage::Format_Indexed8)
        return false;
    image = mask.copy();
    image.setOffset(mask.offset());
    record = statusRecord(image);
    return record.data != nullptr;
}

// forPatch_ remembers that a region was given, because region_ turns null when the region is
// deleted. Without it, a command whose Patch had gone before prepare() would pass for the request
// without a region and select over the whole image.
SvCmdSelect::SvCmdSelect(KwModel* model, KwRegion* region, int overwrite, int statusClass)
    : SorvaneCommand(model, translated("Making Selection...")), region_(region), overwrite_(overwrite),
      class_(statusClass), forPatch_(region != nullptr),
      stuff_(region ? &region->segmentation() : model->segmentation())
{
}

// The scope, brush strength and auto complex width are read here, so activating another Patch
// before the command runs does not redirect the stroke. Modes other than Exact need a
// segmentation.
SvCmdSelect::SvCmdSelect(KwModel* model, Brushing* stroke, int overwrite, int statusClass, int mode,
                         int noAutoComplex)
    : SorvaneCommand(model, translated("Brushing...")), stroke_(stroke), overwrite_(overwrite), class_(statusClass),
      mode_(mode), noAutoComplex_(noAutoComplex != 0), needsSegmentation_(mode != SvSelectMode::Exact),
      strength_(toolvalues::brushStrength())
{
    KwRegion* active = model->activeRegion();
    stuff_ = active ? &active->segmentation() : model->segmentation();
    forPatch_ = stuff_->owner() != nullptr;
    autoComplexWidth_ = (active ? active->blending() : *model->blending()).autoBlueWidthF_;
}

// forEdge_ outlives the edge: if edge_ has become null by prepare(), the command still goes to
// prepareForcedEdge(), which refuses, and not to prepareRegion(), which would take the whole
// image.
SvCmdSelect::SvCmdSelect(KwModel* model, ForcedEdge* edge)
    : SorvaneCommand(model, translated("Creating Forced Edge...")), edge_(edge), forEdge_(true), overwrite_(1),
      class_(SvPixelStatus::ForcedEdge), stuff_(model->segmentation())
{
}

SvCmdSelect::~SvCmdSelect() = default;

QString SvCmdSelect::parameters() const
{
    return handleText(session_);
}

bool SvCmdSelect::prepare()
{
    if (model() != KwModel::instance())
        return false;
    // Needed in a Patch's scope too: the undo step is opened in the main session, and the push
    // back changes its statuses.
    mainSession_ = model()->segmentation()->session();
    image_ = model()->statusImage();
    // The classes present before the stroke; wantsAutoComplex() must not count what the stroke
    // itself paints.
    present_ = model()->statusesPresent();
    bool ready = false;
    if (stroke_)
        ready = prepareStroke();
    else if (forEdge_)
        ready = prepareForcedEdge();
    else
        ready = prepareRegion();
    // The branches may succeed with a null session_, so it is tested here for all of them.
    return ready && session_ && image_;
}

bool SvCmdSelect::prepareStroke()
{
    if (!stuff_)
        return false;
    patchScope_ = stuff_->owner() != nullptr;
    // A checked scope brushes by segmentation in its analysis session, which must have been
    // segmented first. Exact strokes skip this and use the ordinary session.
    if (needsSegmentation_ && stuff_->isChecked()) {
        if (!stuff_->hasSegmentation()) {
            model()->showTip(translated("Use the <b>Apply</b> button to analyze the patch"));
            return false;
        }
        session_ = stuff_->analysisSession();
    } else {
        session_ = stuff_->session();
    }
    // A stroke that covers no pixel has nothing to select.
    return shape_.take(stroke_->pixelState().image(*stroke_, QPen(), QBrush()));
}

bool SvCmdSelect::prepareRegion()
{
    // Tests forPatch_ and not region_, so a deleted region ends in the refusal below.
    if (!forPatch_) {
        session_ = mainSession_;
        if (session_)
            shape_.record = sessionBox(*session_);
        return true;
    }
    if (!stuff_ || !region_)
        return false;
    patchScope_ = true;
    session_ = stuff_->session();
    return shape_.take(region_->paintShape());
}

bool SvCmdSelect::prepareForcedEdge()
{
    if (!edge_ || !shape_.take(edge_->edgeImage()))
        return false;
    session_ = mainSession_;
    return true;
}

// A Patch edit is one undo step of the image; flag edits and edits that change nothing
// record none.
bool SvCmdSelect::opensUndoStep() const
{
    return overwrite_ != class_ && !forEdge_ && class_ != SvPixelStatus::Protected &&
           overwrite_ != SvPixelStatus::Protected;
}

// Example: a Keep stroke while Delete pixels exist starts the flood; the same stroke on an image
// with no Delete pixels does not, as there is no opposite class to divide the image with.
bool SvCmdSelect::wantsAutoComplex() const
{
    if (!stroke_ || noAutoComplex_)
        return false;
    return (class_ == SvPixelStatus::Keep && (present_ & SvPixelStatus::Delete)) ||
           (class_ == SvPixelStatus::Delete && (present_ & SvPixelStatus::Keep));
}

void SvCmdSelect::execute()
{
    const SorvaneFacade& engine = sorvaneFacade();
    if (patchScope_) {
        // The Patch must hold the parent's current statuses before it is painted on, since its own
        // are pushed back at the end. A failure stops here, before an undo step is opened.
        result_ = engine.pullStatusFromParent(image_, session_);
        changed_.add(session_, result_);
        if (result_ != SvResult::Ok)
            return;
    }
    // The undo step must be open before the first select; if it cannot be opened, nothing is
    // painted.
    if (opensUndoStep() && (result_ = engine.beginUndoStep(mainSession_)) != SvResult::Ok)
        return;
    // With auto complex after it, the selection fills the first half of the bar.
    const bool autoComplex = wantsAutoComplex();
    SorvaneThread::setProgressShare(0, autoComplex ? 50 : 100);
    result_ = engine.select(mode_, image_, session_, &shape_.record, class_, overwrite_, strength_,
                            &SorvaneThread::progressCallback);
    changed_.add(session_, result_);
    if (result_ == SvResult::Ok && autoComplex) {
        SorvaneThread::setProgressShare(50, 100);
        result_ = engine.autoComplex(image_, session_, autoComplexWidth_, &SorvaneThread::progressCallback);
        changed_.add(session_, result_);
        // Without any segmentation there is nothing to flood over: no failure.
        if (!session_->segmented && !(mainSession_ && mainSession_->segmented))
            result_ = SvResult::Ok;
    }
    // result_ is also Ok when the flood found no segmentation, so the stroke itself still reaches
    // the parent. After a real failure the parent is left as it was.
    if (patchScope_ && result_ == SvResult::Ok) {
        result_ = engine.pushStatusToParent(image_, session_);
        changed_.add(mainSession_, result_); // the parent's statuses
    }
}

void SvCmdSelect::hasFinished()
{
    checkLibraryAlive();
    if (result_ == SvResult::NoSegmentation)
        model()->showTip(translated("Brushing failed because no segmentation was available. Apply some Edge "
                                    "Detection options to create a segmentation"));
    if (edge_)
        edge_->endSession(); // rendered again when next asked for
    // Done whatever result_ says: the pull or the selection may have gone through before a later
    // call failed.
    model()->statusArray()->statusImageUpdated(changed_);
    model()->signalDirtyImageSlot(KeepPatchPreview);
}

SvCmdProtect::SvCmdProtect(KwModel* model, KwRegion* region)
    : SorvaneCommand(model, QCoreApplication::translate("SvCmdProtect", "Protecting Patch...")), region_(region)
{
    // Remains the result unless execute() runs.
    result_ = SvResult::NotDone;
}

bool SvCmdProtect::prepare()
{
    if (model() != KwModel::instance() || !region_)
        return false;
    session_ = model()->segmentation()->session();
    image_ = model()->statusImage();
    return session_ && image_ && mask_.take(region_->paintShape());
}

void SvCmdProtect::execute()
{
    // The Patch's mask is applied directly in the main session, so there is no sub-session to pull
    // from or push to.
    result_ = sorvaneFacade().select(SvSelectMode::Exact, image_, session_, &mask_.record, SvPixelStatus::Protected,
                                     SvPixelStatus::Unassigned, 0.0f, &SorvaneThread::progressCallback);
    changed_.add(session_, result_);
}

void SvCmdProtect::hasFinished()
{
    model()->statusArray()->statusImageUpdated(changed_);
    model()->signalDirtyImageSlot(KeepPatchPreview);
}
