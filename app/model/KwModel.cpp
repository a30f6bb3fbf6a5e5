/*
 * Holds the open document, with its images, resolution divisor, Patches, forced edges and tool
 * rectangles, and turns user actions into commands for the engine thread. setImage takes the
 * images and leads to openSession, which may have to wait for the engine before it queues the
 * commands for the status image, the session and the targets. closeSession goes the other way and
 * hands whatever queued commands may still read to the command that ends the session. Views learn
 * of changes through signals, chiefly rectDirty.
 */
#include "model/KwModel.h"

#include "engine/EngineTypes.h"
#include "engine/SorvaneThread.h"
#include "model/BlendingStuff.h"
#include "model/ForcedEdge.h"
#include "model/KwRegion.h"
#include "model/KwStatusArray.h"
#include "model/PatchKinds.h"
#include "model/Rectangle.h"
#include "model/SegmentationStuff.h"
#include "model/SvCmdAnalyseImage.h"
#include "model/SvCmdEditing.h"
#include "model/SvCmdGenerateMask.h"
#include "model/SvCmdLibrary.h"
#include "model/SvCmdSelect.h"
#include "model/SvCmdSession.h"
#include "model/SvCmdStatusImage.h"
#include "model/SvCmdUndoRedo.h"
#include "model/TsSourceImage.h"
#include "support/Logger.h"
#include "support/PersistentOptions.h"
#include "support/Prompter.h"
#include "support/RunMode.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

KwModel* theModel = nullptr; // GUI thread only

constexpr unsigned kMaxWorkspacePixels = 4000000;
constexpr int kMaxDivisor = 8;

// Multiplies the corners, so width and height stay the differences of the scaled corners.
ImageRectF scaledRect(const ImageRectF& rect, double factor)
{
    const double x = rect.x * factor;
    const double y = rect.y * factor;
    return {x, y, (rect.x + rect.width) * factor - x, (rect.y + rect.height) * factor - y};
}

// False as well while no options object exists.
bool restoresLastSession()
{
    const PersistentOptions* options = PersistentOptions::instance();
    return options && options->persistOptions;
}

} // namespace

KwModel* KwModel::instance()
{
    // The result of new is not stored here because the constructor sets theModel. A model
    // constructed directly beforehand is therefore the one returned.
    if (!theModel)
        new KwModel; // registers itself
    return theModel;
}

KwModel::KwModel()
    : statusArray_(std::make_unique<KwStatusArray>(this)), blending_(std::make_unique<BlendingStuff>()),
      segmentation_(std::make_unique<SegmentationStuff>())
{
    registerSegmentationStuffMetaType();
    registerPatchKinds();
    SegmentationStuff::setAnalysisCommandMaker(&SvCmdAnalyseImage::make);
    SorvaneThread::setUndoCountsMaker(&SvCmdNumAvailableUndoRedo::make);
    if (!theModel)
        theModel = this;
    createActions();
}

KwModel::~KwModel()
{
    // Patches and forced edges still listed belong to nobody else once the document goes.
    const QList<KwRegion*> regions = std::exchange(regions_, {});
    // Both lists are emptied before anything is deleted: a forced edge's destructor calls
    // forgetTarget, which would otherwise remove entries from the list being walked.
    const QList<ForcedEdge*> edges = std::exchange(forcedEdges_, {});
    activeRegion_ = nullptr;
    activeForcedEdge_ = nullptr;
    qDeleteAll(regions);
    qDeleteAll(edges);
    segmentation_.reset();
    blending_.reset();
    // A second model never registered itself, so its end must not clear the pointer to the first.
    if (theModel == this)
        theModel = nullptr;
}

void KwModel::createActions()
{
    struct Entry {
        const char* text;
        void (KwModel::*slot)();
    };
    // The rows must stand in the order of the action constants, because the row number becomes the
    // index into actions_. The texts are only marked for translation here and translated by tr
    // below.
    static const Entry entries[RegionActionCount] = {
        {QT_TRANSLATE_NOOP("KwModel", "Delete Patch"), &KwModel::deleteActiveRegionSlot},
        {QT_TRANSLATE_NOOP("KwModel", "Delete Forced Edge"), &KwModel::deleteActiveForcedEdgeSlot},
        {QT_TRANSLATE_NOOP("KwModel", "Erase Mask in Patch"), &KwModel::clearMaskInActiveRegionSlot},
        {QT_TRANSLATE_NOOP("KwModel", "Protect Patch"), &KwModel::protectActiveRegionSlot},
        {QT_TRANSLATE_NOOP("KwModel", "Auto-Fill Patch with &Keep"), &KwModel::autoFillWithKeepSlot},
        {QT_TRANSLATE_NOOP("KwModel", "Auto-Fill Patch with &Delete"), &KwModel::autoFillWithDeleteSlot},
        {QT_TRANSLATE_NOOP("KwModel", "Preview Cut-out in Patch"), &KwModel::testRenderActiveRegionSlot},
        {QT_TRANSLATE_NOOP("KwModel", "Join Patches"), &KwModel::joinRegionsSlot},
    };
    for (int i = 0; i < RegionActionCount; ++i) {
        auto* action = new QAction(tr(entries[i].text), this);
        // Actions start disabled; updateRegionActions and setActiveForcedEdge enable them once
        // there is something to act on.
        action->setEnabled(false);
        connect(action, &QAction::triggered, this, entries[i].slot);
        actions_[i] = action;
    }
    actions_[ProtectPatchAction]->setCheckable(true);
    actions_[PreviewPatchAction]->setIcon(QIcon(QStringLiteral(":images/tool_mark_preview.png")));
}

