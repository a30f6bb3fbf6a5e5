// Undo and redo of whole groups through Sorvane.h: a group of several Set status steps goes
// back and forth as one, byte for byte, with its counts and the union of its steps' boxes
// as the dirty rectangle.
#include "../session/SessionFixture.h"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

using testing::Block;
using testing::SessionTest;

struct Dirty {
    int x, y, width, height;
    bool operator==(const Dirty&) const = default;
};
Dirty dirtyOf(const SvSession* s)
{
    return {s->dirtyX, s->dirtyY, s->dirtyWidth, s->dirtyHeight};
}

TEST_F(SessionTest, SetStatusGroupsUndoAndRedoAsWholes)
{
    const auto blank = bytes(status);
    Block first(0, 0, 10, 10, 2);
    Block second(20, 5, 6, 4, 4);
    Block third(30, 40, 5, 5, 2);
    ASSERT_EQ(SvBeginUndoStep(session), SvResult::Ok);
    ASSERT_EQ(SvSetStatus(status, session, &first.record), SvResult::Ok);
    const auto afterFirstGroup = bytes(status);
    ASSERT_EQ(SvBeginUndoStep(session), SvResult::Ok);
    ASSERT_EQ(SvSetStatus(status, session, &second.record), SvResult::Ok);
    ASSERT_EQ(SvSetStatus(status, session, &third.record), SvResult::Ok);
    const auto afterSecondGroup = bytes(status);
    ASSERT_NE(afterSecondGroup, afterFirstGroup);
    EXPECT_EQ(undoCount(session), 2u);

    const Dirty firstBox{0, 0, 10, 10};
    const Dirty secondBox{20, 5, 15, 40};   // columns 20..34, rows 5..44
    EXPECT_EQ(SvUndo(session), SvResult::Ok);
    EXPECT_EQ(bytes(status), afterFirstGroup);
    EXPECT_EQ(dirtyOf(session), secondBox);
    EXPECT_EQ(undoCount(session), 1u);
    EXPECT_EQ(redoCount(session), 1u);

    EXPECT_EQ(SvUndo(session), SvResult::Ok);
    EXPECT_EQ(bytes(status), blank);
    EXPECT_EQ(dirtyOf(session), firstBox);
    EXPECT_EQ(undoCount(session), 0u);
    EXPECT_EQ(redoCount(session), 2u);

    EXPECT_EQ(SvRedo(session), SvResult::Ok);
    EXPECT_EQ(bytes(status), afterFirstGroup);
    EXPECT_EQ(dirtyOf(session), firstBox);
    EXPECT_EQ(SvRedo(session), SvResult::Ok);
    EXPECT_EQ(bytes(status), afterSecondGroup);
    EXPECT_EQ(dirtyOf(session), secondBox);
    EXPECT_EQ(undoCount(session), 2u);
    EXPECT_EQ(redoCount(session), 0u);

    // Nothing left to redo: nothing changes and the rectangle is empty.
    EXPECT_EQ(SvRedo(session), SvResult::Ok);
    EXPECT_EQ(bytes(status), afterSecondGroup);
    EXPECT_EQ(dirtyOf(session), (Dirty{0, 0, 0, 0}));
}

} // namespace
} // namespace sorvane
