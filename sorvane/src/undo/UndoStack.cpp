#include "undo/UndoStack.h"

#include "classification/ClassificationState.h"

namespace sorvane {

UndoStack::UndoStack(int maximumGroups) : maximum_(maximumGroups < 1 ? 1 : maximumGroups) {}

void UndoStack::beginGroup()
{
    clearRedo();
    undo_.emplace_back();
    ++groupsOpened_;
    if (undoCount_ < maximum_) {
        ++undoCount_;
        return;
    }
    undo_.pop_front();   // the oldest group's opening entry
    while (!undo_.empty() && undo_.front() != nullptr)
        undo_.pop_front();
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

void UndoStack::undoGroup(ClassificationState& state)
{
    if (undoCount_ == 0)
        return;
    // Room for the whole group first, so moving the steps over can not fail half-way.
    redo_.reserve(redo_.size() + static_cast<std::size_t>(stepsInNewestGroup()) + 1);
    redo_.emplace_back();
    ++redoCount_;
    while (undo_.back() != nullptr) {
        undo_.back()->undo(state);
        redo_.push_back(std::move(undo_.back()));
        undo_.pop_back();
    }
    undo_.pop_back();
    --undoCount_;
}

void UndoStack::redoGroup(ClassificationState& state)
{
    if (redoCount_ == 0)
        return;
    undo_.emplace_back();
    ++undoCount_;
    while (redo_.back() != nullptr) {
        undo_.push_back(std::move(redo_.back()));
        redo_.pop_back();
        undo_.back()->redo(state);
    }
    redo_.pop_back();
    --redoCount_;
}

void UndoStack::clearRedo()
{
    redo_.clear();
    redoCount_ = 0;
}

void UndoStack::rollback(ClassificationState& state)
{
    undoGroup(state);
    state.statusEdit.resetChangedBox();
    clearRedo();
}

void UndoStack::undoNewestStep(ClassificationState& state)
{
    undo_.back()->undo(state);
    undo_.pop_back();
}

void UndoStack::rollbackTo(const Mark& mark, ClassificationState& state)
{
    if (groupsOpened_ > mark.groupsOpened) {
        // Every step since the mark went into the groups opened since: the group that was
        // newest at the mark is untouched.
        for (unsigned long long n = groupsOpened_ - mark.groupsOpened; n > 0 && undoCount_ > 0; --n) {
            while (undo_.back() != nullptr)
                undoNewestStep(state);
            undo_.pop_back();
            --undoCount_;
        }
        groupsOpened_ = mark.groupsOpened;
    } else {
        for (int n = stepsInNewestGroup() - mark.stepsInNewestGroup; n > 0; --n)
            undoNewestStep(state);
    }
    state.statusEdit.resetChangedBox();
    clearRedo();
}

int UndoStack::stepsInNewestGroup() const
{
    int n = 0;
    for (auto it = undo_.rbegin(); it != undo_.rend() && *it != nullptr; ++it)
        ++n;
    return n;
}

} // namespace sorvane
