#include "session/AnalyseImage.h"

#include "classification/ClassificationState.h"
#include "classification/Rancour.h"
#include "classification/StatePartition.h"
#include "core/FaultInjection.h"
#include "outline/OutlineExport.h"
#include "outline/RegionOutlines.h"
#include "pool/BackgroundTask.h"
#include "pool/LevelLatch.h"
#include "progress/StopRequest.h"
#include "progress/SvInProgress.h"
#include "progress/UnstoppableReports.h"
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

// The segment labels' clean-up and, in a Patch, their clip to its mask.
void finishSegmentLabels(ClassificationState& state, const blitz::Array<std::uint8_t, 2>& mask, ProgressRange range)
{
    cleanSegmentLabels(state.params.imageTol, state.imageBox, state.segmentLabelFrame, state.segmentCount, range);
    if (mask.numElements() > 0 && state.segmentLabels.numElements() > 0)
        clipSegmentLabelsToPatch(state, mask);
}

// Phase 2's histograms, and beside them the cell histograms, phase 3's first step (it reads
// only the feature image and writes only the cells; the count's walks leave most cores
// waiting on memory). The cells report nothing (a stop asked for is obeyed at their
// reports), so the reports keep their order; a failure of the count wins. Returns what the
// cell step returned (false when the segmentation will not run, which then skips it too).
bool countBesideCells(ClassificationState& state, ProgressRange range)
{
    auto& g = state.globalClassification;
    if (!classification::segmentationRuns(state)) {
        classification::buildWatershedHistograms(g, range);
        return false;
    }
    bool cellsChanged = false;
    StopRequest stopCells;
    BackgroundTask cells([&state, &cellsChanged, &stopCells] {
        cellsChanged = classification::runCellHistogramStep(state, ProgressRange(&stopCells));
    });
    try {
        classification::buildWatershedHistograms(g, range);
    } catch (...) {
        stopCells.request();
        try {
            cells.finish();
        } catch (...) {
            // the count's failure wins; the cells' snapshots are left invalid either way
        }
        throw;
    }
    cells.finish();
    return cellsChanged;
}

// Phases 2 and 3 and the partition on their shares of the driver's range.
void runWatershedSegmentationAndPartition(ClassificationState& state, const blitz::Array<std::uint8_t, 2>& mask,
                                          ProgressRange& range)
{
    auto& g = state.globalClassification;
    ProgressRange watershed = range.split(0.3f);
    // The clean-up takes the last part of the segmentation's share (it is about a tenth of
    // the segmentation's time).
    if (g.levelsComplete()) {
        classification::runSegmentationPhase(state, range.split(0.85f));
        finishSegmentLabels(state, mask, range.split(0.9f));
        buildAnalysisPartition(state, range.split(1.0f));
        return;
    }
    const bool cellsChanged = countBesideCells(state, watershed.split(0.2f));
    // The floods read and write only the histograms, the segmentation phase only the feature
    // image and its own members, so the two run side by side; the partition then reads each
    // level's labels as soon as its flood has ended and made them. The floods report no
    // progress, so the reports keep their order; a failure of the floods wins, as it would
    // have when they ran first.
    StopRequest stopFloods;
    LevelLatch floodsDone;
    BackgroundTask floods([&g, &stopFloods, &floodsDone] {
        classification::runWatershedPool(g, ProgressRange(), &stopFloods, &floodsDone);
    });
    try {
        classification::runSegmentationPhase(state, range.split(0.85f), cellsChanged);
        finishSegmentLabels(state, mask, range.split(0.9f));
        buildAnalysisPartition(state, range.split(1.0f), &floodsDone);
    } catch (...) {
        // A failed or cancelled analysis is followed by a full one, which counts and floods
        // the histograms afresh (and analyseImage puts the allocators back), so the floods'
        // work would be thrown away: they stop at their next check instead of running on.
        // Floods that had ended already (the partition then fails for want of a level) end
        // the analysis as they did, a cancel of their own included.
        const bool floodsEndedFirst = floodsDone.closed();
        stopFloods.request();
        try {
            floods.finish();
        } catch (const SvExCancel&) {
            if (floodsEndedFirst)
                throw;
            // else the stop asked for above; a failure of the floods themselves still wins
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
    runWatershedSegmentationAndPartition(state, mask, range);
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
        // The analysis is whole and published (segmented) by now: the outlines move the bar
        // but a stop answered during them is not obeyed.
        UnstoppableReports outlineReports(root.split(1.0f));
        collectRegionOutlines(state.params.imageTol, state.imageBox, state.segmentLabelFrame, state.outlineShaping,
                              outlines, ProgressRange(&outlineReports));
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