// ---- Images and sessions -------------------------------------------------------------

namespace {

// A document's image: owned in run mode 0, the run's own (a share that frees nothing) in the
// other modes.
std::shared_ptr<TsSourceImage> documentShare(TsSourceImage* image)
{
    if (runmode::current() == runmode::Interactive)
        return std::shared_ptr<TsSourceImage>(image);
    return std::shared_ptr<TsSourceImage>(image, [](TsSourceImage*) {});
}

std::shared_ptr<TsSourceImage> unownedShare(TsSourceImage* image)
{
    return std::shared_ptr<TsSourceImage>(image, [](TsSourceImage*) {});
}

} // namespace

void KwModel::setImages(TsSourceImage* source, TsSourceImage* working)
{
    // A null image gives a share that tests as false, so checks such as !source_ still mean "no
    // image".
    source_ = unownedShare(source);
    working_ = unownedShare(working);
}

void KwModel::adoptImages(std::unique_ptr<TsSourceImage> source, std::unique_ptr<TsSourceImage> working)
{
    source_ = std::move(source);
    working_ = std::move(working);
}

// Opens the document on the given images, or on those already held, in which case the arguments
// for them are ignored. On false the document holds no images, and images refused on the way in
// still belong to the caller.
bool KwModel::setImage(TsSourceImage* working, int mode, TsSourceImage* source)
{
    if (!source_) {
        // The images given stay the caller's until both are known to be usable.
        std::shared_ptr<TsSourceImage> copy;
        if (source && source->valid() && !working)
            copy = std::make_shared<TsSourceImage>(TsSourceImage::WorkingCopy{}, *source);
        // The order of the tests matters: copy is dereferenced only when no working image was
        // given and the source is valid, which is exactly when it was made above.
        if (!source || !source->valid() || !(working ? working : copy.get())->valid()) {
            setImages(nullptr, nullptr);
            return false;
        }
        source_ = documentShare(source);
        // A copy made here belongs to the document in every run mode, unlike a working image
        // passed in.
        working_ = working ? documentShare(working) : std::move(copy);
    }
    if (!source_->valid() || !working_ || !working_->valid()) {
        setImages(nullptr, nullptr); // a restored project's images: gone with their shares
        return false;
    }
    // Brought up to date before its size is read, since the divisor and the brush sizes below are
    // derived from it.
    source_->refreshDisplay();
    const QSize display = source_->displayImage().size();
    // With persistent options on, the divisor already in force is kept.
    if (mode == 1 && !restoresLastSession())
        chooseResolution(unsigned(display.width()) * unsigned(display.height()));
    submitCommand(new SvCmdInit(this));
    segmentation_->setChecked(true);
    emit smegChanged();
    // The mode is cast directly, so its values must stay those of KwSession::SettingsPreservation.
    openSession(KwSession::SettingsPreservation(mode));
    // From the size alone: while the session waits for the engine, building the workspace
    // image here would reduce a camera photo once more than the session's own opening does.
    const QSize workspace = TsSourceImage::workspaceSize(display, divisor_);
    // A workspace of 1500 by 1000 pixels gives brush size 100 and clean strength 20. Integer
    // division makes the strength 0 for a side under 50.
    const int side = std::min(workspace.width(), workspace.height());
    emit newImageBrushSize(side / 10);
    emit newImageCleanStrength(side / 50);
    return true;
}

bool KwModel::closeImage()
{
    if (!source_)
        return true;
    // Done first, so that endRegionSessions, called by closeSession, finds no targets left to end.
    deleteAllArrowTargets();
    if (runmode::current() != runmode::Interactive) {
        closeSession(nullptr, nullptr); // the run owns the images
    } else {
        // The members are emptied at once, so the document has no image from here on, while the
        // end command keeps the pixels alive for commands still queued or running.
        closeSession(std::exchange(source_, {}), std::exchange(working_, {}));
    }
    if (library_)
        submitCommand(new SvCmdFinish(this));
    emit tellImageChanged(nullptr);
    return true;
}

