#pragma once
// Select, the engine's brush: writes one class or flag over a stroke's pixels (Exact),
// over the objects the stroke touches as far as they connect to it (Local), or over every
// pixel of the object groups it touches (Global). Objects are the groups of the region
// partition at the level the brush strength asks for.

#include "geometry/Boxes.h"
#include "progress/ProgressRange.h"

#include <blitz/array.h>

#include <cstdint>

namespace sorvane {

struct ClassificationState;

/// The masks and class of one select, as the facade derives them (selectMasks).
struct SelectPaint {
    std::uint8_t statusClass;
    std::uint8_t writeMask;
    std::uint8_t overwriteSet;
    std::uint8_t allowMask;
};

/// Runs one select. mode: 0 Exact, 1 Local, 2 Global, 3 Local on the segment labels
/// without expansion; any other value paints nothing. stroke: the stroke's bytes indexed
/// over strokeBox (non-zero = stroke), or an empty array when every pixel of strokeBox
/// belongs to the stroke. status: the status array in image coordinates; it must cover
/// the analysis domain. strength: the brush strength; the grouping level asked for is
/// strength - 1 (levels outside -1 .. 6 build as their nearest).
///
/// Modes 1..3 first rebuild the owner's partition when its level differs,
/// on the first half of range (a completed rebuild stays even when the select is then
/// cancelled). The new bytes go through the state's result buffer and recordStatusUndo,
/// with the state's undo stack; when class or overwrite set is a flag (16 or 32) the step
/// is kept only for the roll-back of the open mark (undo never takes it back); an edit
/// whose class equals its overwrite set applies and records nothing. A write mask of 0
/// paints nothing. Throws SvExCancel from a report, std::bad_alloc, and
/// std::invalid_argument when a reach mode finds no labels over the analysis domain.
/// Engine thread.
void applySelect(int mode, const blitz::Array<std::uint8_t, 2>& stroke, ClassificationState& state,
                 const IntBox& strokeBox, blitz::Array<std::uint8_t, 2>& status, const SelectPaint& paint,
                 int strength, ProgressRange range);

} // namespace sorvane
