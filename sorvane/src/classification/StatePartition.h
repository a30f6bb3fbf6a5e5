#pragma once
// The region partition of an analysis state, built from the state's own watershed
// histograms, feature image and segment labels.

#include "progress/ProgressRange.h"

namespace sorvane {

struct AnalysisState;

/// Rebuilds state.partition at requestedLevel (buildRegionPartition) from the state's
/// watershed histograms, and copies the committed level and label count into
/// state.groupingLevel and state.groupCount. A cancellation or failure leaves the
/// partition and both copies as they were. Engine thread.
void rebuildStatePartition(AnalysisState& state, int requestedLevel, ProgressRange range);

} // namespace sorvane
