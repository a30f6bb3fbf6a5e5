#pragma once
// The segmentation phase of Analyse Image: five incremental steps from the feature image
// to the segment labels. A step reruns when a parameter it reads differs from the
// snapshot of its last successful run, or when an earlier step of the same run produced
// new results; snapshots are written only once all five steps have returned.

#include "classification/CellHistograms.h"
#include "classification/HistogramMode.h"
#include "progress/ProgressRange.h"

#include <optional>

namespace sorvane {
struct AnalysisState;
}

namespace sorvane::classification {

/// The phase's own names, used as Segmentation<6,0>::Histogram1D by its steps.
template <int Planes, int Variant>
struct Segmentation {
    using Histogram1D = classification::Histogram1D;
};

/// Checkpoint sources of the phase's messages.
inline constexpr const char* kSegmentationHeader = "sorvane/include/classification/Segmentation";
inline constexpr const char* kSegmentationSource = "src/classification/Segmentation";

/// Runs the five steps on range (from its current fraction to its end); returns whether
/// any step produced new results. Copies params into the six plane snapshots and, while any
/// plane flag is set, into segmentationSnapshot afterwards. Any exception (SvExCancel,
/// kWorkerFailureText, std::bad_alloc, ...) leaves every snapshot invalid and goes on
/// unchanged. Engine thread; steps 1 and 3 start and join their own workers.
/// cellsChanged, when given, is what step 1 returned when a driver ran it beforehand
/// (runCellHistogramStep); the phase then takes step 1 as done and its share passes
/// unreported.
bool runSegmentationPhase(AnalysisState& state, ProgressRange range,
                          std::optional<bool> cellsChanged = std::nullopt);

/// For a driver that makes the cell histograms (step 1) beside other work: whether the phase
/// will run its steps (any plane flag set), and step 1 alone with the phase's rule for
/// failures (every snapshot left invalid).
bool segmentationRuns(const AnalysisState& state);
bool runCellHistogramStep(AnalysisState& state, ProgressRange range);

/// Step 2: watershedFirstPlane for planes 0..5, the stale planes each on a worker of its own.
/// Reports a checkpoint as each stale plane starts and the share of them done as each ends
/// (one report at a time). Returns whether any plane was rebuilt.
bool watershedFirstAllPlanes(AnalysisState& state, bool force, ProgressRange range);

/// Rebuilds modeLists[k] and the mode fields of plane k's cell histograms unless force is
/// false and "featureTol" equals plane k's snapshot (a NaN on either side is a change).
/// Returns whether it rebuilt them.
bool watershedFirstPlane(AnalysisState& state, bool force, int k, ProgressRange range);

/// Appends h's modes to list under the ratio tolerance: a peak ends where it exceeds
/// tolerance times a later count, the valley ends where a count exceeds tolerance times
/// it. Records carry peakBin and valleyBin (bin numbers, -1 for the last mode); the caller
/// completes the other fields.
void findHistogramModes(const Histogram1D& h, ModeList& list, float tolerance);

/// Completes sideCount and peakSpan of h's modes in list and sets h.bestSplit to the mode
/// whose valley is deepest relative to the lower of its two dominant neighbour peaks, or
/// -1 for a histogram of one mode.
void chooseBestSplit(Histogram1D& h, ModeList& list);

/// Appends the sentinel record (peakBin 0, valleyBin -1, the empty histogram's count) to
/// plane k's list.
void pushSentinelMode(AnalysisState& state, int k);

/// sideCount / valleyCount in floating point (infinite or NaN for a zero valley count).
inline double splitRatio(const HistogramMode& m)
{
    return static_cast<double>(m.sideCount) / static_cast<double>(m.valleyCount);
}

} // namespace sorvane::classification
