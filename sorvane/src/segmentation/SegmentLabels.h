#pragma once
// Step 5 of the segmentation phase: the segment labels, a watershed flood of the edge
// image's valley strengths over the pixel grid.

#include "progress/ProgressRange.h"

namespace sorvane {
struct AnalysisState;
}

namespace sorvane::classification {

/// N = trunc(ln(imageTol) * edgeScale), saturated into 0..255 (NaN gives 0): how far above
/// the higher valley strength of two neighbours the flood may still join them.
int segmentTolerance(float imageTol, float edgeScale);

/// Step 5. Unless force is set, skips when "imageTol" and "inFocusEdgeWidth" equal the
/// segmentation snapshot's. With "imageTol" not above 1.0 (NaN included) releases the labels
/// and sets segmentCount -1. Otherwise labels every image-box pixel 1, 2, ... by flooding
/// channel 1 of edgeImage, the 1-pixel ring 0, and stores the count of labels handed out.
/// Needs step 3's edgeImage over the current image box. SvExCancel from the flood's reports
/// (labels then partly written). Engine thread.
bool buildSegmentLabels(AnalysisState& state, bool force, ProgressRange range);

} // namespace sorvane::classification
