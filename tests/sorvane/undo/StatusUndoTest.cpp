#include "core/FaultInjection.h"
#include "image/ArrayBoxes.h"
#include "status/EditMasks.h"
#include "status/EditState.h"
#include "status/RecordStatusUndo.h"
#include "undo/NxUndoModifyStatus.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace sorvane {
namespace {

using classification::NxUndoModifyStatus;

// A session's edit state with a status array whose rows are padded, as the rows of a
// status image are; the padding must never change.
struct Session {
    static constexpr std::uint8_t kPad = 0xEE;
    int width, height;
    EditState state;
    blitz::Array<std::uint8_t, 2> storage;
    blitz::Array<std::uint8_t, 2> status;

    Session(int w, int h)
        : width(w), height(h), state(IntBox(0, 0, h - 1, w - 1)), storage(h, w + 3)
    {
        storage = kPad;
        status.reference(storage(blitz::Range::all(), blitz::Range(0, w - 1)));
    }

    /// Rows of the status map as digits of their byte value / 1 (bytes 0..9 only).
    void set(const std::vector<std::string>& rows)
    {
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                status(r, c) = std::uint8_t(rows[std::size_t(r)][std::size_t(c)] - '0');
    }

    /// Writes result bytes over box and records the edit: '.' is 0 (left alone), a digit
    /// its value, 'f' the forced-edge flag 16, 'p' the protection flag 32.
    static std::uint8_t resultByte(char ch)
    {
        switch (ch) {
        case '.': return 0;
        case 'f': return 16;
        case 'p': return 32;
        default: return std::uint8_t(ch - '0');
        }
    }
    void edit(const IntBox& box, std::uint8_t write, const std::vector<std::string>& result, UndoStack* stack)
    {
        state.statusResult.interior() = 0;
        for (int r = box.lower[0]; r <= box.upper[0]; ++r)
            for (int c = box.lower[1]; c <= box.upper[1]; ++c) {
                state.statusResult.interior()(r, c) =
                    resultByte(result[std::size_t(r - box.lower[0])][std::size_t(c - box.lower[1])]);
            }
        state.statusEdit.writeMask = write;
        state.statusEdit.resetChangedBox();
        includeBoxInEdit(box, state.statusEdit);
        recordStatusUndo(state, status, stack);
    }

