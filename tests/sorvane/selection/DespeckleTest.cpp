/*
 * Checks applyDespeckle, which fills small holes left in a Keep stroke, on status maps written as
 * strings. keepStrokeOver puts the record of a finished stroke into the state; with the result
 * bytes that the fixture writes for '+' it forms the input of the edit, so it has to run first.
 * Hand-drawn maps pin down hole sizes, borders and flags, further tests cover progress, undo and
 * cancelling, and referenceDespeckle, a slow second implementation, is compared with the real one
 * on random maps.
 */
#include "StatusFixture.h"

#include "image/ArrayBoxes.h"
#include "selection/Despeckle.h"
#include "status/EditMasks.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace sorvane {
namespace {

using test::asStatus;
using test::Recorder;
using test::StatusFixture;
using Map = std::vector<std::string>;

// The record a Keep stroke leaves: '+' pixels carry its result byte.
void keepStrokeOver(StatusFixture& fx, std::optional<IntBox> box = std::nullopt)
{
    StatusEdit& e = fx.state.statusEdit;
    e.statusClass = SvPixelStatus::Keep;
    e.mode = 1;
    // 15 is 1 + 2 + 4 + 8, the bytes of Unassigned, Keep, Delete and Complex. referenceDespeckle
    // repeats this 15 and the 63 below as constants, so a change here has to be made there as
    // well.
    e.writeMask = 15;
    e.overwriteSet = 15;
    e.allowMask = 63;
    // Box corners are inclusive, row first: a map of 5 rows and 11 columns without an explicit box
    // gives (0, 0, 4, 10).
    e.changedBox = box ? *box : IntBox(0, 0, fx.height - 1, fx.width - 1);
}

TEST(Despeckle, FillsHolesTheSquareCoversAndNoOthers)
{
    struct Case {
        const char* name;
        int strength;
        std::optional<IntBox> box;
        Map start;
        Map expected;
    };
    // The 2x2 hole lies in rows 1 to 2, columns 1 to 2, the 3x3 hole in rows 1 to 3, columns 5 to
    // 7. Strength n tests a square of n + 1 pixels a side. At strength 2 the 3x3 window around (2,
    // 6) meets no painted pixel, so that pixel stays uncovered and the rest of its hole is reached
    // from it; at strength 3 the window is wider than the hole and always meets paint.
    const Map twoAndThree = {"+++++++++++",
                             "+..++...+++",
                             "+..++...+++",
                             "+++++...+++",
                             "+++++++++++"};
    const Case cases[] = {
        {"strength 1: one pixel yes, 2x2 no", 1, std::nullopt,
         {"++++++++++",
          "+.++++..++",
          "++++++..++",
          "++++++++++"},
         {"KKKKKKKKKK",
          "KKKKKK..KK",
          "KKKKKK..KK",
          "KKKKKKKKKK"}},
        {"strength 1: 2x2 and 3x3 stay", 1, std::nullopt, twoAndThree, asStatus(twoAndThree)},
        {"strength 2: 2x2 yes, 3x3 no", 2, std::nullopt, twoAndThree,
         {"KKKKKKKKKKK",
          "KKKKK...KKK",
          "KKKKK...KKK",
          "KKKKK...KKK",
          "KKKKKKKKKKK"}},
        {"strength 3: both", 3, std::nullopt, twoAndThree,
         {"KKKKKKKKKKK",
          "KKKKKKKKKKK",
          "KKKKKKKKKKK",
          "KKKKKKKKKKK",
          "KKKKKKKKKKK"}},
        // Row 1 is the top of the box: its hole reaches the cleared frame, while the same
        // hole two rows down is filled. Row 0 lies outside the box and is not painted there.
        {"hole on the box border stays", 1, IntBox(1, 0, 4, 4),
         {"+++++",
          "++.++",
          "+++++",
          "++.++",
          "+++++"},
         {"KKKKK",
          "KK.KK",
          "KKKKK",
          "KKKKK",
          "KKKKK"}},
        {"hole on the image border stays", 1, std::nullopt,
         {"+.+++",
          "+++++",
          "+++.+",
          "+++++"},
         {"K.KKK",
          "KKKKK",
          "KKKKK",
          "KKKKK"}},
        // Only unassigned pixels of a speck change: Delete, flagged and outside pixels
        // stay, an unpainted Keep is rewritten with the byte it has.
        {"only unassigned pixels of a speck fill", 1, std::nullopt,
         {"+++++++",
          "+.DfK#+",
          "+++++++"},
         {"KKKKKKK",
          "KKDfK#K",
          "KKKKKKK"}},
        // A long thin hole is covered from the rows beside it: strength is about the
        // narrow side. Its far end opens onto unpainted ground, which reaches all of it.
        {"thin hole open at one end", 1, std::nullopt,
         {"++++++",
          "+.....",
          "++++++"},
         {"KKKKKK",
          "K.....",
          "KKKKKK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatusFixture fx(c.start);
        keepStrokeOver(fx, c.box);
        // Copied before the call, since despeckling must leave the stroke's box as it was even
        // when it fills pixels.
        const IntBox b = fx.state.statusEdit.changedBox;
        applyDespeckle(fx.state, c.strength, fx.status, ProgressRange());
        EXPECT_EQ(fx.map(), c.expected);
        EXPECT_TRUE(boxEquals(fx.state.statusEdit.changedBox, b));
    }
}

TEST(Despeckle, EmptyBoxReportsTheEndOnceAndWeakStrengthNothing)
{
    struct Case {
        const char* name;
        int strength;
        IntBox box;
        std::vector<float> reports;
    };
    // The image is 3x3, so a box over columns 7 to 9 shares no pixel with it and is expected to
    // act like an empty one. 0.75 is the end of the part range on the scale of root; a strength
    // below 1 makes no report at all.
    const Case cases[] = {
        {"empty changed box", 3, IntBox(), {0.75f}},
        {"changed box beside the image", 3, IntBox(0, 7, 2, 9), {0.75f}},
        {"strength 0", 0, IntBox(0, 0, 2, 2), {}},
        {"negative strength", -4, IntBox(0, 0, 2, 2), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatusFixture fx({"+++",
                          "+.+",
                          "+++"});
        keepStrokeOver(fx, c.box);
        const auto before = fx.snapshot();
        Recorder rec;
        ProgressRange root(&rec);
        root.split(0.25f);
        ProgressRange part = root.split(0.75f);
        rec.fractions.clear();
        applyDespeckle(fx.state, c.strength, fx.status, part);
        EXPECT_EQ(rec.fractions, c.reports);
        EXPECT_TRUE(fx.equals(before));
        EXPECT_EQ(fx.state.undoStack.undoGroupCount(), 0);
    }
}

TEST(Despeckle, UndoRestoresTheBytesAndACancelLeavesTheStatus)
{
    const Map start = {"+++++",
                       "+.+.+",
                       "+++++"};
    StatusFixture fx(start);
    keepStrokeOver(fx);
    const auto before = fx.snapshot();
    Recorder rec;
    ProgressRange root(&rec);
    // Recorder numbers a report by the length of this list, so clearing it makes the first report
    // of applyDespeckle index 0. The cancel loop below clears its own list to get the same
    // numbering.
    rec.fractions.clear();
    applyDespeckle(fx.state, 1, fx.status, root);
    EXPECT_EQ(fx.map(), (Map{"KKKKK", "KKKKK", "KKKKK"}));
    const auto after = fx.snapshot();
    ASSERT_EQ(fx.state.undoStack.undoGroupCount(), 1);
    fx.state.undoGroup();
    EXPECT_TRUE(fx.equals(before));
    fx.state.redoGroup();
    EXPECT_TRUE(fx.equals(after));

    // The reports rise to the end, which is the only one made after the status changed.
    const std::vector<float> reports = rec.fractions;
    ASSERT_GE(reports.size(), 4u);
    EXPECT_FLOAT_EQ(reports.front(), 0.1f);
    EXPECT_FLOAT_EQ(reports[reports.size() - 2], 0.6f);
    EXPECT_EQ(reports.back(), 1.0f);
    for (std::size_t i = 1; i < reports.size(); ++i)
        EXPECT_LE(reports[i - 1], reports[i]);
    // Stops at every report except the last, which comes after the write and is too late to
    // cancel. Each round takes a fresh fixture; before can be compared with it because both were
    // built from start.
    for (int cancelAt = 0; cancelAt + 1 < int(reports.size()); ++cancelAt) {
        SCOPED_TRACE(cancelAt);
        StatusFixture again(start);
        keepStrokeOver(again);
        Recorder stop;
        ProgressRange whole(&stop);
        stop.fractions.clear();
        stop.cancelAt = cancelAt;
        EXPECT_THROW(applyDespeckle(again.state, 1, again.status, whole), SvExCancel);
        EXPECT_TRUE(again.equals(before));
        EXPECT_EQ(again.state.undoStack.undoGroupCount(), 0);
    }
}

// The speck definition spelt out: dilate by brute force, flood from every covered,
// unpainted pixel with an uncovered 4-neighbour (outside B counts as uncovered) through
// covered, unpainted pixels, and fill what stays covered where a Keep may be written.
void referenceDespeckle(blitz::Array<std::uint8_t, 2>& status, const blitz::Array<std::uint8_t, 2>& result,
                        const IntBox& b, int n)
{
    // The square around (r, c) spans r - h to r - h + n and leans down and right for odd n: n = 1
    // gives h = 0 and rows r to r + 1, n = 3 gives rows r - 1 to r + 2.
    const int h = n / 2;
    auto inB = [&](int r, int c) { return r >= b.lower[0] && r <= b.upper[0] && c >= b.lower[1] && c <= b.upper[1]; };
    auto painted = [&](int r, int c) { return inB(r, c) && result(r, c) == SvPixelStatus::Keep; };
    auto covered = [&](int r, int c) {
        if (!inB(r, c))
            return false;
        for (int qr = r - h; qr <= r - h + n; ++qr)
            for (int qc = c - h; qc <= c - h + n; ++qc)
                if (painted(qr, qc))
                    return true;
        return false;
    };
    const int dr[4] = {1, -1, 0, 0};
    const int dc[4] = {0, 0, 1, -1};
    blitz::Array<int, 2> state(status.shape());   // 0 uncovered, 1 candidate, 2 painted, 3 reached
    std::vector<IntPoint> queue;
    for (int r = 0; r < status.extent(0); ++r)
        for (int c = 0; c < status.extent(1); ++c)
            state(r, c) = painted(r, c) ? 2 : covered(r, c) ? 1 : 0;
    for (int r = 0; r < status.extent(0); ++r)
        for (int c = 0; c < status.extent(1); ++c) {
            if (state(r, c) != 1)
                continue;
            // Breaking at the first open side queues a pixel once. inB has to come first in the
            // test, as state has no element beyond the image.
            for (int k = 0; k < 4; ++k) {
                const int nr = r + dr[k], nc = c + dc[k];
                if (!inB(nr, nc) || state(nr, nc) == 0) {
                    queue.push_back(IntPoint(r, c));
                    break;
                }
            }
        }
    // The flood accepts state 1 only, so marking the seeds first keeps them from being queued a
    // second time.
    for (const IntPoint& p : queue)
        state(p) = 3;
    // queue grows while it is walked, hence the index and the copied point: push_back may move the
    // elements and would leave an iterator or reference dangling.
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const IntPoint p = queue[i];
        for (int k = 0; k < 4; ++k) {
            const int nr = p[0] + dr[k], nc = p[1] + dc[k];
            if (inB(nr, nc) && state(nr, nc) == 1) {
                state(nr, nc) = 3;
                queue.push_back(IntPoint(nr, nc));
            }
        }
    }
    // State 1 now means a covered pixel that no flood reached, that is, a speck. The 3 stands for
    // Unassigned (1) and Keep (2), narrower than the stroke's overwrite set 15, so a Delete (4)
    // inside a speck keeps its byte.
    for (int r = b.lower[0]; r <= b.upper[0]; ++r)
        for (int c = b.lower[1]; c <= b.upper[1]; ++c)
            if ((state(r, c) == 1 || state(r, c) == 2) && statusFlagsCompatible(63, 3, status(r, c)))
                status(r, c) = newStatusByte(SvPixelStatus::Keep, 15, status(r, c));
}

TEST(Despeckle, MatchesTheSpeckDefinitionOnRandomMaps)
{
    std::mt19937 rng(20261215);
    const char alphabet[] = "++++++++....KDCf#";
    for (int trial = 0; trial < 3000; ++trial) {
        const int height = 1 + int(rng() % 9);
        const int width = 1 + int(rng() % 9);
        Map start(std::size_t(height), std::string(std::size_t(width), '.'));
        for (auto& row : start)
            for (auto& ch : row)
                ch = alphabet[rng() % (sizeof(alphabet) - 1)];
        // r0 is at most height - 1, so height - r0 is at least 1: the modulus is never zero and
        // the box has a pixel and stays inside the image. With height 9 and r0 7 the last row is 7
        // or 8.
        const int r0 = int(rng() % height), c0 = int(rng() % width);
        const IntBox box(r0, c0, r0 + int(rng() % (height - r0)), c0 + int(rng() % (width - c0)));
        // Strengths past twice the box's size are covered too: they saturate.
        const int n = trial % 10 == 0 ? 25 + int(rng() % 1000) : 1 + int(rng() % 5);
        SCOPED_TRACE(::testing::Message() << "trial " << trial << " n " << n << " box " << box);

        StatusFixture fx(start);
        keepStrokeOver(fx, box);
        // Copied and worked on before applyDespeckle runs, because the reference needs the status
        // and the result bytes as the stroke left them.
        blitz::Array<std::uint8_t, 2> expected(fx.status.copy());
        referenceDespeckle(expected, fx.state.statusResult.interior(), box, n);
        const auto padBefore = fx.snapshot();
        applyDespeckle(fx.state, n, fx.status, ProgressRange());
        ASSERT_TRUE(blitz::all(fx.status == expected)) << ::testing::PrintToString(start);
        for (int r = 0; r < height; ++r)
            for (int c = width; c < width + 3; ++c)
                ASSERT_EQ(fx.storage(r, c), padBefore(r, c));
    }
}

} // namespace
} // namespace sorvane
