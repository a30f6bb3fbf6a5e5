#pragma once
// Corner rounding of outline polylines: every corner is cut into two points on its sides.

#include "geometry/Boxes.h"

#include <vector>

namespace sorvane {

/// Replaces each inner corner p (and, for a closed polyline, the closing corner at the first
/// point) by two points on its incoming and outgoing sides, at size / sqrt((1 + cos) / 2)
/// from p but never farther than a quarter of either side; a reversal (1 + cos < 1e-6) and a
/// corner with a zero-length side keep p unchanged. The ends of an open polyline stay;
/// a closed one stays closed. Consecutive equal points are then merged. Lists of fewer than
/// three points are left as they are. Float arithmetic throughout.
void roundCorners(std::vector<FloatPoint>& points, float size);

} // namespace sorvane
