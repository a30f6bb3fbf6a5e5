#pragma once
// Placement of outline points on a traced vertex chain.

#include "geometry/Boxes.h"

#include <vector>

namespace sorvane {

/// Converts lattice vertices p0 .. p(n-1) into float points (row, column) by mode:
/// 0 the midpoint of every edge; 1 and 2 two points on every edge at its thirds or quarters;
/// 3, 4, 5 every inner vertex smoothed with its two neighbours by weights 1-2-1, 1-3-1, 1-4-1;
/// any other mode (negative ones too) the vertices p0 .. p(n-2) unchanged. An open chain
/// (p0 != p(n-1)) then gets p0 in front and p(n-1) at the end; a closed one repeats its
/// first generated point at the end (modes 3 to 5 first smooth the closing vertex).
/// Weighted sums are formed in integers and scaled by a float factor. out is overwritten;
/// a chain of fewer than two vertices is copied unchanged.
void placeOutlinePoints(const std::vector<IntPoint>& vertices, int mode, std::vector<FloatPoint>& out);

} // namespace sorvane
