#pragma once
// The per-cell histograms of the segmentation phase: one Histogram1D per feature plane in
// every cell of the coarse grid.

#include "geometry/Vec.h"
#include "morphology/Histogram1D.h"

#include <blitz/array.h>

namespace sorvane::classification {

inline constexpr int kHistogramPlanes = 6;

using CellHistogramSet = dravik::utility::Vec<Histogram1D, kHistogramPlanes>;
using CellHistograms = blitz::Array<CellHistogramSet, 2>;
using HistogramPlane = blitz::Array<Histogram1D, 2>;

/// The k-th histograms of all cells as an array indexed like cells, sharing their storage
/// (the view does not keep it alive: cells must outlive it and must not be resized while it
/// is used). An empty cells array gives an empty view.
inline HistogramPlane cellPlane(CellHistograms& cells, int k)
{
    static_assert(sizeof(CellHistogramSet) == kHistogramPlanes * sizeof(Histogram1D), "cell sets are packed");
    if (cells.numElements() == 0)
        return HistogramPlane();
    Histogram1D* first = cells.data()->data() + k;
    const blitz::TinyVector<int, 2> shape(cells.extent(0), cells.extent(1));
    const blitz::TinyVector<blitz::diffType, 2> stride(cells.stride(0) * kHistogramPlanes,
                                                       cells.stride(1) * kHistogramPlanes);
    HistogramPlane plane(first, shape, stride, blitz::neverDeleteData);
    plane.reindexSelf(cells.lbound());
    return plane;
}

} // namespace sorvane::classification