void KwModel::openSession()
{
    openSession(KwSession::ResetSettings);
}

// Runs in one pass when the engine is idle and in two when it is busy. The first pass closes the
// command queue, connects closureComplete and returns; the signal then calls the overload without
// arguments, which comes back here with the queue closed and goes on to the opening proper.
void KwModel::openSession(KwSession::SettingsPreservation preservation)
{
    SorvaneThread* thread = SorvaneThread::instance();
    if (thread && thread->isOpen()) {
        // Remembered before the possible return, because the second pass arrives with
        // ResetSettings whatever the first caller asked for.
        KwSession::setNextPreservation(preservation);
        thread->setOpen(false); // also raises the running command's priority
        if (!thread->isIdle()) {
            // Override cursors stack and endWaitingForClosure restores just one, so a second
            // request during the wait must not set another.
            if (!waitingForClosure_) {
                emit mainWindowEnablingRequested(false);
                QGuiApplication::setOverrideCursor(Qt::WaitCursor);
                waitingForClosure_ = true;
            }
            // Replaces the connection of an earlier request, so several requests during one wait
            // lead to a single reopening.
            disconnect(closureConnection_);
            closureConnection_ = connect(thread, &SorvaneThread::closureComplete, this,
                                         qOverload<>(&KwModel::openSession));
            return;
        }
    } else if (!thread) {
        KwSession::setNextPreservation(preservation);
    } // else reopening after closureComplete: the preservation was remembered then
    endWaitingForClosure();
    if (thread)
        thread->setOpen(true);
    if (!source_)
        return;
    // A paint while the session waited for the engine may have started or made the workspace
    // image of these pixels at this divisor already: a camera photo is not reduced twice. A
    // camera photo's reduction runs on a thread of its own; the status image's command waits
    // for it on the engine thread, so the window goes on painting (the picture shows).
    startWorkspaceReduction();
    if (source_->workspaceReady() && source_->workspaceOutOfMemory()) // told once the open has returned
        QMetaObject::invokeMethod(this, [this] { workspaceReductionEnded(); }, Qt::QueuedConnection);
    // The order counts: the targets' commands mark pixels in the status image, so that image and
    // the session have to be queued before them.
    submitCommand(new SvCmdNewStatusImage(this));
    submitCommand(new SvCmdBeginSession(this));
    for (ArrowTarget* target : arrowTargets())
        target->beginSession();
    emit tellImageChanged(source_.get());
}

void KwModel::endWaitingForClosure()
{
    // Also cuts the connection that led here, so a later closure does not reopen the session by
    // itself.
    disconnect(closureConnection_);
    closureConnection_ = {};
    if (!waitingForClosure_)
        return;
    waitingForClosure_ = false;
    QGuiApplication::restoreOverrideCursor();
    emit mainWindowEnablingRequested(true);
}

// Stops the work on the current session and queues its end. Images, held pixels and the reduction
// are moved into the end command, which keeps them until it is finished with them. Callers whose
// document keeps its images pass null for both.
void KwModel::closeSession(std::shared_ptr<TsSourceImage> source, std::shared_ptr<TsSourceImage> working,
                           std::shared_ptr<void> held)
{
    disconnect(closureConnection_);
    closureConnection_ = {};
    // closeImage has already emptied source_ when it hands the image over, so the argument is
    // looked at first.
    TsSourceImage* image = source ? source.get() : source_.get();
    WorkspaceWait reduction = image ? image->stopWorkspaceImage() : WorkspaceWait();
    if (SorvaneThread* thread = SorvaneThread::instance())
        thread->cancelCommandsSlot();
    clearPreviewRect();
    endRegionSessions();
    // Both sessions are fetched before the pointers are cleared: the end command still needs them,
    // while nothing on this side may find them any more.
    SvSession* analysis = segmentation_->analysisSession();
    SvSession* session = segmentation_->session();
    segmentation_->setSession(nullptr);
    segmentation_->setAnalysisSession(nullptr);
    // Also without sessions when images are handed over: a command still queued or running
    // may read them, so they go only after it.
    if (session || analysis || source || working || held || reduction.pending())
        submitCommand(new SvCmdEndSession(this, session, analysis, std::move(source), std::move(working),
                                          std::move(held), std::move(reduction)));
    // Queued behind the end of the session, which may still use the status image.
    if (statusImage())
        submitCommand(new SvCmdDeleteStatusImage(this));
}

void KwModel::revertWorkingImage()
{
    if (!source_ || !working_)
        return;
    working_->copyPixelsFrom(*source_);
    for (KwRegion* region : std::as_const(regions_))
        region->pixelState().storeBlendSettings(QVariant()); // no stored settings: out of date
}

