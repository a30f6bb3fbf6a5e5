/*
 * Moves session handles between the engine and the model: prepare() collects them, execute() makes
 * the engine calls, and hasFinished() stores a new session or frees what an ended one was using.
 * When a scope's sessions end, its pointers are cleared before the engine is called. Pixels and
 * masks the engine reads in place are kept until the session over them has ended.
 */
#include "model/SvCmdSession.h"

#include "engine/SorvaneFacade.h"
#include "model/KwRegion.h"
#include "model/SegmentationStuff.h"
#include "model/Shape.h"
#include "model/TsSourceImage.h"

#include <QCoreApplication>

namespace {

// Contrast is the low byte of the packed value and texture the next one: 0x0503 gives contrast 3
// and texture 5. Higher bits are ignored.
SessionSettings publishedSettings(const SvSession& session)
{
    SessionSettings settings;
    settings.tolerance = session.edgeTolerance;
    settings.edgeWidth = session.edgeWidth;
    settings.contrast = session.contrastAndTexture & 0xff;
    settings.texture = (session.contrastAndTexture >> 8) & 0xff;
    return settings;
}

QString endSessionName()
{
    return QCoreApplication::translate("SvCmdEndSession", "Ending Session...");
}

} // namespace

// The preservation choice is taken when the command is built and used only in hasFinished().
SvCmdBeginSession::SvCmdBeginSession(KwModel* model)
    : SorvaneCommand(model, QCoreApplication::translate("SvCmdBeginSession", "Beginning Session...")),
      preservation_(KwSession::nextPreservation())
{
}

QString SvCmdBeginSession::parameters() const
{
    return handleText(session_);
}

bool SvCmdBeginSession::prepare()
{
    library_ = model()->library();
    stuff_ = model()->segmentation();
    return stuff_ && model()->workspaceDescriptor(&workspace_, &reduction_);
}

void SvCmdBeginSession::execute()
{
    // As the status image's command: pixels still on their way are read once written.
    if (reduction_.pending() && !reduction_.wait()) {
        // session_ stays null, so hasFinished() leaves the scope and the settings untouched.
        result_ = SvResult::NotDone;
        return;
    }
    session_ = sorvaneFacade().beginSession(library_, workspace_.width, workspace_.height, workspace_.rowBytes,
                                            SvPixelType::Rgba8, workspace_.data);
    if (session_)
        settings_ = publishedSettings(*session_);
}

void SvCmdBeginSession::hasFinished()
{
    if (!stuff_ || !session_)
        return;
    stuff_->setSession(session_);
    model()->applySessionSettings(settings_, preservation_);
}

SvCmdEndSession::SvCmdEndSession(KwModel* model, SegmentationStuff* stuff, std::shared_ptr<void> held)
    : SorvaneCommand(model, endSessionName()), stuff_(stuff), held_(std::move(held))
{
}

// A null shape leaves nothing to hold.
SvCmdEndSession::SvCmdEndSession(KwModel* model, SegmentationStuff* stuff, Shape* shape)
    : SvCmdEndSession(model, stuff, shape ? std::shared_ptr<void>(shape->takePixelState()) : nullptr)
{
}

// The region must not be null, as its segmentation is taken here.
SvCmdEndSession::SvCmdEndSession(KwModel* model, KwRegion* region)
    : SorvaneCommand(model, endSessionName()), stuff_(&region->segmentation()), regionToDelete_(region)
{
}

// With direct_ set, prepare() accepts the sessions as given and touches no SegmentationStuff, so
// clearing pointers to them is left to the caller.
SvCmdEndSession::SvCmdEndSession(KwModel* model, SvSession* session, SvSession* secondSession,
                                 std::shared_ptr<TsSourceImage> sourceImage,
                                 std::shared_ptr<TsSourceImage> workingImage, std::shared_ptr<void> held,
                                 WorkspaceWait reduction)
    : SorvaneCommand(model, endSessionName()), direct_(true), session_(session), secondSession_(secondSession),
      sourceImage_(std::move(sourceImage)), workingImage_(std::move(workingImage)), held_(std::move(held)),
      reduction_(std::move(reduction))
{
}

