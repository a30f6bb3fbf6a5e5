#include "session/AnalyseImage.h"

#include "classification/ClassificationState.h"
#include "classification/Rancour.h"
#include "classification/StatePartition.h"
#include "core/FaultInjection.h"
#include "outline/OutlineExport.h"
#include "outline/RegionOutlines.h"
#include "pool/BackgroundTask.h"
#include "progress/StopRequest.h"
#include "progress/SvInProgress.h"
#include "segmentation/SegmentLabelCleanup.h"
#include "segmentation/Segmentation.h"
#include "session/SvInSession.h"
#include "variables/EdgeDetectionBridge.h"

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace sorvane {

namespace {

void closingSteps(SvInSession& session)
{
    session.variables().commitAll();
    for (SvInSession* sub : session.subSessions())
        sub->refreshSharedAnalysis();
    session.resetDirtyRect();
}

bool anyChanged(std::initializer_list<const VariableBase*> group)
{
    for (const VariableBase* variable : group)
        if (variable->changed())
            return true;
    return false;
}

} // namespace

void clipSegmentLabelsToPatch(ClassificationState& state, const blitz::Array<std::uint8_t, 2>& mask)
{
    blitz::Array<std::int32_t, 2>& labels = state.segmentLabels;
    for (int r = labels.lbound(0); r <= labels.ubound(0); ++r)
        for (int c = labels.lbound(1); c <= labels.ubound(1); ++c)
            if (mask(r, c) == 0)
                labels(r, c) = -1;
}

namespace {

// Phases 2 and 3 on their shares of the driver's range.
void runWatershedAndSegmentation(ClassificationState& state, ProgressRange& range)
{
    auto& g = state.globalClassification;
    ProgressRange watershed = range.split(0.3f);
    if (g.levelsComplete()) {
        classification::runSegmentationPhase(state, range.split(0.9f));
        return;
    }
    classification::buildWatershedHistograms(g, watershed.split(0.2f));
    // The floods read and write only the histograms, the segmentation phase only the feature
    // image and its own members, so the two run side by side. The floods report no progress,
    // so the reports keep their order; a failure of the floods wins, as it would have when
    // they ran first.
    StopRequest stopFloods;
    BackgroundTask floods([&g, &stopFloods] { classification::runWatershedPool(g, ProgressRange(), &stopFloods); });
    try {
        classification::runSegmentationPhase(state, range.split(0.9f));
    } catch (...) {
        // A failed or cancelled analysis is followed by a full one, which counts and floods
        // the histograms afresh (and analyseImage puts the allocators back), so the floods'
        // work would be thrown away: they stop at their next check instead of running on.
        stopFloods.request();
        try {
            floods.finish();
        } catch (const SvExCancel&) {
            // the stop asked for above; a failure of the floods themselves still wins
        }
        throw;
    }
    floods.finish();
}

} // namespace

void runImageAnalysis(ClassificationState& state, const blitz::Array<std::uint8_t, 2>& mask, ProgressRange range)
{
    faultPoint("runImageAnalysis");
    // The partition's counted votes belong to the segments and tables this run may change.
    state.partition.levelVotes = {};
    runClassificationPhase(state, range.split(0.1f));
    runWatershedAndSegmentation(state, range);
    // After the floods have ended: they build the level tables the compaction packs.
    compactLevelTables(state);
    cleanSegmentLabels(state.params.imageTol, state.imageBox, state.segmentLabelFrame, state.segmentCount);
    if (mask.numElements() > 0 && state.segmentLabels.numElements() > 0)
        clipSegmentLabelsToPatch(state, mask);
    buildAnalysisPartition(state, range.split(1.0f));
}

void analyseIfNeeded(SvInSession& session, bool force, ProgressRange range)
{
    Variables& v = session.variables();
    const bool full = force || anyChanged({&v.maxBits, &v.tPercent, &v.texture});
    if (full
        || anyChanged({&v.imageTol, &v.featureTol, &v.focus, &v.colourBits, &v.interpolation, &v.resolution,
                          &v.overlap})) {
        ClassificationState& state = session.state();
        loadClassificationParameters(state, v);
        if (full) {
            state.featureImage.free();
            state.featureImageState = 0;
        }
        static const blitz::Array<std::uint8_t, 2> noMask;
        const auto& patch = session.patchDomain();
        runImageAnalysis(state, patch && patch->hasMask() ? patch->view : noMask, range.split(0.8f));
    }
    range.progress(1.0f);
}

AnalysisOutcome analyseImage(SvInSession& session, SvProgressCallback callback)
{
    if (session.sharesAnalysis())
        return AnalysisOutcome::SharedAnalysis;
    session.replaceOutlines(nullptr, 0);
    const bool force = session.segmented == 0;
    session.segmented = 0;

    SvInProgress progress(callback, true, "Analyse Image");
    ProgressRange root(&progress);
    // A failed analysis puts the cluster numbering back where it was: the full analysis
    // after it then numbers the clusters exactly as one that never failed.
    auto& allocators = session.state().globalClassification.allocators;
    const auto allocatorsBefore = allocators;
    try {
        analyseIfNeeded(session, force, root.split(0.9f));
    } catch (...) {
        allocators = allocatorsBefore;
        throw;
    }

    try {
        ClassificationState& state = session.state();
        session.segmented = 1;
        loadOutlineParameters(state, session.variables());
        std::vector<OutlineRecord> outlines;
        collectRegionOutlines(state.params.imageTol, state.imageBox, state.segmentLabelFrame, state.outlineShaping,
                              outlines, root.split(1.0f));
        const int n = static_cast<int>(outlines.size());
        std::unique_ptr<SvOutline[]> records(new SvOutline[static_cast<std::size_t>(n)]());
        copyOutlineRecords(records.get(), outlines.data(), outlines.data() + n);
        session.replaceOutlines(records.release(), n);
    } catch (...) {
        throw std::runtime_error("Analyse Image: collecting the outlines failed");
    }
    closingSteps(session);
    return AnalysisOutcome::Analysed;
}

void restoreAfterFailedAnalysis(SvInSession& session)
{
    faultPoint("restoreAfterFailedAnalysis");
    session.variables().revertAll();
    readBackEdgeDetectionParameters(session.variables(), session);
    closingSteps(session);
}

} // namespace sorvane
