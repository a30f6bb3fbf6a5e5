/*
 * Checks how a blend record picks its mode, how copies share mask pixels, and how two work bits in
 * a status byte follow a cell through a stage. A cell is open when 0x80 is set and 0x40 is clear;
 * marking it done leaves only 0x40 of the two, and clearing removes both while the lower six bits
 * survive.
 */
#include "mask/PatchBlendRecord.h"

#include "StatusFixture.h"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

TEST(PatchBlendRecord, DefaultStandsForTheImageWideSettings)
{
    const PatchBlendRecord d = defaultPatchBlendRecord();
    EXPECT_EQ(d.mask.size(), 0);
    EXPECT_EQ(d.blendRatio, 0.0f);
    EXPECT_EQ(d.isChoices, 0);
    // Bp also proves isMembrane is zero, because a set membrane flag would win.
    EXPECT_EQ(blendModeOf(d), BlendMode::Bp);
}

TEST(PatchBlendRecord, ModeOfARecord)
{
    struct Case {
        std::uint8_t isMembrane, isChoices;
        BlendMode mode;
    };
    const Case cases[] = {
        {0, 0, BlendMode::Bp},
        {0, 1, BlendMode::Octaves},
        {1, 0, BlendMode::Membrane},
        {1, 1, BlendMode::Membrane},   // membrane is tested first
    };
    for (const Case& c : cases) {
        PatchBlendRecord r;
        r.isMembrane = c.isMembrane;
        r.isChoices = c.isChoices;
        EXPECT_EQ(blendModeOf(r), c.mode) << int(c.isMembrane) << int(c.isChoices);
    }
    // The numeric values are pinned too, so reordering the enumerators fails here.
    EXPECT_EQ(int(BlendMode::Octaves), 0);
    EXPECT_EQ(int(BlendMode::Membrane), 1);
    EXPECT_EQ(int(BlendMode::Bp), 2);
}

TEST(PatchBlendRecord, CopyingAndAssigningShareTheMaskPixels)
{
    blitz::Array<std::uint8_t, 2> mask(2, 2);
    mask = 1;
    PatchBlendRecord a;
    a.mask.reference(mask);
    a.box = IntBox(0, 0, 1, 1);
    const PatchBlendRecord b = a;
    // Written after the copy, so b sees the zero only if it shares the storage.
    mask(1, 1) = 0;
    EXPECT_EQ(b.mask(1, 1), 0);
    EXPECT_TRUE(boxEquals(b.box, a.box));

    // Assigning rebinds: the target's old mask keeps its bytes.
    blitz::Array<std::uint8_t, 2> other(2, 2);
    other = 9;
    PatchBlendRecord c;
    c.mask.reference(other);
    c.blendRatio = 0.5f;
    // Blitz's own array assignment copies elements, which would overwrite the 9s in other and
    // leave c.mask at its old address.
    c = a;
    EXPECT_TRUE(blitz::all(9 == other));
    EXPECT_EQ(&c.mask(0, 0), &mask(0, 0));
    EXPECT_EQ(c.blendRatio, a.blendRatio);
}

TEST(WorkBits, StageMarksAndClearing)
{
    struct Case {
        int status;
        bool open;
        int done;      // after markStageCellsDone
        int cleared;   // after clearWorkBits
    };
    // 0xC2 carries both bits: it is not open, and marking drops 0x80 to give 0x42.
    const Case cases[] = {
        {0x02, false, 0x02, 0x02},
        {0x82, true, 0x42, 0x02},
        {0xC2, false, 0x42, 0x02},
        {0x42, false, 0x42, 0x02},
        {0x80 | 0x31, true, 0x40 | 0x31, 0x31},   // flags and class survive
        {0x80, true, 0x40, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(isOpenForStage(std::uint8_t(c.status)), c.open);
        blitz::Array<std::uint8_t, 2> a(1, 1);
        a = std::uint8_t(c.status);
        markStageCellsDone(a);
        EXPECT_EQ(int(a(0, 0)), c.done);
        // Restores the starting byte so that clearing is tested apart from marking.
        a = std::uint8_t(c.status);
        clearWorkBits(a);
        EXPECT_EQ(int(a(0, 0)), c.cleared);
    }
}

// The whole-array forms touch only the view's box.
TEST(WorkBits, OnlyTheViewIsTouched)
{
    blitz::Array<std::uint8_t, 2> a(3, 4);
    a = 0xC2;
    // Blitz ranges include both ends: row 1, columns 1 and 2.
    blitz::Array<std::uint8_t, 2> inner = a(blitz::Range(1, 1), blitz::Range(1, 2));
    clearWorkBits(inner);
    int cleared = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            cleared += a(r, c) == 0x02;
    // An exact count also catches cells cleared outside the view.
    EXPECT_EQ(cleared, 2);
    EXPECT_EQ(a(1, 1), 0x02);
    EXPECT_EQ(a(1, 2), 0x02);
}

} // namespace
} // namespace sorvane
