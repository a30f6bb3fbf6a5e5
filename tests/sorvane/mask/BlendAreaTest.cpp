#include "mask/BlendArea.h"

#include "StatusFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvane {
namespace {

using testing_fixtures::rowsOfStatus;
using testing_fixtures::statusFromRows;

// Stands in for auto fill: every plain Unassigned cell of the view gets the class missing
// beside the present one. Records each call with the undo group it ran in.
struct FillLog {
    struct Call {
        std::uint8_t presentClass;
        IntBox box;
        int groupCount;
    };
    std::vector<Call> calls;

    BlendAreaFill fill()
    {
        return [this](blitz::Array<std::uint8_t, 2> view, std::uint8_t presentClass, float, UndoStack& undo,
                      ProgressRange) {
            calls.push_back({presentClass, arrayDomain(view), undo.undoGroupCount()});
            const std::uint8_t other = presentClass == SvPixelStatus::Keep ? SvPixelStatus::Delete : SvPixelStatus::Keep;
            for (int r = view.lbound(0); r <= view.ubound(0); ++r)
                for (int c = view.lbound(1); c <= view.ubound(1); ++c)
                    if (view(r, c) == SvPixelStatus::Unassigned)
                        view(r, c) = other;
        };
    }
};

struct BlendAreaTest : ::testing::Test {
    UndoStack undo{UndoStack::kMaskGenerationGroups};
    FillLog log;
    BlendAreaInfo run(blitz::Array<std::uint8_t, 2>& status, const IntBox& workBox, const IntBox& contextBox)
    {
        return findBlendArea(undo, workBox, status, contextBox, 0.0f, ProgressRange(), log.fill());
    }
};

const IntBox kRect(1, 1, 2, 2);
const IntBox kContext(0, 0, 3, 3);

TEST_F(BlendAreaTest, PreviewWithBothClassesChangesNothing)
{
    auto s = statusFromRows({"....", ".KD.", "....", "...."});
    const BlendAreaInfo info = run(s, kRect, IntBox(0, 0, 3, 2));
    EXPECT_TRUE(boxEquals(info.box, IntBox(0, 0, 3, 2)));
    EXPECT_TRUE(info.hasKeep && info.hasDelete);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(undo.undoGroupCount(), 0);
}

TEST_F(BlendAreaTest, PreviewWithOneClassFillsInsideTheRectangleOnly)
{
    auto s = statusFromRows({"....", ".K..", "....", "...."});
    const BlendAreaInfo info = run(s, kRect, kContext);
    EXPECT_EQ(rowsOfStatus(s), "....\n.KD.\n.DD.\n....\n");
    EXPECT_TRUE(info.hasKeep && info.hasDelete);
    EXPECT_TRUE(boxEquals(info.box, kContext));
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].presentClass, SvPixelStatus::Keep);
    EXPECT_TRUE(boxEquals(log.calls[0].box, kRect));
    EXPECT_EQ(log.calls[0].groupCount, 1);   // the fill runs in a group of its own
}

TEST_F(BlendAreaTest, WholeImageWithOneClassFillsOnceWithTheOtherClass)
{
    for (char present : {'K', 'D'}) {
        SCOPED_TRACE(present);
        const std::string row1 = std::string(".") + present + "..";
        auto s = statusFromRows({"....", row1.c_str(), "....", "...."});
        UndoStack stack(UndoStack::kMaskGenerationGroups);
        FillLog fills;
        const IntBox domain = arrayDomain(s);
        const BlendAreaInfo info = findBlendArea(stack, domain, s, domain, 0.0f, ProgressRange(), fills.fill());
        ASSERT_EQ(fills.calls.size(), 1u);
        EXPECT_EQ(fills.calls[0].presentClass, present == 'K' ? SvPixelStatus::Keep : SvPixelStatus::Delete);
        EXPECT_EQ(stack.undoGroupCount(), 1);
        EXPECT_TRUE(info.hasKeep && info.hasDelete);
        EXPECT_TRUE(boxEquals(info.box, domain));
        EXPECT_EQ(s(0, 0), present == 'K' ? SvPixelStatus::Delete : SvPixelStatus::Keep);
    }
}

TEST_F(BlendAreaTest, NoUnassignedCellIsNeverFilled)
{
    auto s = statusFromRows({"KKKK", "KBBK", "KKKK"});
    const IntBox domain = arrayDomain(s);
    const BlendAreaInfo info = run(s, domain, domain);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_TRUE(info.hasKeep);
    EXPECT_FALSE(info.hasDelete);
    EXPECT_TRUE(boxEquals(info.box, domain));
}

// The rectangle's Unassigned cells all carry the forced-edge flag, so the local fill gives
// nothing; the whole status is filled next, in a second group. Delete then appears only
// outside the rectangle: both flags hold, but the blend-area box stays the whole status.
TEST_F(BlendAreaTest, LocalThenWholeFillEachInItsOwnGroup)
{
    auto s = statusFromRows({"....", ".Kf.", ".ff.", "...."});
    const BlendAreaInfo info = run(s, kRect, kContext);
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_TRUE(boxEquals(log.calls[0].box, kRect));
    EXPECT_EQ(log.calls[0].groupCount, 1);
    EXPECT_TRUE(boxEquals(log.calls[1].box, arrayDomain(s)));
    EXPECT_EQ(log.calls[1].groupCount, 2);
    EXPECT_EQ(undo.undoGroupCount(), 2);
    EXPECT_TRUE(info.hasKeep && info.hasDelete);
    EXPECT_TRUE(boxEquals(info.box, arrayDomain(s)));
}

// A rectangle with no class at all: the presence anywhere decides, and the whole status
// is filled.
TEST_F(BlendAreaTest, PreviewWithoutAClassUsesTheWholeStatus)
{
    auto s = statusFromRows({"K...", "....", "....", "...."});
    const BlendAreaInfo info = run(s, kRect, kContext);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_TRUE(boxEquals(log.calls[0].box, arrayDomain(s)));
    EXPECT_TRUE(info.hasKeep && info.hasDelete);
    EXPECT_TRUE(boxEquals(info.box, kContext));   // the fill put Delete into the rectangle
}

} // namespace
} // namespace sorvane
