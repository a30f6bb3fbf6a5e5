#pragma once
// Douglas-Peucker simplification of outline polylines, with an explicit stack so that a
// long boundary cannot exhaust the call stack.

#include "geometry/Boxes.h"

#include <vector>

namespace sorvane {

/// Keeps the points that lie farther than tolerance from the chord of their run, in place.
/// A closed polyline (first point equal to the last) is split at the point farthest from
/// its first point and the two halves are simplified as open runs; the last point is always
/// kept. Among equally far points the first one splits. Lists of fewer than two points (and
/// closed ones of fewer than three) are left as they are.
///
/// The FloatPoint form computes in float; the IntPoint form (lattice vertices, used for the
/// Patch mask outline) computes distances in double so that large coordinates stay exact.
void simplifyPolyline(std::vector<FloatPoint>& points, float tolerance);
void simplifyPolyline(std::vector<IntPoint>& points, float tolerance);

} // namespace sorvane
