/*
 * Runs applySelect on small maps and compares the status it leaves. A case builds a StatusFixture,
 * hands it group labels with useGroups, passes a bitmap from strokeOver or an empty one for the
 * whole box, and takes the write and allow masks from selectMasks through paintFor. useGroups must
 * come before the call, and a test may override single fields of the state after it. Undo groups,
 * progress reports and cancelling are checked along with the painted pixels.
 */
#include "StatusFixture.h"

#include "image/ArrayBoxes.h"
#include "selection/Select.h"
#include "status/EditMasks.h"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

using test::Recorder;
using test::StatusFixture;
using Map = std::vector<std::string>;

// Labels as letters: 'a' 0, 'b' 1, ...; '-' -1 (unlabelled).
blitz::Array<std::int32_t, 2> labelPlane(const Map& rows)
{
    // The first row sets the width and the characters are read unchecked, so no row may be
    // shorter; an empty map makes at(0) throw.
    blitz::Array<std::int32_t, 2> a(int(rows.size()), int(rows.at(0).size()));
    for (int r = 0; r < a.extent(0); ++r)
        for (int c = 0; c < a.extent(1); ++c) {
            const char ch = rows[std::size_t(r)][std::size_t(c)];
            a(r, c) = ch == '-' ? -1 : ch - 'a';
        }
    return a;
}

// A state whose partition is at level 0 with the given groups, so a stroke of strength 1
// reads them without rebuilding.
void useGroups(StatusFixture& fx, const Map& groups, std::int32_t count)
{
    // The state shares the memory of the temporary instead of copying it; the array's reference
    // count keeps it alive after this line.
    fx.state.partition.groupLabels.reference(labelPlane(groups));
    fx.state.partition.groupCount = count;
    fx.state.partition.groupingLevel = 0;
    fx.state.groupingLevel = 0;
    fx.state.groupCount = count;
}

// A stroke bitmap over box: 'X' belongs to the stroke.
blitz::Array<std::uint8_t, 2> strokeOver(const IntBox& box, const Map& rows)
{
    blitz::Array<std::uint8_t, 2> a(box.upper[0] - box.lower[0] + 1, box.upper[1] - box.lower[1] + 1);
    for (int r = 0; r < a.extent(0); ++r)
        for (int c = 0; c < a.extent(1); ++c)
            a(r, c) = rows[std::size_t(r)][std::size_t(c)] == 'X' ? 1 : 0;
    // The loops above fill from index 0; only then is the base moved to the box's corner, so that
    // the bitmap is addressed in image coordinates.
    a.reindexSelf(box.lower);
    return a;
}

SelectPaint paintFor(std::uint8_t cls, std::uint8_t overwrite, int mode)
{
    const EditMasks m = selectMasks(cls, overwrite, mode);
    return SelectPaint{cls, m.write, overwrite, m.allow};
}

// A Keep brush whose Delete box is ticked: Delete pixels are barriers.
constexpr std::uint8_t kKeepOverUnassigned = 1 | 2 | 8;

TEST(Select, ReachModesPaintWhatTheirLabelsAndConnectionsAllow)
{
    // Group a lies in two pieces, columns 0 to 1 and columns 4 to 5, with b between them. From (0,
    // 0) a local stroke stays in the left piece and a global one takes both. With a second seed on
    // b at (0, 2), the local stroke crosses b into the right piece, while mode 3 paints the left
    // piece and b and stops there.
    const Map split = {"aabbaa",
                       "aabbaa",
                       "ccccaa",
                       "cccccc"};
    const Map open = {"......",
                      "......",
                      "......",
                      "......"};
    // One group holds the whole row, so what stops a stroke here is the status: the Delete at
    // column 2 ends the local flood after two pixels, while the global stroke goes on behind it at
    // columns 3 and 7.
    const Map wallStatus = {"..D.fp#."};
    const Map wallGroups = {"aaaaaaaa"};
    struct Case {
        const char* name;
        int mode;
        Map status;
        Map groups;
        IntBox box;
        Map stroke;   // empty: the whole box
        Map expected;
    };
    const Case cases[] = {
        {"exact paints the stroke's passing pixels", 0, {"..D", "f.."}, {"aaa", "aaa"}, IntBox(0, 0, 1, 2),
         {"X.X", "XXX"}, {"K.D", "fKK"}},
        {"local keeps to the touched part of the group", 1, open, split, IntBox(0, 0, 0, 0), {},
         {"KK....", "KK....", "......", "......"}},
        {"global reaches the cut-off part", 2, open, split, IntBox(0, 0, 0, 0), {},
         {"KK..KK", "KK..KK", "....KK", "......"}},
        {"local expands through a marked neighbour into the rest of a marked group", 1, open, split,
         IntBox(0, 0, 0, 2), {"X.X"}, {"KKKKKK", "KKKKKK", "....KK", "......"}},
        {"mode 3 floods each seed's label without expanding", 3, open, split, IntBox(0, 0, 0, 2), {"X.X"},
         {"KKKK..", "KKKK..", "......", "......"}},
        {"local stops at a barrier", 1, wallStatus, wallGroups, IntBox(0, 0, 0, 0), {}, {"KKD.fp#."}},
        {"global skips barriers, flags and pixels outside the work area", 2, wallStatus, wallGroups,
         IntBox(0, 0, 0, 0), {}, {"KKDKfp#K"}},
        {"a stroke outside the image does nothing", 2, open, split, IntBox(10, 10, 12, 12), {}, open},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatusFixture fx(c.status);
        // Count 3 suits a, b and c of split; maps with a alone leave groups 1 and 2 without
        // pixels.
        useGroups(fx, c.groups, 3);
        const auto before = fx.snapshot();
        const blitz::Array<std::uint8_t, 2> stroke =
            c.stroke.empty() ? blitz::Array<std::uint8_t, 2>() : strokeOver(c.box, c.stroke);
        applySelect(c.mode, stroke, fx.state, c.box, fx.status, paintFor(2, kKeepOverUnassigned, c.mode), 1,
                    ProgressRange());
        EXPECT_EQ(fx.map(), c.expected);
        const bool changed = !fx.equals(before);
        // An edit here records one undo group when it changes a byte and none otherwise, as with
        // the stroke outside the image.
        EXPECT_EQ(fx.state.undoStack.undoGroupCount(), changed ? 1 : 0);
        if (changed) {
            fx.state.undoGroup();
            EXPECT_TRUE(fx.equals(before));
        }
    }
}

