#pragma once
// Decides whether the area to cut out holds both Keep and Delete, gives Unassigned cells
// the missing class when exactly one is present, and picks the box over which the
// feathering stage builds its colour estimates.

#include "geometry/Boxes.h"
#include "progress/ProgressRange.h"
#include "undo/UndoStack.h"

#include <blitz/array.h>

#include <cstdint>
#include <functional>

namespace sorvane {

struct BlendAreaInfo {
    IntBox box;                  ///< the context box when both classes are in the work box, else the status domain
    std::uint8_t hasKeep = 0;
    std::uint8_t hasDelete = 0;
};

/// The auto fill the blend area runs: over view, give every Unassigned cell without flags
/// the class missing beside presentClass (Keep 2 or Delete 4), with a band of Blend cells of
/// blendWidth along the border when it is not 0, recording its edits in the undo stack's
/// newest group (already opened) and reporting through progress.
using BlendAreaFill = std::function<void(blitz::Array<std::uint8_t, 2> view, std::uint8_t presentClass,
                                         float blendWidth, UndoStack& undo, ProgressRange progress)>;

/// status: the whole status view in status coordinates; workBox and contextBox lie inside
/// it. Each fill runs in its own new undo group (at most two: the work box, then the whole
/// status). Exceptions of the fill (SvExCancel, std::bad_alloc) pass through; the caller
/// undoes the groups. Engine thread.
BlendAreaInfo findBlendArea(UndoStack& undo, const IntBox& workBox, blitz::Array<std::uint8_t, 2> status,
                            const IntBox& contextBox, float autoBlendWidth, ProgressRange progress,
                            const BlendAreaFill& fill);

} // namespace sorvane
