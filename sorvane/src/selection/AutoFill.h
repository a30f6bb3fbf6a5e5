#pragma once
// Auto fill: once one main class is painted, every open pixel of a work box takes the
// other class, optionally behind a band of Complex discs along the painted border whose
// radii follow the analysis' edge widths.

#include "geometry/Boxes.h"
#include "progress/ProgressRange.h"

#include <blitz/array.h>

#include <cstdint>
#include <optional>

namespace sorvane {

struct ClassificationState;
class UndoStack;

/// What applyFillStatus did.
enum class FillOutcome {
    Filled,          ///< the work box was filled (and recorded)
    NothingToFill,   ///< no Keep or Delete bit in the painted class, or an empty work box
};

/// Fills the open pixels (Unassigned without ForcedEdge or Protected) of the work box T =
/// the status view's domain, intersected with box when one is given (and with the state's
/// result buffer), with the class opposite to paintedClass: Keep (2) fills with Delete,
/// Delete (4) with Keep. Disconnected open pixels are filled all the same; nothing outside
/// T is read or written.
///
/// blendWidth 0 lays no band and leaves edgeWidths unread. Otherwise every pixel on either
/// side of a 4-contact between a reference pixel (paintedClass, unflagged) and an open
/// pixel centres a disc of radius R = v * blendWidth * 0.5 + 0.49, v being edgeWidths at
/// that pixel; the disc's unflagged Unassigned, Keep and Delete pixels become Complex,
/// unless the square of side 2 * trunc(R) + 3 around the centre (clipped to T) holds a
/// flagged pixel, in which case the whole disc is left out. edgeWidths is the edge-width
/// plane of the segmentation (one byte per pixel, indexed in image coordinates like
/// status) and must then cover T.
///
/// Writes the edit record (class = fill class, changed box T, mode 0, write mask 15,
/// overwrite set 7, allow mask 63) and the result bytes over T, reports
/// 0.2 * start + 0.8 * end to the range's target, then applies the bytes through
/// recordStatusUndo (one step on undoStack when given; the pending dirty box grows by T)
/// and reports end.
///
/// Returns NothingToFill with nothing changed and no report when paintedClass has neither
/// the Keep nor the Delete bit or T is empty, else Filled.
/// Throws SvExCancel from a report (status untouched when the first report cancels),
/// std::bad_alloc, and std::invalid_argument, before any change, when a band is asked for
/// and edgeWidths does not cover T. Engine thread only.
FillOutcome applyFillStatus(ClassificationState& state, blitz::Array<std::uint8_t, 2>& status, std::optional<IntBox> box,
                    std::uint8_t paintedClass, float blendWidth, const blitz::Array<std::uint8_t, 2>& edgeWidths,
                    UndoStack* undoStack, ProgressRange range);

/// The class auto fill writes for a painted class: Delete for Keep without flags, else Keep.
std::uint8_t fillClassFor(std::uint8_t paintedClass);

} // namespace sorvane
