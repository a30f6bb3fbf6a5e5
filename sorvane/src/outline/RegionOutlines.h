#pragma once
// The outlines of the objects of a segment label image: traced boundaries between two
// objects, shaped into float polylines.

#include "geometry/Boxes.h"
#include "progress/ProgressRange.h"

#include <blitz/array.h>

#include <cstdint>
#include <vector>

namespace sorvane {

/// One object outline before publication: float points (row, column) in lattice
/// coordinates, closed when the first point equals the last.
struct OutlineRecord {
    std::vector<FloatPoint> points;
};

/// How the traced vertex chains are shaped (the engine variables "v-mdPt", "v-smplf" and
/// "v-smth"): the point mode of placeOutlinePoints, the simplification tolerance (0 skips
/// simplification) and the corner rounding size (0 skips rounding; otherwise every outline
/// is rounded twice).
struct OutlineShaping {
    int pointMode = 5;
    float simplifyTolerance = 0.6f;
    float cornerSize = 0.4f;
};

/// Replaces outlines with one outline per boundary between two objects of labelFrame over
/// imageBox, in tracing order. Objects exist only when imageTol is above 1.0 (a NaN is not
/// above): otherwise the list is left empty. Boundaries with label -1 on either side (the
/// image border, pixels outside the work area or a Patch mask) give no outline.
///
/// labelFrame must cover imageBox grown by 1 (the segmentation frame has 2); every element
/// of it outside imageBox is set to -1 first. Throws std::invalid_argument when it does not
/// cover. Engine thread; reports to range between its steps (SvExCancel from a report leaves
/// outlines part made; the analysis hands it reports that never raise it).
void collectRegionOutlines(float imageTol, const IntBox& imageBox, blitz::Array<std::int32_t, 2>& labelFrame,
                           const OutlineShaping& shaping, std::vector<OutlineRecord>& outlines,
                           ProgressRange range = ProgressRange());

} // namespace sorvane
