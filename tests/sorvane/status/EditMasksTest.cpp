/*
 * Pins the rules by which one pixel's status byte takes or refuses an edit. selectMasks turns a
 * class, an overwrite set and a mode into two masks: allow goes with the overwrite set and the old
 * byte into statusFlagsCompatible, and write tells newStatusByte which bits of a passing pixel
 * change. In these bytes 1, 2, 4 and 8 are classes, 16 the forced edge, 32 protection, and 0 lies
 * outside the work area. The other tests cover the bit search over array views and the growth of
 * an edit's changed box.
 */
#include "status/EditMasks.h"
#include "status/StatusEdit.h"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

// One row per edit as a kernel runs it: the masks of (class, overwrite set, mode), the
// compatibility of an old byte with them, and the byte written when it passes.
TEST(EditRules, MasksCompatibilityAndNewByteAsOneTable)
{
    struct Case {
        const char* what;
        int statusClass, overwrite, mode;
        int allow, write;   // expected masks
        int old;
        bool passes;
        int newByte;   // checked only when the pixel passes
    };
    // The expected bytes follow (old & ~write) | (class & write): class 1 over 18 keeps 16 and
    // gives 17 with write 15, but drops the flag and gives 2 with write 16. Allow 63 lets the flag
    // in 18 block the erase; 47 = 63 - 16 leaves it out.
    const Case cases[] = {
        {"paint Keep over Unassigned", 2, 15, 0, 63, 15, 1, true, 2},
        {"paint Delete, Local", 4, 15, 1, 63, 15, 2, true, 4},
        {"paint Blend, mode 3", 8, 7, 3, 63, 15, 4, true, 8},
        {"a ticked protection box keeps that class", 2, 1 | 2, 0, 63, 15, 4, false, 0},
        {"brush stops at a forced edge", 2, 15, 0, 63, 15, 18, false, 0},
        {"brush stops at a protected pixel", 4, 15, 2, 63, 15, 34, false, 0},
        {"a class edit fails outside the work area", 2, 15, 0, 63, 15, 0, false, 0},
        {"Exact erase ignores the forced-edge flag", 1, 15, 0, 47, 15, 18, true, 17},
        {"Exact erase still stops at protection", 1, 15, 0, 47, 15, 34, false, 0},
        {"Local erase stops at a forced edge", 1, 15, 1, 63, 15, 18, false, 0},
        {"Global erase", 1, 15, 2, 63, 15, 8, true, 1},
        {"revert leaves Unassigned alone", 1, 14, 0, 47, 15, 1, false, 0},
        {"new forced edge", 16, 1, 0, 16, 16, 2, true, 18},
        {"any class with overwrite 16 removes the flag", 2, 16, 0, 16, 16, 20, true, 4},
        {"forced edge never lands outside the work area", 16, 1, 0, 16, 16, 0, false, 0},
        {"removing a forced edge", 1, 16, 0, 16, 16, 18, true, 2},
        {"removing a forced edge, Global", 1, 16, 2, 16, 16, 18, true, 2},
        {"removing a lone flag gives 0, read as unchanged", 1, 16, 0, 16, 16, 16, true, 0},
        {"protecting a Patch", 32, 1, 0, 32, 32, 4, true, 36},
        {"protection never lands outside the work area", 32, 1, 0, 32, 32, 0, false, 0},
        {"erase with overwrite 32 falls to the protection row", 1, 32, 1, 32, 32, 36, true, 4},
        {"any class with overwrite 32 removes protection", 4, 32, 1, 32, 32, 34, true, 2},
        {"class 0: masks 0 pass and change nothing", 0, 1, 0, 0, 0, 37, true, 37},
        {"a mixed class writes nothing", 3, 15, 0, 0, 0, 1, true, 1},
        {"a work bit is no class", 64, 1, 0, 0, 0, 2, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EditMasks m = selectMasks(std::uint8_t(c.statusClass), std::uint8_t(c.overwrite), c.mode);
        EXPECT_EQ(m.allow, c.allow);
        EXPECT_EQ(m.write, c.write);
        const bool passes = statusFlagsCompatible(m.allow, std::uint8_t(c.overwrite), std::uint8_t(c.old));
        EXPECT_EQ(passes, c.passes);
        if (passes) {
            EXPECT_EQ(newStatusByte(std::uint8_t(c.statusClass), m.write, std::uint8_t(c.old)), c.newByte);
        }
    }
}

TEST(StatusFlagsCompatible, BrushesNeverTouchFlaggedPixelsOrTheOutside)
{
    // Every overwrite set a brush can send (1 plus any of 2, 4, 8), every class and mode.
    for (int classes = 0; classes < 8; ++classes) {
        // The shift binds tighter than the or: classes 5 gives 1 | 10 = 11, the set of 1, 2 and 8.
        const std::uint8_t overwrite = std::uint8_t(1 | classes << 1);
        for (std::uint8_t paint : {1, 2, 4, 8})
            for (int mode = 0; mode < 3; ++mode) {
                const EditMasks m = selectMasks(paint, overwrite, mode);
                // 0..63 covers both flags and also bytes with several class bits; the bits from 64
                // up stay out.
                for (int old = 0; old < 64; ++old) {
                    const bool passes = statusFlagsCompatible(m.allow, overwrite, std::uint8_t(old));
                    // 47 lacks bit 16, so under that mask a forced edge does not count as flagged;
                    // protection has no such exception.
                    const bool flagged = (old & 32) != 0 || ((old & 16) != 0 && m.allow != 47);
                    // Only passing combinations are examined; that the wanted edits do pass is
                    // pinned by the table above.
                    if (passes) {
                        SCOPED_TRACE(::testing::Message() << int(paint) << " over " << old << " set " << int(overwrite));
                        EXPECT_FALSE(flagged);
                        EXPECT_NE(old, 0);
                        EXPECT_NE(old & overwrite & 15, 0);
                        // A class edit keeps both flags of what it paints.
                        EXPECT_EQ(newStatusByte(paint, m.write, std::uint8_t(old)) & 48, old & 48);
                    }
                }
            }
    }
}

TEST(AnyStatusInBox, FindsABitInsideTheViewOnly)
{
    blitz::Array<std::uint8_t, 2> plane(5, 6);
    plane = 1;
    plane(4, 5) = 1 | 32;
    plane(0, 0) = 16;
    EXPECT_TRUE(anyStatusInBox(plane, 48));
    EXPECT_FALSE(anyStatusInBox(plane, 8));
    // A sub-view over rows 1..4, columns 1..5 sees the last pixel but not the first.
    blitz::Array<std::uint8_t, 2> inner = plane(blitz::Range(1, 4), blitz::Range(1, 5));
    // Counted from 0, (4, 5) is byte 29 of the plane and the view starts at byte 7: reading 20
    // consecutive bytes would end at 26 and miss it, so the search has to follow the plane's row
    // stride.
    EXPECT_TRUE(anyStatusInBox(inner, 32));
    EXPECT_FALSE(anyStatusInBox(inner, 16));
    blitz::Array<std::uint8_t, 2> none = plane(blitz::Range(1, 4), blitz::Range(3, 2));
    EXPECT_FALSE(anyStatusInBox(none, 255));
    EXPECT_FALSE(anyStatusInBox(blitz::Array<std::uint8_t, 2>(), 255));
}

TEST(StatusEdit, ChangedBoxGrowsByUnionFromEmpty)
{
    StatusEdit edit;
    EXPECT_TRUE(isBoxEmpty(edit.changedBox));
    includeBoxInEdit(IntBox(2, 3, 4, 5), edit);
    EXPECT_TRUE(boxEquals(edit.changedBox, IntBox(2, 3, 4, 5)));
    includeBoxInEdit(IntBox(0, 7, 1, 8), edit);
    // Lower is the minimum of (2, 3) and (0, 7), upper the maximum of (4, 5) and (1, 8). The union
    // also covers pixels of neither box, such as (2, 8).
    EXPECT_TRUE(boxEquals(edit.changedBox, IntBox(0, 3, 4, 8)));
    edit.resetChangedBox();
    EXPECT_TRUE(isBoxEmpty(edit.changedBox));
    // Bounds are inclusive, so 0..0 would be one pixel; an empty box needs lower above upper.
    EXPECT_EQ(edit.changedBox.lower[0], 1);
    EXPECT_EQ(edit.changedBox.upper[0], 0);
}

} // namespace
} // namespace sorvane
