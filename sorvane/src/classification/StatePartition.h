#pragma once
// The region partition of an analysis state, built from the state's own level labels,
// feature image and segment labels.

#include "progress/ProgressRange.h"

namespace sorvane {

struct AnalysisState;
class LevelLatch;

/// Rebuilds state.partition at requestedLevel (buildRegionPartition) from the state's
/// level labels (GlobalClassification::labelFloodedLevels first), and copies the committed level and label count into
/// state.groupingLevel and state.groupCount. A cancellation or failure leaves the
/// partition and both copies as they were. Engine thread.
void rebuildStatePartition(AnalysisState& state, int requestedLevel, ProgressRange range);

/// Select's request for a level: as rebuildStatePartition, except that a built partition
/// whose table level is the one requested (-1 and 0 share table 0) only takes the new
/// level, its labels being those a rebuild would write.
void setStatePartitionLevel(AnalysisState& state, int requestedLevel, ProgressRange range);

/// The analysis's partition step: when "imageTol" > 1.0 and segments cover the domain,
/// counts every level's segment votes into state.partition.levelVotes (side by side, on
/// the first 0.7 of the range), then builds the partition at state.groupingLevel, as
/// rebuildStatePartition would, from those votes. A later build at any level is then one
/// light pass. The votes are emptied first, so a failed step leaves none. Engine thread;
/// SvExCancel, std::bad_alloc or kWorkerFailureText from the pool.
///
/// With floods, the step runs while the histogram floods still do (runWatershedPool with that
/// latch): each level is read once it is announced, its label count then taken from the
/// floods' result. Floods that end without announcing a level make the step fail.
void buildAnalysisPartition(AnalysisState& state, ProgressRange range, LevelLatch* floods = nullptr);

} // namespace sorvane
