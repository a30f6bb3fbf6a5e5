#pragma once
// The status-editing part of a session's state: the record of the edit in progress, the
// result buffer its kernel writes, the undo history and the box of the status pixels
// changed since the facade last published it. Status operations and undo are handed this
// part only; the analysis results live apart (classification/AnalysisState.h).

#include "geometry/Boxes.h"
#include "status/StatusEdit.h"
#include "status/StatusResultBuffer.h"
#include "undo/PendingDirtyBox.h"
#include "undo/UndoStack.h"

namespace sorvane {

struct EditState {
    /// domain: the analysis domain the result buffer covers.
    explicit EditState(const IntBox& domain) : statusResult(domain) {}
    EditState(const EditState&) = delete;
    EditState& operator=(const EditState&) = delete;

    StatusEdit statusEdit;
    StatusResultBuffer statusResult;   ///< over the analysis domain, framed by one pixel of 1
    UndoStack undoStack{UndoStack::kSessionGroups};
    PendingDirtyBox pendingDirtyBox;

    /// Undoes or redoes one group of the history (nothing when there is none).
    void undoGroup() { undoStack.undoGroup(pendingDirtyBox); }
    void redoGroup() { undoStack.redoGroup(pendingDirtyBox); }
    /// Takes back the newest group of an operation that failed or was cancelled; nothing
    /// is left changed by the edit.
    void rollbackGroup()
    {
        undoStack.rollback(pendingDirtyBox);
        statusEdit.resetChangedBox();
    }
    /// Takes back exactly what was recorded since mark opened (UndoStack::rollbackTo).
    void rollbackTo(UndoMarkScope& mark)
    {
        mark.rollback(pendingDirtyBox);
        statusEdit.resetChangedBox();
    }
};

} // namespace sorvane
