#include "undo/UndoStack.h"

#include "undo/PendingDirtyBox.h"

namespace sorvane {

UndoStack::UndoStack(int maximumGroups) : maximum_(maximumGroups < 1 ? 1 : maximumGroups) {}

void UndoStack::beginGroup()
{
    dropRedo();
    undo_.emplace_back();
    ++groupsOpened_;
    if (undoCount_ < maximum_)
        ++undoCount_;
    else if (markOpen_)
        ++keptOldGroups_;
    else
        dropOldestGroup();
}

void UndoStack::dropOldestGroup()
{
    undo_.pop_front();   // the oldest group's opening entry
    while (!undo_.empty() && undo_.front() != nullptr)
        undo_.pop_front();
}

// An open mark keeps the history as it stood at the mark: only the first drop keeps it.
void UndoStack::dropRedo()
{
    if (markOpen_ && !redoKept_) {
        keptRedo_.swap(redo_);
        keptRedoCount_ = redoCount_;
        redoKept_ = true;
    }
    clearRedo();
}

void UndoStack::pushStep(Step step)
{
    if (undoCount_ == 0)
        beginGroup();
    undo_.push_back(std::move(step));
}

void UndoStack::dropLastStep()
{
    if (!undo_.empty() && undo_.back() != nullptr)
        undo_.pop_back();
}

void UndoStack::undoGroup(PendingDirtyBox& dirty)
{
    if (undoCount_ == 0)
        return;
    // Room for the whole group first, so moving the steps over can not fail half-way.
    redo_.reserve(redo_.size() + static_cast<std::size_t>(stepsInNewestGroup()) + 1);
    redo_.emplace_back();
    ++redoCount_;
    while (undo_.back() != nullptr) {
        undo_.back()->undo(dirty);
        redo_.push_back(std::move(undo_.back()));
        undo_.pop_back();
    }
    undo_.pop_back();
    --undoCount_;
}

void UndoStack::redoGroup(PendingDirtyBox& dirty)
{
    if (redoCount_ == 0)
        return;
    undo_.emplace_back();
    ++undoCount_;
    while (redo_.back() != nullptr) {
        undo_.push_back(std::move(redo_.back()));
        redo_.pop_back();
        undo_.back()->redo(dirty);
    }
    redo_.pop_back();
    --redoCount_;
}

void UndoStack::clearRedo()
{
    redo_.clear();
    redoCount_ = 0;
}

void UndoStack::rollback(PendingDirtyBox& dirty)
{
    undoGroup(dirty);
    clearRedo();
}

void UndoStack::undoNewestStep(PendingDirtyBox& dirty)
{
    undo_.back()->undo(dirty);
    undo_.pop_back();
}

UndoStack::Mark UndoStack::mark()
{
    settle();
    markOpen_ = true;
    return {groupsOpened_, stepsInNewestGroup()};
}

void UndoStack::rollbackTo(const Mark& mark, PendingDirtyBox& dirty)
{
    while (!rollbackSteps_.empty()) {
        rollbackSteps_.back()->undo(dirty);
        rollbackSteps_.pop_back();
    }
    if (groupsOpened_ > mark.groupsOpened) {
        // Every step since the mark went into the groups opened since: the group that was
        // newest at the mark is untouched.
        for (unsigned long long n = groupsOpened_ - mark.groupsOpened; n > 0 && undoCount_ > 0; --n) {
            while (undo_.back() != nullptr)
                undoNewestStep(dirty);
            undo_.pop_back();
            // Each group taken back makes room for an old one the mark kept aside.
            if (keptOldGroups_ > 0)
                --keptOldGroups_;
            else
                --undoCount_;
        }
        groupsOpened_ = mark.groupsOpened;
    } else {
        for (int n = stepsInNewestGroup() - mark.stepsInNewestGroup; n > 0; --n)
            undoNewestStep(dirty);
    }
    if (redoKept_) {
        redo_.swap(keptRedo_);
        redoCount_ = keptRedoCount_;
    }
    settle();
}

void UndoStack::settle() noexcept
{
    for (; keptOldGroups_ > 0; --keptOldGroups_)
        dropOldestGroup();
    std::vector<Step>().swap(keptRedo_);
    std::vector<Step>().swap(rollbackSteps_);
    keptRedoCount_ = 0;
    redoKept_ = false;
    markOpen_ = false;
}

void UndoStack::keepForRollback(Step step)
{
    if (markOpen_)
        rollbackSteps_.push_back(std::move(step));
}

void UndoStack::dropLastRollbackStep()
{
    if (!rollbackSteps_.empty())
        rollbackSteps_.pop_back();
}

int UndoStack::stepsInNewestGroup() const
{
    int n = 0;
    for (auto it = undo_.rbegin(); it != undo_.rend() && *it != nullptr; ++it)
        ++n;
    return n;
}

} // namespace sorvane