TEST(Select, LocalAtLevelMinusOneFloodsTheSegments)
{
    StatusFixture fx({"......", "......"});
    useGroups(fx, {"aaaaaa", "aaaaaa"}, 1);
    // Set after useGroups, which puts the level to 0. The segments differ from the single group,
    // so the painted map shows which labels were read: segment b covers columns 2 to 3, the group
    // all six.
    fx.state.groupingLevel = -1;
    fx.state.params.imageTol = 2.0f;
    fx.state.segmentLabels.reference(labelPlane({"aabbcc", "aabbcc"}));
    applySelect(1, {}, fx.state, IntBox(0, 2, 0, 2), fx.status, paintFor(2, 15, 1), 0, ProgressRange());
    EXPECT_EQ(fx.map(), (Map{"..KK..", "..KK.."}));
    // Not above 1.0, the groups are read instead.
    fx.set({"......", "......"});
    fx.state.params.imageTol = 1.0f;
    applySelect(1, {}, fx.state, IntBox(0, 2, 0, 2), fx.status, paintFor(2, 15, 1), 0, ProgressRange());
    EXPECT_EQ(fx.map(), (Map{"KKKKKK", "KKKKKK"}));
}

TEST(Select, EditsThatRecordNothing)
{
    struct Case {
        const char* name;
        std::uint8_t cls, overwrite;
        int mode;
        Map expected;
        int groups;
    };
    const Case cases[] = {
        // Class equal to the overwrite set: nothing is applied at all.
        {"erase with overwrite set 1", 1, 1, 2, {"K##", "..."}, 0},
        // Flag edits change the status without an undo step.
        {"forced edge", 16, 1, 0, {"k##", "ff."}, 0},
        // Masks (0, 0) touch nothing; a flood over two neighbouring bytes of 0 must end.
        {"no masks", 0, 0, 1, {"K##", "..."}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The box covers columns 0 and 1 of both rows. Setting the forced-edge flag turns Keep 2
        // into 18 and Unassigned 1 into 17, shown as k and f; the zero byte at (0, 1) takes no
        // flag, and (1, 2) lies outside the box.
        StatusFixture fx({"K##", "..."});
        useGroups(fx, {"aaa", "aaa"}, 1);
        applySelect(c.mode, {}, fx.state, IntBox(0, 0, 1, 1), fx.status, paintFor(c.cls, c.overwrite, c.mode), 1,
                    ProgressRange());
        EXPECT_EQ(fx.map(), c.expected);
        EXPECT_EQ(fx.state.undoStack.undoGroupCount(), c.groups);
    }
}

TEST(Select, ReportsAlongItsRangeAndACancelLeavesTheStatus)
{
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        StatusFixture fx({"....", "...."});
        useGroups(fx, {"aabb", "aabb"}, 2);
        Recorder recorder;
        applySelect(mode, {}, fx.state, IntBox(0, 0, 0, 0), fx.status, paintFor(2, 15, mode), 1,
                    ProgressRange(&recorder));
        const std::vector<float> expected = mode == 0 ? std::vector<float>{0.0f, 0.5f, 1.0f}
                                                      : std::vector<float>{0.0f, 0.25f, 0.75f, 1.0f};
        EXPECT_EQ(recorder.fractions, expected);

        // The reports before applying can stop the stroke with the status untouched.
        for (int at = 1; at + 1 < int(expected.size()); ++at) {
            // The uncancelled run above has painted the map, so it is reset before the snapshot.
            fx.set({"....", "...."});
            const auto before = fx.snapshot();
            Recorder stopper;
            stopper.cancelAt = at;
            EXPECT_THROW(applySelect(mode, {}, fx.state, IntBox(0, 0, 0, 0), fx.status, paintFor(2, 15, mode), 1,
                                     ProgressRange(&stopper)),
                         SvExCancel);
            EXPECT_TRUE(fx.equals(before));
        }
    }
}

} // namespace
} // namespace sorvane
