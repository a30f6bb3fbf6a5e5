#pragma once
// Step 1 of the segmentation phase: per cell of a coarse grid and per feature plane, a
// local value histogram summed over a square window of cells and normalised to a density
// per value. A plane is recomputed only when a parameter it depends on changed.

#include "progress/ProgressRange.h"

namespace sorvane {
struct AnalysisState;
}

namespace sorvane::classification {

/// Recomputes the planes whose parameters changed, on one worker per processor (at most one
/// per plane; the count read once); the calling thread hands each its first plane and waits.
/// Makes cellHistograms the grid of the image box divided by the cell size ("#resolution"),
/// with fresh histograms when its extents change. Returns true when any plane was
/// recomputed. range gets the planes done and, on a grid of 16 rows of cells or more, the
/// shares of the planes in hand as their cells are counted, never going back. Raises
/// SvExCancel when a report was cancelled (at a plane's end: after the planes in hand; within
/// a plane's count: that plane left before it touched the state's cells), kWorkerFailureText
/// when a worker failed, std::bad_alloc when it ran out of memory, and
/// std::invalid_argument for a cell size below 1. Engine thread.
bool runHistogramUpdaters(AnalysisState& state, ProgressRange range);

/// The plane queue: 5, 4, ..., 0, then -1; -1 at once after a cancel or failure. Each
/// answer other than a stop reports q = min(1, (6 - r) / 6) to the pool's range under the
/// pool mutex; the end (-1) only the first time a worker meets it. Any thread.
int nextHistogramPlane(AnalysisState& state);

/// The worker: processes planes from the one it was given until the queue answers -1,
/// merging each result into the pool's changed byte.
template <int Planes, int Variant>
struct HistogramUpdater {
    AnalysisState* state;
    int plane;
    void operator()();
};

/// True when plane k's histograms depend on a word that differs between the parameters and
/// the plane's snapshot: "#colourBits", "interpolation", "#resolution", "overlap", or the
/// version when the snapshot's is 2 or less.
bool planeHistogramsStale(const AnalysisState& state, int k);

/// Recomputes plane k of cellHistograms when it is stale; returns whether it did. The range
/// gets the count of the pixels into the cells every 16 rows of cells (its first 90 %),
/// from the calling thread; the state's cells are written only after the count. The grid
/// must already have its extents (runHistogramUpdaters).
bool updatePlaneHistogram(AnalysisState& state, int k, ProgressRange range);

} // namespace sorvane::classification
