#include "status/SetStatus.h"

#include "classification/ClassificationState.h"
#include "core/FaultInjection.h"
#include "image/ArrayBoxes.h"
#include "undo/NxUndoModifyStatus.h"

#include <memory>
#include <utility>

namespace sorvane {

void applySetStatus(ClassificationState& state, blitz::Array<std::uint8_t, 2>& target,
                    const blitz::Array<std::uint8_t, 2>& source)
{
    const IntBox box = intersectBoxes(arrayDomain(target), arrayDomain(source));
    if (isBoxEmpty(box))
        return;
    const blitz::Array<std::uint8_t, 2> from = viewOverBox(source, box);
    blitz::Array<std::uint8_t, 2> to = viewOverBox(target, box);

    UndoStack& undo = state.undoStack;
    auto step = std::make_unique<classification::NxUndoModifyStatus>(from, to);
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
        undo.dropLastStep();
        throw;
    }
    state.statusEdit.resetChangedBox();
}

} // namespace sorvane
