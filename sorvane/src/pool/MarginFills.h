#pragma once
// What fillOutsideBox writes, in bands of rows on a pool of their own, for planes in fresh
// storage: each row's two ends are the first touch of its pages, which are far larger than a
// row, so on one thread the margin of a 48 MP plane costs what clearing all of it would
// (about half a second, with nothing to report).

#include "geometry/Boxes.h"
#include "image/ArrayBoxes.h"
#include "pool/BandRuns.h"
#include "progress/ProgressRange.h"

#include <blitz/array.h>

namespace sorvane {

/// fillOutsideBox in bands of bandRows rows on the pool; range gets the bands done as
/// runRowBands reports them. Starting thread.
template <class T>
void fillOutsideBoxInBands(blitz::Array<T, 2>& plane, const IntBox& box, T value, int bandRows, ProgressRange range)
{
    runRowBands(arrayDomain(plane), bandRows,
                [&](int first, int last, int) { fillOutsideBoxRows(plane, box, value, first, last); }, range);
}

} // namespace sorvane
