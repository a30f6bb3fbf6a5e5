#pragma once
// Conversion of outlines into the facade's SvOutline records, whose points are (x, y).

#include "Sorvane.h"
#include "outline/BoundaryTracer.h"
#include "outline/RegionOutlines.h"

#include <cstddef>

namespace sorvane {

/// Fills destination[0 .. last - first) with one SvOutline per record: a new float[2n]
/// array (array new) holding each point as x = column, then y = row; n; reserved 0.
/// The BoundaryRecord form converts lattice vertices (the Patch mask outline).
/// On an allocation failure every array made by this call is released, the records are
/// left {null, 0, 0} and the exception propagates. Throws std::length_error for an outline
/// with more points than an int32 count can hold.
void copyOutlineRecords(SvOutline* destination, const OutlineRecord* first, const OutlineRecord* last);
void copyOutlineRecords(SvOutline* destination, const BoundaryRecord* first, const BoundaryRecord* last);

/// Releases the point arrays of outlines[0 .. count) and then the array itself (both made
/// with array new). Null is accepted.
void releaseOutlineArray(SvOutline* outlines, int count);

} // namespace sorvane
