#include "session/AnalyseImage.h"

#include "classification/ClassificationState.h"
#include "classification/GlobalClassification.h"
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

// Phase 2's histograms and their floods on a thread of their own, beside phase 3 and the
// partition on the calling thread: the count and the floods read only the feature image and
// write only the histograms and their level labels; the cell histograms, the segmentation
// and the clean-up read only the feature image and write their own members. Begun together,
// the segmentation starts as soon as the cells are counted, while the count's coarser levels
// (a few of its workers' last walks and merges) are still running. The partition reads each
// level's labels once its flood has announced it. Only the calling thread reports, so the
// reports keep their order; the count and the floods obey a stop asked for at their reports.
class HistogramsAndFloods {
public:
    explicit HistogramsAndFloods(classification::FeatureClassification& g)
        : task_([&g, this] {
              // A reader waiting on the latch is let go however the count or the floods end.
              struct CloseLatch {
                  LevelLatch& latch;
                  ~CloseLatch() { latch.close(); }
              } closeLatch{done_};
              classification::buildWatershedHistograms(g, ProgressRange(&stop_));
              classification::runWatershedPool(g, ProgressRange(), &stop_, &done_);
          })
    {
    }

    LevelLatch* levels() { return &done_; }

    /// After the calling thread's work ended: waits for the count and the floods; raises
    /// what they raised.
    void finish() { task_.finish(); }

    /// The calling thread's work failed or was cancelled: a full analysis follows, which
    /// counts and floods afresh, so the work here stops at its next check. What the work here
    /// raised wins over the caller's exception, except the cancel asked for here; floods
    /// that had ended before (the partition then failed for want of a level) end the
    /// analysis as they did, a cancel of their own included.
    void stopAfterFailure()
    {
        const bool endedFirst = done_.closed();
        stop_.request();
        try {
            task_.finish();
        } catch (const SvExCancel&) {
            if (endedFirst)
                throw;
        }
    }

private:
    StopRequest stop_;   // before the task, which reads them as soon as it runs
    LevelLatch done_;
    BackgroundTask task_;
};

// Phases 2 and 3 and the partition on their shares of the driver's range.
void runWatershedSegmentationAndPartition(ClassificationState& state, const blitz::Array<std::uint8_t, 2>& mask,
                                          ProgressRange& range)
{
    auto& g = state.globalClassification;
    ProgressRange watershed = range.split(0.3f);
    // The clean-up takes the last part of the segmentation's share (it is about a tenth of
    // the segmentation's time). Levels kept from before need no count, and without a
    // segmentation nothing runs beside it.
    if (g.levelsComplete() || !classification::segmentationRuns(state)) {
        classification::runWatershedPhase(g, watershed); // nothing when the levels are kept
        classification::runSegmentationPhase(state, range.split(0.85f));
        finishSegmentLabels(state, mask, range.split(0.9f));
        buildAnalysisPartition(state, range.split(1.0f));
        return;
    }
    HistogramsAndFloods histograms(g);
    try {
        // The cells report on the count's share: the count itself runs silently beside them.
        const bool cellsChanged = classification::runCellHistogramStep(state, watershed.split(0.2f));
        classification::runSegmentationPhase(state, range.split(0.85f), cellsChanged);
        finishSegmentLabels(state, mask, range.split(0.9f));
        buildAnalysisPartition(state, range.split(1.0f), histograms.levels());
    } catch (...) {
        histograms.stopAfterFailure();
        throw;
    }
    histograms.finish();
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
