#pragma once
// Step 3 of the segmentation phase: every 2x2 pixel block asks the six plane histograms of
// its four surrounding cells whether its values straddle a histogram valley; the answers
// become a peak strength and a valley strength per pixel, normalised to bytes.

#include "classification/CellHistograms.h"
#include "classification/HistogramMode.h"
#include "geometry/Boxes.h"
#include "progress/ProgressRange.h"

#include <blitz/array.h>
#include <blitz/tinyvec2.h>

#include <cstdint>
#include <vector>

namespace sorvane {
struct AnalysisState;
}

namespace sorvane::classification {

/// The two cells around a position along one index and the lower cell's weight.
struct CellCoordinate {
    int lower;
    int upper;
    float weight;
};

/// Cell coordinate of x: t = (x + 0.5) / s with invS = 1 / s, c = floor(t - 0.5); the
/// cells are c and c + 1 clamped to [gridLower, gridUpper], the weight (c + 1.5 - t) is
/// taken from the unclamped c.
CellCoordinate cellCoordinate(int x, float invS, int gridLower, int gridUpper);

/// w0 * (w1 * v00 + (1 - w1) * v01) + (1 - w0) * (w1 * v10 + (1 - w1) * v11).
inline double bilinearBlend(double w0, double w1, double v00, double v01, double v10, double v11)
{
    return w0 * (w1 * v00 + (1 - w1) * v01) + (1 - w0) * (w1 * v10 + (1 - w1) * v11);
}

/// The block's per-plane least and greatest values.
struct BlockRange {
    std::uint8_t mn[6];
    std::uint8_t mx[6];
};

/// For one cell's six histograms and one block: sums over the planes of 1 / q^2, where q is
/// (peakCount, peakCount) of the mode holding the block's lowest value when no valley of
/// the histogram lies inside the block's bin range, else (sideCount, valleyCount) of the
/// deepest such valley. modeLists are the six planes' lists.
void lookupCellSplits(const CellHistogramSet& cell, const ModeList* modeLists, const BlockRange& block,
                      double& a0, double& a1);

/// Under the pool mutex: the next band's first and last corner, or {(0,0),(-1,-1)} when all
/// rows are handed out or a worker stopped. Reports the share of rows handed out.
IntBox nextGradientBand(AnalysisState& state);

using BlockValues = blitz::Array<blitz::TinyVector<float, 2>, 2>;

/// What every gradient worker reads and where it writes, taken on the starting thread:
/// raw element pointers with strides in elements, so workers touch no Blitz reference count.
struct GradientInputs {
    IntBox imageBox;
    const blitz::TinyVector<std::uint8_t, 6>* features;   ///< feature pixel at imageBox.lower
    std::ptrdiff_t featureRowStride;
    std::ptrdiff_t featureColumnStride;
    const CellHistogramSet* cells;                         ///< cell at gridLower
    std::ptrdiff_t cellRowStride;
    std::ptrdiff_t cellColumnStride;
    IntPoint gridLower;
    const ModeList* modeLists;                             ///< the six planes' lists
    std::vector<CellCoordinate> rowCells;                  ///< per block row i - l0
    std::vector<CellCoordinate> columnCells;               ///< per block column j - l1
    float centreOffset;                                    ///< 0.5 / s
    blitz::TinyVector<float, 2>* blocks;                   ///< block value at imageBox.lower
    std::ptrdiff_t blockRowStride;
    std::ptrdiff_t blockColumnStride;
};

/// The worker: computes the two values of every block of its bands into the block array,
/// from the band it was built with until the queue answers an empty band.
template <int Planes, int Variant>
struct GradientUpdater {
    AnalysisState* state;
    const GradientInputs* inputs;
    IntBox band;
    void operator()();
};

/// Step 3. Always makes edgeImage the image box grown by 2 (new storage only when its
/// extents change) and edgeView its view over the image box; with force false returns
/// false there. Otherwise fills channels 0 and 1 of edgeImage, sets edgeScale and returns
/// true. Bytes are saturating conversions (NaN to 0); the scale is taken over the finite
/// block values. Raises SvExCancel, kWorkerFailureText or std::bad_alloc after joining the
/// workers.
/// Engine thread; workers run on one thread per processor.
bool runGradientUpdaters(AnalysisState& state, bool force, ProgressRange range);

} // namespace sorvane::classification