// Also reached when the command never ran (library dead, or an error from hasFinished):
// what was handed over goes with it.
SvCmdEndSession::~SvCmdEndSession()
{
    releaseHeld();
}

QString SvCmdEndSession::parameters() const
{
    return handleText(session_) + QStringLiteral(", ") + handleText(secondSession_);
}

bool SvCmdEndSession::prepare()
{
    if (direct_)
        return true;
    if (!stuff_)
        return false;
    // Both handles are taken out of the scope before the engine ends them, so a command prepared
    // later cannot pick up a session about to end.
    session_ = stuff_->session();
    stuff_->setSession(nullptr); // the image's scope also drops its analysis session
    secondSession_ = stuff_->analysisSession();
    stuff_->setAnalysisSession(nullptr);
    // With nothing to end this is false; what is held, a Patch to delete included, is still
    // released by the destructor at the latest.
    return session_ || secondSession_;
}

void SvCmdEndSession::execute()
{
    // Must come before the sessions end and the pixels are freed, because the reduction may still
    // be using those pixels.
    reduction_.wait(); // stopped: within the bands it had begun
    if (session_)
        result_ = sorvaneFacade().endSession(session_);
    // A session given twice is ended once. With two different ones, result_ is that of the second
    // call.
    if (secondSession_ && secondSession_ != session_)
        result_ = sorvaneFacade().endSession(secondSession_);
}

void SvCmdEndSession::hasFinished()
{
    checkLibraryAlive();
    // Tested before releaseHeld(), which empties sourceImage_.
    if (sourceImage_)
        emit model()->svUndoStackChanged(0, 0); // the undo history ended with the main session
    releaseHeld();
}

// May run twice, from hasFinished() and again from the destructor. The second pass does nothing:
// the pointers are empty, and the QPointer turned null when the region was deleted.
void SvCmdEndSession::releaseHeld()
{
    sourceImage_.reset();
    workingImage_.reset();
    held_.reset();
    reduction_ = {};
    delete regionToDelete_.data();
}

SvCmdBeginSubSession::SvCmdBeginSubSession(KwModel* model, KwRegion* region, QObject* owned)
    : SorvaneCommand(model, QCoreApplication::translate("SvCmdBeginSubSession", "Beginning Sub-Session...")),
      region_(region), owned_(owned)
{
}

SvCmdBeginSubSession::~SvCmdBeginSubSession() = default;

QString SvCmdBeginSubSession::parameters() const
{
    return handleText(subSession_);
}

bool SvCmdBeginSubSession::prepare()
{
    if (!region_)
        return false;
    // Without a main session failed_ stays false, which tells hasFinished() to keep the Patch; a
    // missing mask sets it, and the Patch is deleted.
    parent_ = model()->segmentation()->session();
    if (!parent_)
        return false;
    const SvStatusRecord* record = region_->maskRecord();
    // A mask that covers no pixel of the image can never have a sub-session: it fails.
    failed_ = !record;
    if (!record)
        return false;
    // Copies the record but not the mask bytes, which stay with the region and must last as long
    // as the sub-session.
    record_ = *record;
    return true;
}

void SvCmdBeginSubSession::execute()
{
    failed_ = true; // also when the call throws
    subSession_ = sorvaneFacade().beginSubSession(parent_, &record_, 0);
    failed_ = subSession_ == nullptr;
}

void SvCmdBeginSubSession::hasFinished()
{
    if (!region_)
        return;
    // The session is stored before the region is told, so the region already finds it in its
    // scope.
    if (subSession_ && !failed_) {
        region_->segmentation().setSession(subSession_);
        region_->sessionHasBegun(subSession_);
        return;
    }
    if (!failed_)
        return; // no main session: the Patch waits for the next one
    // Cleared before the Patch is deleted. A region the model no longer lists is not deleted here.
    region_->segmentation().setSession(nullptr);
    if (model()->hasRegion(region_))
        model()->deleteRegion(region_);
}
