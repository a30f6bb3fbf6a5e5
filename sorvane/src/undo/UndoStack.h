#pragma once
// The undo history of a session's status edits: groups of steps, one group per user
// operation, at most a fixed number of groups (the oldest is dropped beyond it).
//
// The undo sequence holds the groups in recording order; an empty entry opens each group
// and is followed by its steps. The redo sequence holds the groups in the order they were
// undone, each an empty entry followed by its steps newest first. An empty group counts:
// undoing it changes nothing.

#include "undo/NxUndoStep.h"

#include <deque>
#include <memory>
#include <vector>

namespace sorvane {

class PendingDirtyBox;

class UndoStack {
public:
    static constexpr int kSessionGroups = 200;
    static constexpr int kMaskGenerationGroups = 100;

    using Step = std::unique_ptr<classification::NxUndoStep>;

    explicit UndoStack(int maximumGroups);
    UndoStack(const UndoStack&) = delete;
    UndoStack& operator=(const UndoStack&) = delete;

    /// Drops the redo history and opens a new group, dropping the oldest group beyond the
    /// maximum.
    void beginGroup();
    /// Appends a step to the newest group (opening one when there is none).
    void pushStep(Step step);
    /// Takes the newest step off the undo sequence and deletes it; the group stays.
    void dropLastStep();

    /// Undoes or redoes one group; nothing happens when there is none.
    void undoGroup(PendingDirtyBox& dirty);
    void redoGroup(PendingDirtyBox& dirty);
    void clearRedo();
    /// Takes back the newest group of an operation that failed or was cancelled (the
    /// edit's changed box is the caller's: EditState::rollbackGroup).
    void rollback(PendingDirtyBox& dirty);

    /// Where the undo history stood when an operation began.
    struct Mark {
        unsigned long long groupsOpened;
        int stepsInNewestGroup;
    };
    /// Opens a mark (settling an earlier one): until rollbackTo or settle, beginGroup keeps
    /// the redo history and the oldest groups beyond the maximum aside instead of deleting
    /// them, so that a roll-back leaves the history exactly as it was.
    Mark mark();
    /// Takes back exactly what was recorded since mark: the roll-back steps kept since,
    /// then the groups opened since (with their steps) or else the newest group's later
    /// steps, undone newest first and deleted. A stack whose newest group runs long (a
    /// sub-session's, whose groups the application never opens) keeps the edits made
    /// before the operation. The redo history and the
    /// oldest groups the operation pushed out come back, and the mark is closed.
    void rollbackTo(const Mark& mark, PendingDirtyBox& dirty);
    /// Closes the open mark: what it kept aside is deleted (the operation stands).
    void settle() noexcept;
    /// Keeps the step of an edit that undo never takes back (forced edges, protection)
    /// until the open mark closes, so a roll-back can still take the edit back; without an
    /// open mark the step is deleted at once.
    void keepForRollback(Step step);
    /// Deletes the newest step kept for roll-back (its edit failed to apply).
    void dropLastRollbackStep();

    int undoGroupCount() const { return undoCount_; }
    int redoGroupCount() const { return redoCount_; }
    int maximumGroups() const { return maximum_; }
    /// Steps of the newest group (0 when there is none).
    int stepsInNewestGroup() const;

private:
    void undoNewestStep(PendingDirtyBox& dirty);
    void dropOldestGroup();
    void dropRedo();

    unsigned long long groupsOpened_ = 0;   // never capped, unlike the count
    int undoCount_ = 0;
    int redoCount_ = 0;
    int maximum_;
    std::deque<Step> undo_;
    std::vector<Step> redo_;

    // What an open mark keeps aside until it closes.
    bool markOpen_ = false;
    bool redoKept_ = false;
    int keptRedoCount_ = 0;
    std::vector<Step> keptRedo_;
    int keptOldGroups_ = 0;   // groups past the maximum, still at the front of undo_
    std::vector<Step> rollbackSteps_;
};

/// A mark open for one operation, settled when the operation ends by any way.
class UndoMarkScope {
public:
    explicit UndoMarkScope(UndoStack& stack) : stack_(stack), mark_(stack.mark()) {}
    ~UndoMarkScope() { stack_.settle(); }
    UndoMarkScope(const UndoMarkScope&) = delete;
    UndoMarkScope& operator=(const UndoMarkScope&) = delete;

    void rollback(PendingDirtyBox& dirty) { stack_.rollbackTo(mark_, dirty); }

private:
    UndoStack& stack_;
    const UndoStack::Mark mark_;
};

} // namespace sorvane
