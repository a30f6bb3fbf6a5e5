#include "status/RecordStatusUndo.h"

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

void applyResult(Rows<const std::uint8_t> result, Rows<std::uint8_t> status, std::uint8_t write)
{
    const std::uint8_t keep = static_cast<std::uint8_t>(~write);
    for (int y = 0; y < status.height; ++y) {
        const std::uint8_t* r = result.row(y);
        std::uint8_t* s = status.row(y);
        for (int x = 0; x < status.width; ++x) {
            // A select rather than a branch, so the loop vectorises.
            const std::uint8_t old = s[x];
            const auto edited = static_cast<std::uint8_t>((old & keep) | (r[x] & write));
            s[x] = (r[x] != 0 && old != 0) ? edited : old;
        }
    }
}

} // namespace

void recordStatusUndo(EditState& state, blitz::Array<std::uint8_t, 2>& status, UndoStack* undoStack,
                      StepUse use)
{
    // Kernels keep the changed box inside the analysis domain; clipping to both arrays
    // keeps a stray box from writing outside them.
    IntBox box = state.statusEdit.changedBox;
    if (!intersectBoxInPlace(box, arrayDomain(status)) || !intersectBoxInPlace(box, state.statusResult.domain()))
        return;
    // Work bits are never recorded (NxUndoModifyStatus), so they are never applied either:
    // every applied change stays one an undo takes back exactly.
    const auto write = static_cast<std::uint8_t>(state.statusEdit.writeMask & (kClassBits | kFlagBits));
    blitz::Array<std::uint8_t, 2> result = viewOverBox(state.statusResult.interior(), box);
    blitz::Array<std::uint8_t, 2> target = viewOverBox(status, box);

    const bool rollbackOnly = use == StepUse::RollbackOnly;
    if (undoStack != nullptr) {
        auto step = std::make_unique<classification::NxUndoModifyStatus>(result, target, write);
        if (rollbackOnly) {
            undoStack->keepForRollback(std::move(step));
        } else {
            if (undoStack->undoGroupCount() == 0 || undoStack->redoGroupCount() != 0)
                undoStack->beginGroup();
            undoStack->pushStep(std::move(step));
        }
    }
    try {
        faultPoint("recordStatusUndo.apply");
        applyResult(rowsOf(std::as_const(result)), rowsOf(target), write);
        state.pendingDirtyBox.include(box);
    } catch (...) {
        if (undoStack != nullptr && rollbackOnly)
            undoStack->dropLastRollbackStep();
        else if (undoStack != nullptr)
            undoStack->dropLastStep();
        throw;
    }
}

} // namespace sorvane
