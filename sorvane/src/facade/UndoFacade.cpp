/*
 * Opens undo groups, steps a session's history back or forward, and reports how many groups remain
 * each way. Undo and redo share one function and the two counts share another, with a History
 * value choosing the direction. All of them work on the undo stack in the session's state, the
 * same one that status edits mark and roll back.
 */
#include "facade/FacadeRows.h"
#include "progress/SvInProgress.h"
#include "session/SvInSession.h"

namespace sorvane {
namespace {

enum class History { Undo, Redo };

int stepHistory(SvSession* handle, History which)
{
    NewHandlerGuard newHandler;
    const ValidatedSession v = validateSession(handle);
    if (v.code != SvResult::Ok)
        return v.code;
    // One flag picks the exception row, the progress settings and the stack call, so the three
    // always agree on the direction.
    const bool undo = which == History::Undo;
    return guardedCall(undo ? rows::kUndo : rows::kRedo, [&] { markLibraryDead(v.session); }, [&] {
        const ProgressSettings s = progressSettingsFor(undo ? Operation::Undo : Operation::Redo);
        SvInProgress progress(s.callback, s.cancellable, s.title);
        ClassificationState& state = v.session->state();
        if (undo)
            state.undoGroup();
        else
            state.redoGroup();
        state.statusEdit.resetChangedBox();
        // Has to follow the step, since it publishes the rectangle the step changed. Left out,
        // that area would carry over and widen the next operation's rectangle.
        v.session->resetDirtyRect();
        return SvResult::Ok;
    });
}

int availableGroups(SvSession* handle, unsigned int* count, History which)
{
    NewHandlerGuard newHandler;
    const ValidatedSession v = validateSession(handle);
    if (v.code != SvResult::Ok)
        return v.code;
    // *count is written only on success; after an error return from these checks it keeps the
    // caller's old value.
    if (count == nullptr)
        return SvResult::NotDone;
    const bool undo = which == History::Undo;
    return guardedCall(undo ? rows::kNumAvailableUndo : rows::kNumAvailableRedo, [&] { markLibraryDead(v.session); },
                       [&] {
                           const UndoStack& stack = v.session->state().undoStack;
                           *count = static_cast<unsigned int>(undo ? stack.undoGroupCount() : stack.redoGroupCount());
                           return SvResult::Ok;
                       });
}

} // namespace
} // namespace sorvane

extern "C" int SvBeginUndoStep(SvSession* handle)
{
    using namespace sorvane;
    NewHandlerGuard newHandler;
    const ValidatedSession v = validateSession(handle);
    if (v.code != SvResult::Ok)
        return v.code;
    return guardedCall(rows::kBeginUndoStep, [&] { markLibraryDead(v.session); }, [&] {
        // Changes no status, so there is no progress object and no rectangle to publish. The group
        // remains open after the return, and a later edit that is cancelled takes back only its
        // own records, not earlier ones in the group.
        v.session->state().undoStack.beginGroup();
        return SvResult::Ok;
    });
}

extern "C" int SvUndo(SvSession* session)
{
    using namespace sorvane;
    return stepHistory(session, History::Undo);
}

extern "C" int SvRedo(SvSession* session)
{
    using namespace sorvane;
    return stepHistory(session, History::Redo);
}

extern "C" int SvNumAvailableUndo(SvSession* session, unsigned int* count)
{
    using namespace sorvane;
    return availableGroups(session, count, History::Undo);
}

extern "C" int SvNumAvailableRedo(SvSession* session, unsigned int* count)
{
    using namespace sorvane;
    return availableGroups(session, count, History::Redo);
}
