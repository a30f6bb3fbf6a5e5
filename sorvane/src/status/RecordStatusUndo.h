#pragma once
// Records the current status edit of a session for undo and applies it.

#include <blitz/array.h>

#include <cstdint>

namespace sorvane {

struct EditState;
class UndoStack;

/// How the step of an edit is kept: on the undo sequence, or only for the roll-back of
/// the operation in progress (edits that undo never takes back).
enum class StepUse { Undoable, RollbackOnly };

/// Applies the bytes the edit's kernel wrote into the result buffer over the edit's
/// changed box to status (the array the operation edits), first pushing an undo step onto
/// undoStack when one is given (opening a group when none can take it). Where the result
/// byte is non-zero the write-mask bits of the status byte are replaced; pixels whose
/// status is 0 stay 0. The work bits 64 and 128 are neither applied nor recorded. Adds the box to the pending dirty box. An empty changed box does
/// nothing. If applying fails after the step was pushed, the step is taken off again.
/// With RollbackOnly the step goes to undoStack->keepForRollback instead and no group is
/// opened.
void recordStatusUndo(EditState& edit, blitz::Array<std::uint8_t, 2>& status, UndoStack* undoStack,
                      StepUse use = StepUse::Undoable);

} // namespace sorvane
