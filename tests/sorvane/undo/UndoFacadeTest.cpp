// Undo and redo of whole groups through Sorvane.h: a group of several Set status steps goes
// back and forth as one, byte for byte, with its counts and the union of its steps' boxes
// as the dirty rectangle.
#include "../session/SessionFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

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
    const Dirty none{0, 0, 0, 0};
    const struct {
        const char* call;
        const std::vector<std::uint8_t>& bytes;
        Dirty dirty;
        unsigned undo, redo;
    } steps[] = {
        {"undo", afterFirstGroup, secondBox, 1, 1},
        {"undo", blank, firstBox, 0, 2},
        {"redo", afterFirstGroup, firstBox, 1, 1},
        {"redo", afterSecondGroup, secondBox, 2, 0},
        {"redo", afterSecondGroup, none, 2, 0},   // nothing left: nothing changes
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(::testing::Message() << "step " << (&step - steps) << ", " << step.call);
        EXPECT_EQ(step.call[0] == 'u' ? SvUndo(session) : SvRedo(session), SvResult::Ok);
        EXPECT_EQ(bytes(status), step.bytes);
        EXPECT_EQ(dirtyOf(session), step.dirty);
        EXPECT_EQ(undoCount(session), step.undo);
        EXPECT_EQ(redoCount(session), step.redo);
    }
}

} // namespace
} // namespace sorvane
