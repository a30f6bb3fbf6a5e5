/*
 * Drives an undo stack with steps that only log, so that the order of calls and the number of
 * deleted steps can be read off without an image. beginGroup opens a group, pushed steps join the
 * newest one, and undoGroup and redoGroup move a whole group between the undo and the redo
 * history. Steps are deleted when the maximum is exceeded, when a new group drops the redo
 * history, on roll-back and with the stack itself. An open UndoMarkScope postpones such deletions,
 * so that an operation can still be taken back.
 */
#include "status/EditState.h"
#include "undo/PendingDirtyBox.h"
#include "undo/UndoStack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvane {
namespace {

// A step that logs its applications and its deletion, to pin the order of both.
struct Log {
    // Two characters per call: "ucub" is the undo of c, then the undo of b.
    std::string events;
    // Tells how many steps are gone, not which ones.
    int deleted = 0;
};
struct LoggingStep : classification::NxUndoStep {
    LoggingStep(Log& log, char name) : log_(log), name_(name) {}
    ~LoggingStep() override { ++log_.deleted; }
    void undo(PendingDirtyBox&) override { log_.events += 'u', log_.events += name_; }
    void redo(PendingDirtyBox&) override { log_.events += 'r', log_.events += name_; }
    Log& log_;
    char name_;
};

struct StackFixture : ::testing::Test {
    // A 2 × 2 state: its pendingDirtyBox is the argument undoGroup and redoGroup need, and some
    // tests use its own undoStack.
    EditState state{IntBox(0, 0, 1, 1)};
    Log log;
    // Ownership passes to the stack, so a step it drops shows up in log.deleted.
    void push(UndoStack& s, char name) { s.pushStep(std::make_unique<LoggingStep>(log, name)); }
};

TEST_F(StackFixture, UndoesNewestFirstAndRedoesInRecordingOrder)
{
    UndoStack s(UndoStack::kSessionGroups);
    s.beginGroup();
    push(s, 'a');
    s.beginGroup();
    push(s, 'b');
    push(s, 'c');
    EXPECT_EQ(s.undoGroupCount(), 2);
    s.undoGroup(state.pendingDirtyBox);
    EXPECT_EQ(log.events, "ucub");
    s.undoGroup(state.pendingDirtyBox);
    EXPECT_EQ(log.events, "ucubua");
    EXPECT_EQ(s.undoGroupCount(), 0);
    EXPECT_EQ(s.redoGroupCount(), 2);
    log.events.clear();
    s.redoGroup(state.pendingDirtyBox);
    s.redoGroup(state.pendingDirtyBox);
    EXPECT_EQ(log.events, "rarbrc");
    EXPECT_EQ(s.undoGroupCount(), 2);
    EXPECT_EQ(s.redoGroupCount(), 0);
    // Undo and redo hand steps over between the histories; none is deleted on the way.
    EXPECT_EQ(log.deleted, 0);
}

TEST_F(StackFixture, NothingToUndoOrRedoLeavesCountsAlone)
{
    UndoStack s(UndoStack::kSessionGroups);
    s.undoGroup(state.pendingDirtyBox);
    s.redoGroup(state.pendingDirtyBox);
    EXPECT_EQ(s.undoGroupCount(), 0);
    EXPECT_EQ(s.redoGroupCount(), 0);
    s.beginGroup();
    s.redoGroup(state.pendingDirtyBox);
    EXPECT_EQ(s.undoGroupCount(), 1);
    EXPECT_EQ(s.redoGroupCount(), 0);
}

// An empty group takes an undo call of its own: the first call logs nothing, yet moves the counts
// from 3 and 0 to 2 and 1.
TEST_F(StackFixture, EmptyGroupsCountAndRoundTrip)
{
    UndoStack s(UndoStack::kSessionGroups);
    s.beginGroup();
    s.beginGroup();
    push(s, 'x');
    s.beginGroup();
    EXPECT_EQ(s.undoGroupCount(), 3);
    s.undoGroup(state.pendingDirtyBox);   // the empty newest group
    EXPECT_EQ(log.events, "");
    EXPECT_EQ(s.redoGroupCount(), 1);
    s.undoGroup(state.pendingDirtyBox);
    s.undoGroup(state.pendingDirtyBox);
    EXPECT_EQ(log.events, "ux");
    EXPECT_EQ(s.undoGroupCount(), 0);
    EXPECT_EQ(s.redoGroupCount(), 3);
    s.redoGroup(state.pendingDirtyBox);
    s.redoGroup(state.pendingDirtyBox);
    s.redoGroup(state.pendingDirtyBox);
    EXPECT_EQ(log.events, "uxrx");
    EXPECT_EQ(s.undoGroupCount(), 3);
}

TEST_F(StackFixture, BeyondTheMaximumTheOldestGroupAndItsStepsAreDropped)
{
    UndoStack s(3);
    for (char name : {'a', 'b', 'c', 'd'}) {
        s.beginGroup();
        push(s, name);
        // 'a' - 32 is 'A' in ASCII: each group holds two steps, and the capital one is undone
        // first.
        push(s, char(name - 32));
    }
    EXPECT_EQ(s.undoGroupCount(), 3);
    EXPECT_EQ(log.deleted, 2);   // a and A
    // One call more than there are groups left; the fourth logs nothing.
    for (int i = 0; i < 4; ++i)
        s.undoGroup(state.pendingDirtyBox);
    EXPECT_EQ(log.events, "uDuduCucuBub");
    EXPECT_EQ(s.redoGroupCount(), 3);
}

TEST_F(StackFixture, SessionStackHoldsTwoHundredGroups)
{
    UndoStack& s = state.undoStack;
    EXPECT_EQ(s.maximumGroups(), 200);
    for (int i = 0; i < 203; ++i) {
        s.beginGroup();
        push(s, 'g');
    }
    EXPECT_EQ(s.undoGroupCount(), 200);
    EXPECT_EQ(log.deleted, 3);
}

TEST_F(StackFixture, NewGroupDropsTheRedoHistory)
{
    UndoStack s(UndoStack::kSessionGroups);
    s.beginGroup();
    push(s, 'a');
    s.beginGroup();
    push(s, 'b');
    s.undoGroup(state.pendingDirtyBox);
    EXPECT_EQ(s.redoGroupCount(), 1);
    // Opening the group is enough to delete b; no step has to be pushed.
    s.beginGroup();
    EXPECT_EQ(s.redoGroupCount(), 0);
    EXPECT_EQ(log.deleted, 1);
    EXPECT_EQ(s.undoGroupCount(), 2);
}

TEST_F(StackFixture, RollbackUndoesTheNewestGroupAndForgetsIt)
{
    UndoStack& s = state.undoStack;
    s.beginGroup();
    push(s, 'a');
    s.beginGroup();
    push(s, 'b');
    push(s, 'c');
    // Makes the changed box non-empty, so that the last check can see rollbackGroup reset it.
    includeBoxInEdit(IntBox(0, 0, 1, 1), state.statusEdit);
    state.rollbackGroup();
    EXPECT_EQ(log.events, "ucub");
    EXPECT_EQ(s.undoGroupCount(), 1);
    EXPECT_EQ(s.redoGroupCount(), 0);
    EXPECT_EQ(log.deleted, 2);
    EXPECT_TRUE(isBoxEmpty(state.statusEdit.changedBox));
}

// A stack of at most two groups, one of them undone into the redo history, takes an
// operation that opens three groups and keeps a roll-back step. Settling deletes what the
// operation pushed out (the oldest groups, the redo history); rolling back takes back only
// the operation's steps and brings all of that back.
TEST_F(StackFixture, AnOpenMarkKeepsThePushedOutHistoryUntilItCloses)
{
    for (bool rollBack : {false, true}) {
        SCOPED_TRACE(rollBack ? "rolled back" : "settled");
        // The previous round's stack is destroyed by now and has counted its remaining steps, so
        // the count must restart at 0.
        log = Log{};
        UndoStack s(2);
        s.beginGroup();
        push(s, 'a');
        s.beginGroup();
        push(s, 'c');
        s.undoGroup(state.pendingDirtyBox);   // undo a, redo c
        {
            UndoMarkScope mark(s);
            for (char name : {'x', 'y', 'z'}) {
                s.beginGroup();
                push(s, name);
            }
            s.keepForRollback(std::make_unique<LoggingStep>(log, 'f'));
            // Opening x drops c from the redo history, y pushes out a, and z pushes out x, which
            // leaves y and z. The mark keeps all six steps alive until it closes.
            EXPECT_EQ(s.undoGroupCount(), 2);
            EXPECT_EQ(s.redoGroupCount(), 0);
            EXPECT_EQ(log.deleted, 0);
            if (rollBack)
                mark.rollback(state.pendingDirtyBox);
        }
        EXPECT_EQ(log.deleted, 4);   // settled: a, x, c, f; rolled back: f, z, y, x
        // Drops the "uc" of the set-up and whatever the roll-back logged, so the final check sees
        // only the calls below.
        log.events.clear();
        if (rollBack) {
            EXPECT_EQ(s.undoGroupCount(), 1);
            ASSERT_EQ(s.redoGroupCount(), 1);
            // Brings c back to the undo side, so both rounds go on with two groups: a and c, or y
            // and z.
            s.redoGroup(state.pendingDirtyBox);
        }
        EXPECT_EQ(s.undoGroupCount(), 2);
        s.undoGroup(state.pendingDirtyBox);
        s.undoGroup(state.pendingDirtyBox);
        EXPECT_EQ(log.events, rollBack ? "rcucua" : "uzuy");
    }
}

// Without an open mark a roll-back step has no one to take it back: it is deleted at once.
TEST_F(StackFixture, ARollbackStepWithoutAMarkIsDeleted)
{
    UndoStack s(UndoStack::kSessionGroups);
    s.keepForRollback(std::make_unique<LoggingStep>(log, 'f'));
    EXPECT_EQ(log.deleted, 1);
}

TEST_F(StackFixture, DestructionDeletesStepsOfBothSequences)
{
    {
        // The inner block ends the stack's life before the count is read, with a still undoable
        // and b redoable.
        UndoStack s(UndoStack::kSessionGroups);
        s.beginGroup();
        push(s, 'a');
        s.beginGroup();
        push(s, 'b');
        s.undoGroup(state.pendingDirtyBox);
    }
    EXPECT_EQ(log.deleted, 2);
}

} // namespace
} // namespace sorvane
