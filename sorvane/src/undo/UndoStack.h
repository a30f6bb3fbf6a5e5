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

struct ClassificationState;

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
    void undoGroup(ClassificationState& state);
    void redoGroup(ClassificationState& state);
    void clearRedo();
    /// Takes back the newest group of an operation that failed or was cancelled.
    void rollback(ClassificationState& state);

    /// Where the undo history stood when an operation began.
    struct Mark {
        unsigned long long groupsOpened;
        int stepsInNewestGroup;
    };
    Mark mark() const { return {groupsOpened_, stepsInNewestGroup()}; }
    /// Takes back exactly what was recorded since mark: the groups opened since (with
    /// their steps) or else the newest group's later steps, undone newest first and
    /// deleted. A stack whose newest group runs long (a sub-session's, whose groups the
    /// application never opens) keeps the edits made before the operation. Then the
    /// changed box is set empty and the redo history dropped, as rollback does.
    void rollbackTo(const Mark& mark, ClassificationState& state);

    int undoGroupCount() const { return undoCount_; }
    int redoGroupCount() const { return redoCount_; }
    int maximumGroups() const { return maximum_; }
    /// Steps of the newest group (0 when there is none).
    int stepsInNewestGroup() const;

private:
    void undoNewestStep(ClassificationState& state);

    unsigned long long groupsOpened_ = 0;   // never capped, unlike the count
    int undoCount_ = 0;
    int redoCount_ = 0;
    int maximum_;
    std::deque<Step> undo_;
    std::vector<Step> redo_;
};

} // namespace sorvane
