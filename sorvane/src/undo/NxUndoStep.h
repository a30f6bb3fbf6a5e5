#pragma once
// An undoable change to a session's status image. Both operations extend the session's
// pending dirty box by what they change.

namespace sorvane {
class PendingDirtyBox;
}

namespace sorvane::classification {

class NxUndoStep {
public:
    virtual ~NxUndoStep() = default;
    virtual void undo(PendingDirtyBox& dirty) = 0;
    virtual void redo(PendingDirtyBox& dirty) = 0;

protected:
    NxUndoStep() = default;
    NxUndoStep(const NxUndoStep&) = delete;
    NxUndoStep& operator=(const NxUndoStep&) = delete;
};

} // namespace sorvane::classification
