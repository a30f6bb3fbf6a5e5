#pragma once
// The slope limit of the edge widths: a forward and a backward chamfer scan (costs 70 along
// a row or column, 99 diagonally), each cut into bands of rows that run on the pool.
//
// A scan is a running minimum along paths that never turn back, and every row a path
// crosses adds at least 70 to it. Once a path has crossed more rows than (highest - lowest
// width) / 70 it is above every width, so it can never be the minimum: a band that first
// rescans that many rows before its own (in a copy taken before any band writes) gives the
// bytes of the one scan over the whole image.

#include "geometry/Boxes.h"
#include "progress/ProgressRange.h"

#include <blitz/array.h>

#include <cstdint>

namespace sorvane::classification {

/// Rows a band rescans before its own when the widths lie within [lowest, highest]: the
/// farthest a value can reach before the scan's costs lift it above every width.
int chamferContextRows(std::int32_t lowest, std::int32_t highest);

/// Both scans over box, the forward one (rows and columns ascending) first: every width
/// becomes the least of itself and its scanned neighbours plus their costs. w covers box
/// grown by 1; its margin is read, never written. Bands of bandRows rows (cut as RowBands
/// cuts them) each rescan contextRows rows before their own; with contextRows at least
/// chamferContextRows of the widths' range (margin included) the result is that of one
/// scan over the box, for any band height and worker count. Engine thread (starts the pool
/// of runRowBands). range gets each scan's rows as the bands do them, every 32 rows of a band
/// (one at a time, from the workers); SvExCancel from a report ends the scans with w half
/// scanned.
void chamferInBands(blitz::Array<std::int32_t, 2>& w, const IntBox& box, int bandRows, int contextRows,
                    ProgressRange range = ProgressRange());

} // namespace sorvane::classification
