/*
 * Runs the edge finding of one scope and keeps its results. analyseImage applies the options and
 * submits a command from the installed maker; sessions come in through setSession and
 * setAnalysisSession, and refreshOutlines then copies the segmentation flag and the edges out of
 * the analysis session. A scope without an owner stands for the whole image and finds its model
 * through KwModel::instance().
 */
#include "model/SegmentationStuff.h"

#include "engine/EngineTypes.h"
#include "engine/SorvaneCommand.h"
#include "engine/SorvaneThread.h"
#include "model/KwModel.h"
#include "model/KwRegion.h"

#include <QtDebug>

namespace {

SegmentationStuff::AnalysisCommandMaker theAnalysisCommandMaker = nullptr; // GUI thread

constexpr auto kCheckedKey = "isChecked_";
constexpr auto kOptionsKey = "edos_";

} // namespace

SegmentationStuff::SegmentationStuff(KwRegion* owner) : owner_(owner)
{
    KwModel* document = owner ? owner->model() : nullptr;
    SegmentationStuff* image = document ? document->segmentation() : nullptr;
    // The image's own scope has no owner and therefore no document here, so it leaves with its
    // initial option values.
    if (!image || image == this)
        return;
    // A new Patch starts from the image's applied values, nothing edited.
    options_.copyValues(image->options());
    options_.revertAll();
}

SegmentationStuff::SegmentationStuff(const QVariantMap& map, KwRegion* owner)
    : owner_(owner), options_(map.value(kOptionsKey).toMap()), checked_(map.value(kCheckedKey, false).toBool())
{
}

SegmentationStuff::~SegmentationStuff() = default;

QVariantMap SegmentationStuff::toVariant() const
{
    return {{kCheckedKey, checked_}, {kOptionsKey, options_.toVariant()}};
}

KwModel* SegmentationStuff::model() const
{
    return owner_ ? owner_->model() : KwModel::instance();
}

void SegmentationStuff::setSession(SvSession* session)
{
    session_ = session;
    if (!owner_)
        setAnalysisSession(session);
}

void SegmentationStuff::setAnalysisSession(SvSession* session)
{
    analysisSession_ = session;
    refreshOutlines();
}

void SegmentationStuff::clearEdgeOutlines()
{
    edgeOutlines_ = ShapeOutline();
}

void SegmentationStuff::refreshOutlines()
{
    KwModel* document = model();
    segmented_ = analysisSession_ && analysisSession_->segmented != 0;
    edgeOutlines_.rebuild(analysisSession_, document->resolutionDivisor());
    document->signalDirtyImageSlot(DropPatchPreview);
}

void SegmentationStuff::analyseImage(QObject* panel)
{
    // Comes before the command is made, because the command takes the applied values.
    options_.applyAll();
    SorvaneThread* thread = SorvaneThread::instance();
    // The QPointer turns null when its command is deleted, so only a command that still exists is
    // cancelled.
    if (pendingAnalysis_ && thread)
        thread->cancelCommand(pendingAnalysis_);
    KwModel* document = model();
    SorvaneCommand* command = theAnalysisCommandMaker ? theAnalysisCommandMaker(document, owner_, this) : nullptr;
    if (!command)
        qWarning("SegmentationStuff: no analysis command to submit");
    // Stored even when null, so the cancelled request is no longer reported as pending.
    pendingAnalysis_ = command;
    if (!owner_)
        emit document->imageAnalysisHasBegun();
    if (command)
        submitCommand(command);
    if (panel) {
        // By name: the options panel lives in the shell, which the model does not include.
        QMetaObject::invokeMethod(panel, "setEnablednessOfButtons");
        // Tested again after the submission, since a command already deleted cannot be connected.
        // QObject clears its QPointers before it emits destroyed(), so the slot then finds
        // pendingAnalysis() null.
        if (pendingAnalysis_)
            connect(pendingAnalysis_.data(), SIGNAL(destroyed()), panel, SLOT(setEnablednessOfButtons()));
    }
    emit document->smegChanged();
}

void SegmentationStuff::setAnalysisCommandMaker(AnalysisCommandMaker maker)
{
    theAnalysisCommandMaker = maker;
}

SegmentationStuff::AnalysisCommandMaker SegmentationStuff::analysisCommandMaker()
{
    return theAnalysisCommandMaker;
}

void registerSegmentationStuffMetaType()
{
    qRegisterMetaType<SegmentationStuff*>("SegmentationStuff");
}