    blitz::Array<std::uint8_t, 2> snapshot() const { return blitz::Array<std::uint8_t, 2>(storage.copy()); }
    bool equals(const blitz::Array<std::uint8_t, 2>& shot) const { return blitz::all(storage == shot); }
};

TEST(NxUndoModifyStatus, RunsAreXorOfChangedPixelsInStorageOrder)
{
    Session s(5, 4);
    s.set({"11111",
           "12241",
           "10021",
           "11111"});
    // New values over rows 1..2, columns 1..3: 0 leaves a pixel alone, old 0 records nothing.
    blitz::Array<std::uint8_t, 2> next(2, 3);
    next = 4, 4, 0,
           8, 8, 8;
    const IntBox box(1, 1, 2, 3);
    next.reindexSelf(box.lower);
    NxUndoModifyStatus step(next, viewOverBox(s.status, box));
    EXPECT_TRUE(boxEquals(step.box(), box));
    const std::vector<std::uint32_t> expected = {
        (2u << 8) | (4 ^ 2),   // (1,1), (1,2)
        (3u << 8) | 0,         // (1,3) left alone; (2,1), (2,2) outside the work area
        (1u << 8) | (8 ^ 2),   // (2,3)
    };
    EXPECT_EQ(step.runs(), expected);
}

TEST(NxUndoModifyStatus, WorkBitsNeverEnterAStep)
{
    // A previewed pixel (Unassigned with the mark 64) overwritten whole, as Set status does,
    // and a work bit among the new bytes: undo restores the class and brings no mark back.
    Session s(2, 1);
    s.status(0, 0) = 1 | kWorkBitDone;
    s.status(0, 1) = 1;
    blitz::Array<std::uint8_t, 2> next(1, 2);
    next = 2, 4 | kWorkBitStage;
    NxUndoModifyStatus step(next, s.status);
    EXPECT_EQ(step.runs(), (std::vector<std::uint32_t>{(1u << 8) | (2 ^ 1), (1u << 8) | (4 ^ 1)}));
    s.status(0, 0) = 2;   // what is left once mask generation has cleared its marks
    s.status(0, 1) = 4;
    step.undo(s.state.pendingDirtyBox);
    EXPECT_EQ(s.status(0, 0), 1);
    EXPECT_EQ(s.status(0, 1), 1);
}

TEST(NxUndoModifyStatus, UniformChangeBeyondTheRunFieldSplitsAndRoundTrips)
{
    // 4097 × 4096 pixels: more than 2^24 - 1 in one run of the same x.
    const int w = 4097, h = 4096;
    blitz::Array<std::uint8_t, 2> status(h, w), next(h, w);
    status = 1;
    next = 2;
    Session small(2, 2);
    NxUndoModifyStatus step(next, status, 15);
    const std::uint64_t total = std::uint64_t(w) * h;
    ASSERT_EQ(step.runs().size(), 2u);
    EXPECT_EQ(step.runs()[0], (NxUndoModifyStatus::kMaxRun << 8) | 3u);
    EXPECT_EQ(step.runs()[1] >> 8, total - NxUndoModifyStatus::kMaxRun);
    EXPECT_EQ(step.runs()[1] & 0xFF, 3u);

    status = 2;   // the edit applied
    step.undo(small.state.pendingDirtyBox);
    EXPECT_TRUE(blitz::all(1 == status));
    EXPECT_EQ(status(h - 1, w - 1), 1);
    step.redo(small.state.pendingDirtyBox);
    EXPECT_TRUE(blitz::all(2 == status));
    ASSERT_NE(small.state.pendingDirtyBox.pending(), nullptr);
    EXPECT_TRUE(boxEquals(*small.state.pendingDirtyBox.pending(), IntBox(0, 0, h - 1, w - 1)));
}

TEST(RecordStatusUndo, AppliesOnlyWrittenBitsAndKeepsTheOutside)
{
    Session s(5, 4);
    s.set({"11111",
           "12241",
           "10021",
           "11111"});
    const auto before = s.snapshot();
    s.state.undoStack.beginGroup();
    // A forced-edge edit over rows 1..2; its result reaches status-0 pixels too, and a
    // byte without bit 16 (9) lands nothing.
    s.edit(IntBox(1, 0, 2, 4), 16, {".fff9", "fffff"}, &s.state.undoStack);
    const std::uint8_t expected[4][5] = {{1, 1, 1, 1, 1}, {1, 18, 18, 20, 1}, {17, 0, 0, 18, 17}, {1, 1, 1, 1, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(s.status(r, c), expected[r][c]) << r << "," << c;
    const auto after = s.snapshot();
    s.state.undoGroup();
    EXPECT_TRUE(s.equals(before));
    s.state.redoGroup();
    EXPECT_TRUE(s.equals(after));
}

TEST(RecordStatusUndo, RandomEditsUndoAndRedoByteExactlyAcrossTheGroupCap)
{
    const int w = 13, h = 9;
    Session s(w, h);
    std::mt19937 rng(7);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            s.status(r, c) = rng() % 5 == 0 ? 0 : std::uint8_t(1 << (rng() % 4) | (rng() % 4 == 0 ? 16 : 0));
    UndoStack& stack = s.state.undoStack;
    const std::uint8_t writes[] = {15, 16, 32, 15, 0xFF};
    std::vector<blitz::Array<std::uint8_t, 2>> shots{s.snapshot()};   // shots[g] = after group g
    const int groups = 215;
    for (int g = 1; g <= groups; ++g) {
        stack.beginGroup();
        const int edits = int(rng() % 4);   // some groups stay empty
        for (int e = 0; e < edits; ++e) {
            const int r0 = int(rng() % h), c0 = int(rng() % w);
            const IntBox box(r0, c0, r0 + int(rng() % (h - r0)), c0 + int(rng() % (w - c0)));
            const std::uint8_t write = writes[rng() % 5];
            auto expected = s.snapshot();
            s.state.statusResult.interior() = 0;
            for (int r = box.lower[0]; r <= box.upper[0]; ++r)
                for (int c = box.lower[1]; c <= box.upper[1]; ++c) {
                    // Half the pixels are left alone; the rest get arbitrary bytes, of
                    // which only the write mask, without the work bits, may land.
                    const std::uint8_t v = rng() % 2 ? 0 : std::uint8_t(rng());
                    s.state.statusResult.interior()(r, c) = v;
                    const std::uint8_t old = s.status(r, c);
                    const std::uint8_t lands = write & 63;
                    if (v != 0 && old != 0)
                        expected(r, c) = std::uint8_t((old & ~lands) | (v & lands));
                }
            s.state.statusEdit.writeMask = write;
            s.state.statusEdit.resetChangedBox();
            includeBoxInEdit(box, s.state.statusEdit);
            recordStatusUndo(s.state, s.status, &stack);
            ASSERT_TRUE(s.equals(expected)) << "group " << g << " edit " << e;
        }
        shots.push_back(s.snapshot());
    }
    ASSERT_EQ(stack.undoGroupCount(), 200);
    for (int g = groups; g > groups - 200; --g) {
        stack.undoGroup(s.state.pendingDirtyBox);
        ASSERT_TRUE(s.equals(shots[std::size_t(g - 1)])) << "undo of group " << g;
    }
    EXPECT_EQ(stack.undoGroupCount(), 0);
    stack.undoGroup(s.state.pendingDirtyBox);   // the dropped groups can not be undone
    EXPECT_TRUE(s.equals(shots[groups - 200]));
    for (int g = groups - 199; g <= groups; ++g) {
        stack.redoGroup(s.state.pendingDirtyBox);
        ASSERT_TRUE(s.equals(shots[std::size_t(g)])) << "redo of group " << g;
    }
    EXPECT_EQ(stack.redoGroupCount(), 0);
}

TEST(RecordStatusUndo, OpensAGroupWhenNoneCanTakeTheEdit)
{
    Session s(3, 2);
    s.set({"111", "111"});
    UndoStack& stack = s.state.undoStack;
    s.edit(IntBox(0, 0, 0, 0), 15, {"2"}, &stack);   // no group open: one is opened
    EXPECT_EQ(stack.undoGroupCount(), 1);
    s.edit(IntBox(0, 1, 0, 1), 15, {"2"}, &stack);   // joins it
    EXPECT_EQ(stack.undoGroupCount(), 1);
    EXPECT_EQ(stack.stepsInNewestGroup(), 2);
    stack.undoGroup(s.state.pendingDirtyBox);
    EXPECT_EQ(stack.redoGroupCount(), 1);
    const auto afterUndo = s.snapshot();
    s.edit(IntBox(1, 2, 1, 2), 15, {"4"}, &stack);   // after an undo: a new group, redo gone
    EXPECT_EQ(stack.undoGroupCount(), 1);
    EXPECT_EQ(stack.redoGroupCount(), 0);
    stack.undoGroup(s.state.pendingDirtyBox);
    EXPECT_TRUE(s.equals(afterUndo));
}

TEST(RecordStatusUndo, EmptyChangedBoxRecordsNothing)
{
    Session s(3, 2);
    s.set({"111", "111"});
    const auto before = s.snapshot();
    s.state.undoStack.beginGroup();
    s.state.statusEdit.resetChangedBox();
    s.state.statusResult.interior() = 2;
    recordStatusUndo(s.state, s.status, &s.state.undoStack);
    EXPECT_TRUE(s.equals(before));
    EXPECT_EQ(s.state.undoStack.stepsInNewestGroup(), 0);
    EXPECT_EQ(s.state.pendingDirtyBox.pending(), nullptr);
    // The opened group still counts, and undoing it changes nothing.
    s.state.undoGroup();
    EXPECT_EQ(s.state.undoStack.redoGroupCount(), 1);
    EXPECT_TRUE(s.equals(before));
}

TEST(RecordStatusUndo, WithoutAStackTheEditIsAppliedButNotRecorded)
{
    Session s(3, 2);
    s.set({"121", "101"});
    s.edit(IntBox(0, 0, 1, 2), 32, {"888", "888"}, nullptr);   // 8 has no bit of 32: unchanged
    EXPECT_EQ(s.status(0, 1), 2);
    s.edit(IntBox(0, 0, 1, 2), 32, {"...", ".99"}, nullptr);
    EXPECT_EQ(s.state.undoStack.undoGroupCount(), 0);
    EXPECT_EQ(s.status(1, 1), 0);   // protection never lands outside the work area
    EXPECT_EQ(s.status(1, 2), 1);   // 9 carries no bit of 32 either
}

TEST(RecordStatusUndo, FailureWhileApplyingTakesTheStepOffAgain)
{
    Session s(3, 2);
    s.set({"111", "111"});
    UndoStack& stack = s.state.undoStack;
    stack.beginGroup();
    s.edit(IntBox(0, 0, 0, 2), 15, {"222"}, &stack);
    const auto before = s.snapshot();
    s.state.pendingDirtyBox.clear();
    armFault("recordStatusUndo.apply", FaultKind::OutOfMemory);
    EXPECT_THROW(s.edit(IntBox(1, 0, 1, 2), 15, {"444"}, &stack), std::bad_alloc);
    EXPECT_TRUE(s.equals(before));
    EXPECT_EQ(stack.undoGroupCount(), 1);
    EXPECT_EQ(stack.stepsInNewestGroup(), 1);   // only the first edit's step
    EXPECT_EQ(s.state.pendingDirtyBox.pending(), nullptr);
    stack.rollback(s.state.pendingDirtyBox);
    EXPECT_TRUE(blitz::all(1 == s.status));
}

TEST(RecordStatusUndo, ChangedBoxIsClippedToTheArrays)
{
    Session s(3, 2);
    s.set({"111", "111"});
    s.state.statusResult.interior() = 2;
    s.state.statusEdit.writeMask = 15;
    s.state.statusEdit.changedBox = IntBox(-5, 1, 9, 9);
    recordStatusUndo(s.state, s.status, &s.state.undoStack);
    EXPECT_EQ(s.status(0, 0), 1);
    EXPECT_EQ(s.status(1, 2), 2);
    EXPECT_TRUE(blitz::all(Session::kPad == s.storage(blitz::Range::all(), blitz::Range(3, 5))));
    ASSERT_NE(s.state.pendingDirtyBox.pending(), nullptr);
    EXPECT_TRUE(boxEquals(*s.state.pendingDirtyBox.pending(), IntBox(0, 1, 1, 2)));
}

TEST(PendingDirtyBox, EachApplicationAddsItsBoxUntilTaken)
{
    Session s(6, 5);
    s.set({"111111", "111111", "111111", "111111", "111111"});
    UndoStack& stack = s.state.undoStack;
    stack.beginGroup();
    s.edit(IntBox(0, 0, 0, 1), 15, {"22"}, &stack);
    s.edit(IntBox(3, 4, 4, 5), 15, {"44", "44"}, &stack);
    DirtyRect r = s.state.pendingDirtyBox.take();
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, 6);
    EXPECT_EQ(r.height, 5);
    r = s.state.pendingDirtyBox.take();
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.height, 0);
    stack.undoGroup(s.state.pendingDirtyBox);
    ASSERT_NE(s.state.pendingDirtyBox.pending(), nullptr);
    EXPECT_TRUE(boxEquals(*s.state.pendingDirtyBox.pending(), IntBox(0, 0, 4, 5)));
    s.state.pendingDirtyBox.clear();
    stack.redoGroup(s.state.pendingDirtyBox);
    r = s.state.pendingDirtyBox.take();
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, 6);
    EXPECT_EQ(r.height, 5);
}

} // namespace
} // namespace sorvane
