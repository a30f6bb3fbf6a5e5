#pragma once
// Step 4 of the segmentation phase: a local edge width per pixel from the peak spans of
// the cells' best splits, slope-limited by a chamfer scan, as channel 2 of the edge image.

#include "classification/CellHistograms.h"
#include "classification/HistogramMode.h"
#include "progress/ProgressRange.h"

#include <cstdint>

namespace sorvane {
struct AnalysisState;
}

namespace sorvane::classification {

/// The width limits of one analysis in fixed point (1024 per pixel): lower = (w11 * h) << 10
/// and upper = min(h * 261120, 4 * lower), where h = s * (2 * overlap + 1) is the histogram
/// window in pixels (at least 1), both saturated to 32 bits.
struct EdgeWidthLimits {
    std::int64_t window;
    std::int32_t lower;
    std::int32_t upper;
};
EdgeWidthLimits edgeWidthLimits(int resolution, int overlap, int inFocusEdgeWidth);

/// One cell's width: over the planes with a best split b, T = sum of peakSpan^2 << (2 shift)
/// and F = sum of 1 / valleyCount^2; upper when T is 0, else trunc(sqrt(T / F)) kept within
/// [lower, upper] (the upper limit wins when they cross). T is summed in 64 bits.
std::int32_t cellEdgeWidth(const CellHistogramSet& cell, const ModeList* modeLists, const EdgeWidthLimits& limits);

/// Step 4. Unless force is set, skips (returns false) when "inFocusEdgeWidth" equals the
/// segmentation snapshot's. Writes channel 2 of edgeImage over its whole frame and returns
/// true. Needs step 3's edgeImage and step 2's mode lists for the current cell grid.
/// SvExCancel from its progress reports. Engine thread.
bool estimateEdgeWidths(AnalysisState& state, bool force, ProgressRange range);

} // namespace sorvane::classification
