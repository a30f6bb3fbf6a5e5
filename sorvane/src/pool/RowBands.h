#pragma once
#include "geometry/Boxes.h"

#include <algorithm>

namespace sorvane {

/// The rows of a box cut at the multiples of a band height, so that a band boundary never
/// depends on where the box begins: band 0 runs from the box's first row to the row before
/// the next multiple, the last band ends at the box's last row. Work items of row bands
/// number their bands with it.
struct RowBands {
    RowBands(const IntBox& box, int height) : lower(box.lower[0]), upper(box.upper[0]), height(height)
    {
        count = isBoxEmpty(box) ? 0 : floorDiv(upper, height) - floorDiv(lower, height) + 1;
    }
    int first(int band) const { return std::max(lower, (floorDiv(lower, height) + band) * height); }
    int last(int band) const { return std::min(upper, (floorDiv(lower, height) + band + 1) * height - 1); }
    static int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

    int lower, upper, height;
    int count = 0;
};

} // namespace sorvane
