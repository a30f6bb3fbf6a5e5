#pragma once
// The frame of every facade operation that edits a session's status: the status array,
// the progress object and root range, the kernel, the dirty rectangle, and the roll-back
// of a cancelled or out-of-memory operation.

#include "facade/FacadeRows.h"
#include "progress/ProgressRange.h"
#include "progress/SvInProgress.h"
#include "session/SvInSession.h"

#include <cstdint>

namespace sorvane {

struct StatusFrame {
    ProgressSettings progress;
    bool publishAfterRollback;   ///< Set status keeps the rectangle it published before
    bool reportCompletion;       ///< the root range reports 1.0 after publishing
};

/// Runs kernel(status array, root range) → code on target's status for image, after the
/// caller's checks. validated is the session the caller checked (marked dead on an
/// unexpected failure). The roll-back takes back only what was recorded since entry: the
/// target's stack may hold a long group the operation did not open.
template <class Kernel>
int runStatusOperation(const ExceptionRow& row, SvInSession& validated, SvInSession& target, const SvImage& image,
                       const StatusFrame& frame, Kernel&& kernel)
{
    if (!target.statusImageFits(image))
        return SvResult::NotDone;
    ClassificationState& state = target.state();
    UndoMarkScope mark(state.undoStack);
    return guardedCall(
        row, [&] { markLibraryDead(&validated); },
        [&] {
            blitz::Array<std::uint8_t, 2> status = target.reindexStatus(image);
            SvInProgress progress(frame.progress.callback, frame.progress.cancellable, frame.progress.title);
            ProgressRange root(&progress);
            const int code = kernel(status, root);
            target.resetDirtyRect();
            if (frame.reportCompletion)
                root.progress(1.0f);
            return code;
        },
        [&] {
            state.rollbackTo(mark);
            // Without a new publication the box the roll-back adds would widen the next
            // operation's rectangle; the one published before already covers it.
            if (frame.publishAfterRollback)
                target.resetDirtyRect();
            else
                state.pendingDirtyBox.clear();
        });
}

} // namespace sorvane
