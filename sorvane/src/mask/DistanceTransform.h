#pragma once
// Geodesic chamfer distances from every cell of the work box to the nearest Keep cell and
// to the nearest Delete cell, for the feathering stage's relative distance.

#include "progress/ProgressRange.h"

#include <blitz/array.h>
#include <blitz/tinyvec2.h>

#include <cfloat>
#include <cstdint>

namespace sorvane {

/// (distance to Keep, distance to Delete), in cells.
using DistancePair = blitz::TinyVector<float, 2>;

/// The distance of a cell no path reaches from the class.
inline constexpr float kUnreachedDistance = FLT_MAX / 2;
/// Chamfer steps: axial and diagonal.
inline constexpr float kAxialStep = 0.9619349f;
inline constexpr float kDiagonalStep = 1.3604507f;

/// Distances over the domain of status (the status over the work box, in status
/// coordinates); the result has the same domain. Keep and Delete cells hold (0, 0) and are
/// never crossed, so a line of Delete cells cuts the cells behind it off from Keep; every
/// other cell (Blend, Unassigned, outside the work area) is a path cell. A cell no path
/// reaches holds kUnreachedDistance. The progress range is not used: the transform reports
/// nothing and cannot be cancelled. Engine thread; the Keep and the Delete pass run on two
/// workers of a pool of their own when there are two. Throws std::bad_alloc.
blitz::Array<DistancePair, 2> distanceTransform(const blitz::Array<std::uint8_t, 2>& status, ProgressRange progress);

} // namespace sorvane
