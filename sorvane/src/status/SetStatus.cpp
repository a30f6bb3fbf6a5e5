/*
 * Writes one status block into another as an undoable edit. The source is first copied without its
 * work bits, and both the undo step and the write loop read that copy. The step is on the stack
 * before any target byte changes, so a failure to build or store it leaves the target as it was.
 */
#include "status/SetStatus.h"

#include "core/FaultInjection.h"
#include "image/ArrayBoxes.h"
#include "image/PixelStatus.h"
#include "image/PixelViews.h"
#include "status/EditState.h"
#include "undo/NxUndoModifyStatus.h"

#include <memory>
#include <utility>

namespace sorvane {
namespace {

// The block's bytes without the work bits, indexed as the block: those bits belong to mask
// generation, and the undo step, made from these bytes, records the change exactly.
blitz::Array<std::uint8_t, 2> statusBitsOf(const blitz::Array<std::uint8_t, 2>& block)
{
    blitz::Array<std::uint8_t, 2> bits;
    resizeArrayToBox(arrayDomain(block), bits);
    const Rows<const std::uint8_t> src = rowsOf(block);
    const Rows<std::uint8_t> dst = rowsOf(bits);
    // Masking can turn a byte into 0, which leaves the target pixel alone: 66 becomes 2, but 64
    // becomes 0.
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x)
            dst.row(y)[x] = static_cast<std::uint8_t>(src.row(y)[x] & (kClassBits | kFlagBits));
    return bits;
}

} // namespace

void applySetStatus(EditState& state, blitz::Array<std::uint8_t, 2>& target,
                    const blitz::Array<std::uint8_t, 2>& source)
{
    const IntBox box = intersectBoxes(arrayDomain(target), arrayDomain(source));
    if (isBoxEmpty(box))
        return;
    const blitz::Array<std::uint8_t, 2> from = statusBitsOf(viewOverBox(source, box));
    blitz::Array<std::uint8_t, 2> to = viewOverBox(target, box);

    UndoStack& undo = state.undoStack;
    // Must be built before the loop below: it XORs the new bytes with those still in the target.
    auto step = std::make_unique<classification::NxUndoModifyStatus>(from, to);
    // Redo steps are XORs that fit only the present bytes, so beginGroup has to drop them before
    // this edit.
    if (undo.undoGroupCount() == 0 || undo.redoGroupCount() != 0)
        undo.beginGroup();
    undo.pushStep(std::move(step));
    try {
        faultPoint("applySetStatus.apply");
        const Rows<const std::uint8_t> src = rowsOf(from);
        const Rows<std::uint8_t> dst = rowsOf(to);
        for (int y = 0; y < dst.height; ++y) {
            const std::uint8_t* s = src.row(y);
            std::uint8_t* t = dst.row(y);
            for (int x = 0; x < dst.width; ++x)
                t[x] = (s[x] != 0 && t[x] != 0) ? s[x] : t[x];
        }
        state.pendingDirtyBox.include(box);
    } catch (...) {
        // Takes off the step only; a group opened above stays, empty.
        undo.dropLastStep();
        throw;
    }
    state.statusEdit.resetChangedBox();
}

} // namespace sorvane
