#pragma once
// An undoable change to a session's analysis state. Both operations extend the state's
// pending dirty box by what they change.

namespace sorvane {
struct ClassificationState;
}

namespace sorvane::classification {

class NxUndoStep {
public:
    virtual ~NxUndoStep() = default;
    virtual void undo(ClassificationState& state) = 0;
    virtual void redo(ClassificationState& state) = 0;

protected:
    NxUndoStep() = default;
    NxUndoStep(const NxUndoStep&) = delete;
    NxUndoStep& operator=(const NxUndoStep&) = delete;
};

} // namespace sorvane::classification