// ---- Resolution ------------------------------------------------------------------------

void KwModel::setResolutionDivisor(int divisor)
{
    divisor_ = divisor;
}

// Doubles the divisor until the count divided by it is at most 4000000, or the divisor is 8. For
// 12000000 pixels the quotients are 12000000, 6000000 and 3000000, so the divisor becomes 4; for
// 40000000 the loop stops at 8 with 5000000 left.
void KwModel::chooseResolution(unsigned pixelCount)
{
    const int old = divisor_;
    int divisor = 1;
    while (divisor < kMaxDivisor && pixelCount / unsigned(divisor) > kMaxWorkspacePixels)
        divisor *= 2;
    divisor_ = divisor;
    emit resolutionChanged(old, divisor_);
}

void KwModel::changeResolution(int divisor)
{
    const int old = divisor_;
    // Without an image there is no session to reopen, so the divisor is just stored and no signal
    // goes out.
    if (!source_) {
        divisor_ = divisor;
        return;
    }
    if (divisor != divisor_) {
        constexpr std::uint8_t kMaskClasses = SvPixelStatus::Keep | SvPixelStatus::Delete | SvPixelStatus::Complex;
        bool go = true;
        // The question is asked only when some pixel carries a mask class; otherwise no mask would
        // be lost.
        if (statusesPresent() & kMaskClasses) {
            const QString text = tr("<p>When changing resolution, the image will be reverted, and masks layed down in "
                                    "the workspace will be lost.</p><p>Do you wish to continue?</p>");
            go = Prompter::current().ask(QMessageBox::Question, Prompter::dialogParent(),
                                         tr("Confirm change of resolution"), text,
                                         QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        }
        if (go) {
            // The session reads the workspace pixels in place until it has ended (an
            // analysis still running copies from them): the old workspace image goes with
            // the end of the session, and the document makes a new one. One still being
            // reduced is stopped by closeSession, which hands it to the end of the session.
            std::shared_ptr<QImage> held;
            // The QImage copy shares its pixels with the workspace image and so keeps them alive
            // after resetWorkspaceImage.
            if (source_->workspaceReady())
                held = std::make_shared<QImage>(source_->workspaceImage());
            closeSession(nullptr, nullptr, std::move(held));
            // Set after the old session has been closed and before openSession, which starts the
            // new reduction with this value.
            divisor_ = divisor;
            source_->resetWorkspaceImage();
            openSession(KwSession::ResetSettings);
            emit brushSizeRescaled(old, divisor_);
        }
    }
    // Also sent when the user declined, with the same value twice, so that a control showing the
    // refused choice can return to the divisor in force.
    emit resolutionChanged(old, divisor_);
}

// True means there is nothing to wait for, which includes an image that could not be built. False
// means that no document image exists or that its reduction is still running.
bool KwModel::startWorkspaceImage()
{
    if (!source_)
        return false;
    // A build that failed for want of memory is not tried again: the open fails.
    if (source_->workspaceReady() && (!source_->workspaceImage().isNull() || source_->workspaceOutOfMemory()))
        return true;
    startWorkspaceReduction();
    return source_->workspaceReady(); // built, or refused (logged): nothing to wait for
}

// Built here at once, or on a thread of its own, whose end workspaceReductionEnded takes.
void KwModel::startWorkspaceReduction()
{
    // The callback may come after the model has been destroyed, hence the guarded pointer.
    source_->startWorkspaceImage(divisor_, [model = QPointer<KwModel>(this)] {
        if (model)
            model->workspaceReductionEnded();
    });
}

void KwModel::workspaceReductionEnded()
{
    // The last test stands last on purpose: it dereferences source_, and when it returns true the
    // image has been closed, so source_ may be gone.
    if (!source_ || !source_->workspaceReady() || failOpenWithoutWorkspace())
        return;
    if (!source_->workspaceImage().isNull())
        emit workspaceImageReady();
}

// Without memory for its workspace image the document cannot work: the open fails as one
// without memory for the image's pixels does, and the program goes on.
bool KwModel::failOpenWithoutWorkspace()
{
    if (!source_->workspaceImage().isNull() || !source_->workspaceOutOfMemory())
        return false;
    // Copied before closeImage, which may release the image that holds the name.
    const QString name = source_->fileName();
    closeImage();
    ImageReadProblem problem;
    problem.kind = ImageReadProblem::OutOfMemory;
    TsSourceImage::tellCouldNotOpen(name, problem);
    return true;
}

const QPixmap& KwModel::cutoutPixmap() const
{
    // The method returns a reference, so the empty result has to outlive the call.
    static const QPixmap none;
    if (!working_)
        return none;
    const QPixmap& own = working_->displayPixmap();
    // While the working image still holds pixels copied from the source and has no pixmap of its
    // own, the source's pixmap shows the same picture.
    if (own.isNull() && source_ && working_->holdsCopiedPixels())
        return source_->displayPixmap();
    return own;
}

// Builds a missing image within the call, unlike startWorkspaceImage, which may leave the work to
// another thread. The result is null without a source or when the build fails, and a build that
// ran out of memory is not repeated.
QImage KwModel::workspaceImage()
{
    if (!source_)
        return {};
    if (source_->workspaceImage().isNull()
        && (source_->workspaceOutOfMemory() || !source_->makeWorkspaceImage(divisor_)))
        return {};
    return source_->workspaceImage();
}

// True does not mean that the pixels are there: while the reduction runs, the descriptor comes
// from the wait object, and the caller must wait on that before reading. When the image is ready,
// wait is left empty.
bool KwModel::workspaceDescriptor(SvImageDescriptor* descriptor, WorkspaceWait* wait)
{
    *wait = WorkspaceWait();
    if (source_ && !startWorkspaceImage()) {
        *wait = source_->workspaceWait();
        *descriptor = wait->descriptor();
        return true;
    }
    return describeWorkspace(source_ ? source_->workspaceImage() : QImage(), descriptor);
}

bool KwModel::workspaceDescriptor(SvImageDescriptor* descriptor)
{
    return describeWorkspace(workspaceImage(), descriptor);
}

bool KwModel::describeWorkspace(const QImage& image, SvImageDescriptor* descriptor)
{
    const SvImageDescriptor d = imageDescriptor(image);
    // The engine is given four-channel 8-bit pixels only. On failure the caller's descriptor stays
    // untouched.
    if (!d.data || d.pixelType != SvPixelType::Rgba8) {
        appLog() << "KwModel: no workspace image for the engine";
        return false;
    }
    *descriptor = d;
    return true;
}

// ---- Status image ------------------------------------------------------------------------

SvImage* KwModel::statusImage() const
{
    return statusArray_->engineImage();
}

void KwModel::setStatusImage(SvImage* image)
{
    statusArray_->setEngineImage(image);
    emit statusImageChanged(image ? &statusArray_->statusImage() : nullptr);
}

const QImage& KwModel::statusQImage() const
{
    return statusArray_->statusImage();
}

std::uint8_t KwModel::statusesPresent() const
{
    return statusArray_->statusesPresent();
}

void KwModel::cancelPendingAnalysis(SegmentationStuff& stuff)
{
    SorvaneThread* thread = SorvaneThread::instance();
    if (thread && stuff.pendingAnalysis())
        thread->cancelCommand(stuff.pendingAnalysis());
}

// ---- Patches and forced edges ------------------------------------------------------------

bool KwModel::hasRegion(const KwRegion* region) const
{
    return regions_.contains(const_cast<KwRegion*>(region));
}

void KwModel::addRegion(KwRegion* region)
{
    if (region && !hasRegion(region))
        regions_.append(region);
}

void KwModel::deleteRegion(KwRegion* region)
{
    // Also catches the null that deleteActiveRegionSlot passes when no Patch is active, and a
    // Patch already taken off the list.
    if (!hasRegion(region))
        return;
    // Sent while the Patch is still listed and intact, so listeners can let go of it.
    emit regionDeleting(region);
    cancelPendingAnalysis(region->segmentation());
    regions_.removeOne(region);
    joinCandidates_.removeAll(region);
    if (activeRegion_ == region)
        setActiveRegion(nullptr, Permanent);
    // Read before endSession, after which the Patch may be deleted at any time and must not be
    // used.
    const ImageRectF bounds = region->bounds();
    if (bounds.hasArea())
        emit rectDirty(bounds, DirtyGrow4_5, KeepPatchPreview);
    region->endSession(region); // deletes the region once its sub-session has ended
}

void KwModel::forgetTarget(ArrowTarget* target)
{
    // Compared by address only: the target is already partly destroyed.
    regions_.removeIf([target](KwRegion* r) { return static_cast<ArrowTarget*>(r) == target; });
    joinCandidates_.removeIf([target](KwRegion* r) { return static_cast<ArrowTarget*>(r) == target; });
    forcedEdges_.removeIf([target](ForcedEdge* e) { return static_cast<ArrowTarget*>(e) == target; });
    // The pointer is cleared directly because setActiveRegion would ask the half-destroyed object
    // for its bounds.
    if (static_cast<ArrowTarget*>(activeRegion_) == target)
        activeRegion_ = nullptr;
    if (static_cast<ArrowTarget*>(activeForcedEdge_) == target)
        activeForcedEdge_ = nullptr;
}

void KwModel::addForcedEdge(ForcedEdge* edge)
{
    if (edge && !forcedEdges_.contains(edge))
        forcedEdges_.append(edge);
}

void KwModel::deleteForcedEdge(ForcedEdge* edge)
{
    forcedEdges_.removeOne(edge);
    // Must come before the delete, since setActiveForcedEdge reads the old edge's bounds for the
    // repaint. The destructor's call of forgetTarget then finds nothing left to remove.
    if (activeForcedEdge_ == edge)
        setActiveForcedEdge(nullptr);
    delete edge;
}

QList<ArrowTarget*> KwModel::arrowTargets() const
{
    QList<ArrowTarget*> targets;
    for (KwRegion* region : regions_)
        targets.append(region);
    for (ForcedEdge* edge : forcedEdges_)
        targets.append(edge);
    return targets;
}

void KwModel::deleteAllArrowTargets()
{
    // Ends because deleteRegion takes the Patch off the list at once, even though the object
    // itself may live on until its session has ended.
    while (!regions_.isEmpty())
        deleteRegion(regions_.first());
    while (!forcedEdges_.isEmpty())
        deleteForcedEdge(forcedEdges_.first());
}

void KwModel::endRegionSessions()
{
    // Works on a copy, as deleteRegion changes regions_ during the loop. Brush Patches do not
    // outlast the session; the others stay listed for the next one.
    const QList<KwRegion*> regions = regions_;
    for (KwRegion* region : regions) {
        region->endSession(nullptr);
        if (region->isBrushRegion())
            deleteRegion(region);
    }
    for (ForcedEdge* edge : std::as_const(forcedEdges_))
        edge->endSession();
}

void KwModel::reapplyProtections()
{
    // The clearing is queued first; after the protect calls it would undo them.
    submitCommand(new SvCmdSelect(this, nullptr, SvPixelStatus::Protected, SvPixelStatus::Unassigned));
    for (KwRegion* region : std::as_const(regions_))
        if (region->isProtected())
            region->protect();
}

// Returns the Patch that was active before. Naming the active Patch again only repeats the signal,
// which lets the permanence change without a repaint.
KwRegion* KwModel::setActiveRegion(KwRegion* region, Permanence permanence)
{
    KwRegion* old = activeRegion_;
    if (region == old) {
        if (region)
            emit activeRegionChanged(region, permanence);
        return old;
    }
    // A swap, not a move: with A, B, C, D listed, activating B gives A, D, C, B. A null Patch has
    // no index and leaves the order alone.
    if (const qsizetype index = regions_.indexOf(region); index >= 0)
        regions_.swapItemsAt(index, regions_.size() - 1); // drawn on top
    activeRegion_ = region;
    emit activeRegionChanged(region, permanence);
    updateRegionActions();
    if (!region)
        clearJoinCandidates();
    if (region)
        giveDeleteShortcut(true);
    repaintEdgesIfShown(old, region);
    // A missing Patch stands in as an empty rectangle, which repaintPair skips.
    repaintPair(old ? old->bounds() : ImageRectF{}, region ? region->bounds() : ImageRectF{});
    return old;
}

void KwModel::setActiveForcedEdge(ForcedEdge* edge)
{
    ForcedEdge* old = activeForcedEdge_;
    activeForcedEdge_ = edge;
    actions_[DeleteForcedEdgeAction]->setEnabled(edge != nullptr);
    if (edge)
        giveDeleteShortcut(false);
    if (old != edge)
        repaintPair(old ? old->bounds() : ImageRectF{}, edge ? edge->bounds() : ImageRectF{});
}

void KwModel::updateRegionActions()
{
    KwRegion* region = activeRegion_;
    // A protected Patch can still be deleted, previewed or unprotected, but the actions that
    // change its mask are off.
    const bool unprotected = region && !region->isProtected();
    actions_[DeletePatchAction]->setEnabled(region != nullptr);
    actions_[EraseMaskAction]->setEnabled(unprotected);
    actions_[AutoFillKeepAction]->setEnabled(unprotected);
    actions_[AutoFillDeleteAction]->setEnabled(unprotected);
    actions_[ProtectPatchAction]->setEnabled(region != nullptr);
    // setChecked does not emit triggered, the signal the slot is connected to, so this does not
    // toggle the protection again.
    actions_[ProtectPatchAction]->setChecked(region && region->isProtected());
    actions_[PreviewPatchAction]->setEnabled(region && region->canPreview());
}

// The Delete key deletes the active object: the Patch or the forced edge.
void KwModel::giveDeleteShortcut(bool toRegion)
{
    // Only one of the two actions may hold the key: a shortcut shared by two enabled actions is
    // ambiguous to the toolkit and triggers neither.
    const QKeySequence key(tr("Delete"));
    actions_[DeletePatchAction]->setShortcut(toRegion ? key : QKeySequence());
    actions_[DeleteForcedEdgeAction]->setShortcut(toRegion ? QKeySequence() : key);
}

// One repaint for overlapping bounds, else one each; an empty bound is skipped.
void KwModel::repaintPair(const ImageRectF& oldBounds, const ImageRectF& newBounds)
{
    const bool hasOld = oldBounds.hasArea();
    const bool hasNew = newBounds.hasArea();
    if (hasOld && hasNew && oldBounds.intersects(newBounds)) {
        emit rectDirty(oldBounds.toRectF().united(newBounds.toRectF()), DirtyGrow4_5, KeepPatchPreview);
        return;
    }
    if (hasOld)
        emit rectDirty(oldBounds, DirtyGrow4_5, KeepPatchPreview);
    if (hasNew)
        emit rectDirty(newBounds, DirtyGrow4_5, KeepPatchPreview);
}

const SegmentationStuff* KwModel::edgeScope(const KwRegion* active) const
{
    // A Patch has a scope of its own only while its segmentation is checked; otherwise the
    // document's applies. Two unchecked Patches therefore share one scope, and switching between
    // them needs no full repaint.
    return active && active->segmentation().isChecked() ? &active->segmentation() : segmentation_.get();
}

// The view shows one scope's edges over the whole image: when the Patch made active or left
// changes that scope, and either scope has edges, the edges change everywhere, not only
// within the Patches' bounds.
void KwModel::repaintEdgesIfShown(KwRegion* before, KwRegion* after)
{
    if (!showCurrentEdges_)
        return;
    const SegmentationStuff* was = edgeScope(before);
    const SegmentationStuff* now = edgeScope(after);
    const auto hasEdges = [](const SegmentationStuff* scope) {
        return scope && !scope->edgeOutlines().items().isEmpty();
    };
    if (was != now && (hasEdges(was) || hasEdges(now)))
        signalDirtyImageSlot(KeepPatchPreview);
}

void KwModel::clearJoinCandidates()
{
    joinCandidates_.clear();
    actions_[JoinPatchesAction]->setEnabled(false);
}

// ---- Commands on the image ---------------------------------------------------------------

void KwModel::clean(int classes)
{
    submitCommand(new SvCmdDespeckleSelection(this, classes));
}

void KwModel::cleanAll()
{
    clean(0);
}

void KwModel::deleteActiveRegionSlot()
{
    deleteRegion(activeRegion_);
}

void KwModel::deleteActiveForcedEdgeSlot()
{
    if (!activeForcedEdge_)
        return;
    deleteForcedEdge(activeForcedEdge_);
    // The deleted edge's flags are still in the status image, and other edges may cross the same
    // pixels, so all flags are cleared and the remaining edges marked again.
    ForcedEdge::resubmitAll(this);
}

void KwModel::clearMaskInActiveRegionSlot()
{
    if (!activeRegion_)
        return;
    emit viewTabRequested(WorkspaceTab);
    constexpr int kMaskClasses = SvPixelStatus::Keep | SvPixelStatus::Delete | SvPixelStatus::Complex;
    // Only the three mask classes are named, so the Protected and ForcedEdge flags are not among
    // those to be replaced.
    submitCommand(new SvCmdSelect(this, activeRegion_, kMaskClasses, SvPixelStatus::Unassigned));
}

void KwModel::protectActiveRegionSlot()
{
    if (!activeRegion_)
        return;
    activeRegion_->setProtected(!activeRegion_->isProtected());
    // The protection decides which actions are enabled, so they are brought up to date right after
    // the change.
    updateRegionActions();
}

void KwModel::joinRegionsSlot()
{
    // No Patch kind joins with another, so nothing ever becomes a candidate.
}

void KwModel::autoFillImageSlot()
{
    submitCommand(new SvCmdAutoFill(this, nullptr, 0));
}

void KwModel::autoFillImageWithKeepSlot()
{
    // The command is given the opposite class to the one in the slot's name: Delete here, Keep in
    // the two slots that fill with Delete, and 0 in autoFillImageSlot.
    submitCommand(new SvCmdAutoFill(this, nullptr, SvPixelStatus::Delete));
}

void KwModel::autoFillWithKeepSlot()
{
    if (activeRegion_)
        submitCommand(new SvCmdAutoFill(this, activeRegion_, SvPixelStatus::Delete));
}

void KwModel::autoFillImageWithDeleteSlot()
{
    submitCommand(new SvCmdAutoFill(this, nullptr, SvPixelStatus::Keep));
}

void KwModel::autoFillWithDeleteSlot()
{
    if (activeRegion_)
        submitCommand(new SvCmdAutoFill(this, activeRegion_, SvPixelStatus::Keep));
}

void KwModel::testRenderActiveRegionSlot()
{
    if (activeRegion_ && activeRegion_->canPreview())
        activeRegion_->previewCutout();
}

void KwModel::generateMaskSlot()
{
    emit viewTabRequested(CutoutTab);
    submitCommand(new SvCmdGenerateMask(this));
}

// ---- Tool rectangles ---------------------------------------------------------------------

void KwModel::setPreviewRect(double x1, double y1, double x2, double y2)
{
    replaceRect(previewRect_, x1, y1, x2, y2);
}

void KwModel::clearPreviewRect()
{
    clearRect(previewRect_);
}

void KwModel::setZoomRect(double x1, double y1, double x2, double y2)
{
    replaceRect(zoomRect_, x1, y1, x2, y2);
}

void KwModel::clearZoomRect()
{
    clearRect(zoomRect_);
}

void KwModel::replaceRect(std::unique_ptr<Rectangle>& slot, double x1, double y1, double x2, double y2)
{
    // Signals the area of the old rectangle only; the new one's area is not announced here.
    clearRect(slot);
    slot = std::make_unique<Rectangle>(false, QPointF(x1, y1));
    slot->setCorner(QPointF(x2, y2));
}

void KwModel::clearRect(std::unique_ptr<Rectangle>& slot)
{
    if (!slot)
        return;
    // The bounds are taken before the rectangle goes, because the view has to repaint the place it
    // covered.
    const ImageRectF bounds = slot->bounds();
    if (bounds.hasArea())
        emit rectDirty(bounds, DirtyGrow2, KeepPatchPreview);
    slot.reset();
}

// ---- Queries -------------------------------------------------------------------------------

int KwModel::statusAt(double x, double y) const
{
    return statusArray_->statusAt(int(x / divisor_), int(y / divisor_)); // toward zero
}

QColor KwModel::colourAt(double x, double y)
{
    if (!source_)
        return Qt::black;
    const QImage workspace = workspaceImage();
    // Rounded down so that a point just left of the image stays outside: x = -1 at divisor 2 gives
    // column -1, which the validity test refuses, where truncation would give column 0.
    const int wx = int(std::floor(x / divisor_));
    const int wy = int(std::floor(y / divisor_));
    if (!workspace.valid(wx, wy))
        return Qt::black;
    QColor colour = workspace.pixelColor(wx, wy);
    // A transparent pixel is reported by its colour alone, as if opaque.
    colour.setAlpha(255);
    return colour;
}

void KwModel::applySessionSettings(const SessionSettings& settings, KwSession::SettingsPreservation preservation)
{
    sessionSettings_ = settings;
    sessionPreservation_ = preservation;
    const PersistentOptions* options = PersistentOptions::instance();
    // Persistent options win over a requested reset: the last argument below is true only when
    // they are off or absent and ResetSettings was asked for.
    const bool restoreFromLastSession = options && options->persistOptions;
    segmentation_->options().beginSession(EDOs::sensitivityOf(settings.tolerance), settings.edgeWidth,
                                          settings.contrast, settings.texture,
                                          !restoreFromLastSession && preservation == KwSession::ResetSettings);
    // Sent last, so listeners already find the settings and options of the new session.
    emit sessionHasBegun();
}

ImageRectF KwModel::imageToWorkspaceRect(const ImageRectF& rect) const
{
    // At divisor 4 the rectangle (8, 4, 20, 10) becomes (2, 1, 5, 2.5); the result is not rounded
    // to whole pixels.
    return scaledRect(rect, 1.0 / divisor_);
}

ImageRectF KwModel::workspaceToImageRect(const ImageRectF& rect) const
{
    return scaledRect(rect, divisor_);
}

// ---- Repaints ------------------------------------------------------------------------------

void KwModel::signalDirtyImageSlot(PatchPreviewWanted wanted)
{
    if (!source_)
        return;
    const QImage& display = source_->displayImage();
    emit rectDirty({0.0, 0.0, double(display.width()), double(display.height())}, DirtyExact, wanted);
}

void KwModel::signalDirtyImageSlot()
{
    signalDirtyImageSlot(KeepPatchPreview);
}

void KwModel::signalDirtyOutputImageSlot()
{
    if (!working_)
        return;
    // Marked stale first, so that the refresh rebuilds the display image before its size is read
    // and before cutoutChanged carries it.
    working_->setDisplayStale();
    working_->refreshDisplay();
    const QImage& display = working_->displayImage();
    emit rectDirty({0.0, 0.0, double(display.width()), double(display.height())}, DirtyExact, KeepPatchPreview);
    emit cutoutChanged(display);
}

void KwModel::dirtyRectSlot(ImageRectF rect)
{
    emit rectDirty(rect, DirtyExact, KeepPatchPreview);
}

void KwModel::repaintActiveRegionSlot()
{
    if (activeRegion_)
        emit rectDirty(activeRegion_->bounds(), DirtyGrow2, KeepPatchPreview);
    else
        signalDirtyImageSlot(KeepPatchPreview);
}
