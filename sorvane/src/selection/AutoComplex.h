#pragma once
// Auto complex: after a Keep or Delete stroke, the stroke and the opposite class compete
// in a watershed flood over the edge image near the stroke. In Local and Global reach the
// pixels the stroke's basin encloses take the stroke's class; with a blend width, Complex
// discs whose radii follow the edge widths are laid along the line where the stroke's
// basin meets the opposite class's basin.

#include "progress/ProgressRange.h"

#include <blitz/array.h>

#include <cstdint>

namespace sorvane {

struct ClassificationState;

/// Distance by which the work box reaches beyond the last edit's changed box.
inline constexpr int kAutoComplexMargin = 32;

/// How the flood's queue holds its edges. Every layout gives the same bytes: Packed folds
/// the flood order into one 64-bit word and serves work boxes below 2^28 pixels (grown by 1;
/// std::invalid_argument above), Wide keeps the fields apart and serves any box. Automatic
/// takes Packed where it fits; tests compare the two.
enum class StrokeFloodLayout { Automatic, Packed, Wide };

/// Runs on the last edit of state (statusEdit and the result bytes it left) inside
/// T = its changed box grown by kAutoComplexMargin, cut to the analysis domain. status is
/// the array the edit was applied to, in image coordinates, covering T. blendWidth scales
/// the disc radii (R = edge width * blendWidth * 0.5 + 0.49); 0 lays no band.
///
/// Does nothing for blendWidth 0 after an Exact edit, an empty changed box, or a class
/// without the Keep or Delete bit; records nothing when no pixel of T carries the edit's
/// class. Otherwise forced-edge, protected and non-overwritable pixels are barriers, the
/// flood reads the edge image's valley strengths (and the edge widths for the band) of
/// the analysis owner (the parent for a sub-session sharing its analysis), hole filling
/// and band write into the result buffer, the changed box grows by the band, and one step
/// goes onto the state's undo stack through recordStatusUndo.
/// Throws SvExCancel from a report, std::bad_alloc, and std::invalid_argument when the
/// edge image does not cover T grown by 1. Until the last report only the result buffer and
/// the changed box have been touched. Engine thread.
void autoComplexStatus(ClassificationState& state, blitz::Array<std::uint8_t, 2>& status, float blendWidth,
                       ProgressRange range, StrokeFloodLayout layout = StrokeFloodLayout::Automatic);

} // namespace sorvane
