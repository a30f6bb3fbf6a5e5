#pragma once
// Crack-following tracer of the boundaries between labels of a label image.
//
// Pixel (r, c) covers the lattice square from vertex (r, c) to vertex (r + 1, c + 1); a
// crack is the pixel edge between two 4-adjacent pixels whose labels differ. Each boundary
// between two labels becomes one vertex chain that ends where a third label meets it (a
// junction, or the frame's ring), or one closed chain when it loops.

#include "geometry/Boxes.h"
#include "progress/ProgressRange.h"

#include <blitz/array.h>

#include <cstdint>
#include <vector>

namespace sorvane {

/// One traced boundary. The vertices run along pixel edges in lattice coordinates
/// (row, column); rightLabel is the label on the right-hand side of the vertex order, with
/// x to the right and y downward. A closed boundary begins and ends with the same vertex.
struct BoundaryRecord {
    std::int32_t rightLabel = 0;
    std::int32_t leftLabel = 0;
    std::vector<IntPoint> vertices;
};

/// Traces every boundary inside domain and appends one record per boundary, in the order
/// of a column-by-column scan (columns outer, rows inner) of the cracks' first pixels.
///
/// labels must cover domain grown by 1 on every side, and that one-pixel ring must hold a
/// single value (the object image uses -1, a Patch mask plane 0): the walk reads one pixel
/// beyond the domain and relies on the ring having no cracks of its own. Otherwise throws
/// std::invalid_argument and appends nothing. An empty domain appends nothing.
/// labels may be any view (any bases and strides). Linear in the pixels of the domain: the
/// pixels that can start a trace are found in one pass in storage order first.
/// Clears its marks first (beyond a megabyte of them, on a pool of its own, reporting the
/// parts done over the range's first 30 %), then reports the share of columns scanned every
/// 256 columns; SvExCancel from a report leaves the records of the columns scanned before it.
template <class Label>
void traceRegionBoundaries(const IntBox& domain, std::vector<BoundaryRecord>& records,
                           const blitz::Array<Label, 2>& labels, ProgressRange range = ProgressRange());

extern template void traceRegionBoundaries<std::int32_t>(const IntBox&, std::vector<BoundaryRecord>&,
                                                          const blitz::Array<std::int32_t, 2>&, ProgressRange);
extern template void traceRegionBoundaries<std::uint8_t>(const IntBox&, std::vector<BoundaryRecord>&,
                                                         const blitz::Array<std::uint8_t, 2>&, ProgressRange);

} // namespace sorvane
