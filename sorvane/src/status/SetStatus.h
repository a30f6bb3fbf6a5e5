#pragma once
// Set status: a block of status bytes written into a session's status array as one undo
// step.

#include <blitz/array.h>

#include <cstdint>

namespace sorvane {

struct EditState;

/// Over the overlap of the two domains, a target byte becomes the source byte's bits 0..5
/// where both those and the target byte are non-zero; every other byte stays (the work
/// bits 64 and 128 of a source byte are never written). The change is pushed onto the state's undo stack
/// first (opening a group when none can take it), even when no byte changes; the whole
/// overlap joins the pending dirty box and the edit's changed box is set empty. No overlap:
/// nothing at all happens. If the update fails after the step was pushed, the step is
/// taken off again and the exception passes on.
void applySetStatus(EditState& state, blitz::Array<std::uint8_t, 2>& target,
                    const blitz::Array<std::uint8_t, 2>& source);

} // namespace sorvane
