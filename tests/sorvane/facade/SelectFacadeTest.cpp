/*
 * Exercises the selection calls of the engine's C interface on a small image of discs and compares
 * the status bytes before and after. A brush stroke goes through select() with a mode: 0 paints
 * the stroke itself, 1 spreads to the disc under it, 2 reaches that disc's twin as well. Modes 1
 * and 2 read the result of analyse(), so it has to run first, while mode 0 works without it. The
 * tests use the fixture's session and status image, and where a loop needs a clean start it undoes
 * each pass before the next.
 */
#include "DiscImage.h"

#include <gtest/gtest.h>

namespace select_facade_test {

using namespace sorvane;
using namespace sorvane::testing;

namespace {

constexpr int kKeep = SvPixelStatus::Keep;

int countSelected(const std::vector<std::uint8_t>& v, std::uint8_t b) { return int(std::count(v.begin(), v.end(), b)); }

TEST_F(DiscImageTest, ReachModesPaintTheStrokeTheTouchedDiscOrBothTwins)
{
    analyse();
    struct Case {
        int mode;
        bool disc0, disc1;
    };
    const Case cases[] = {{0, false, false}, {1, true, false}, {2, true, true}};
    const std::vector<std::uint8_t> fresh = bytes(status);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(SvBeginUndoStep(session), SvResult::Ok);
        ASSERT_EQ(select(c.mode, strokeAt(12, 12), kKeep), SvResult::Ok);
        if (c.mode == 0) {
            // strokeAt(12, 12) covers a 3 by 3 block, rows and columns 11 to 13: nine pixels, with
            // both corners painted and column 14 still at 1.
            EXPECT_EQ(countSelected(bytes(status), kKeep), 9);
            EXPECT_EQ(byte(status, 11, 11), kKeep);
            EXPECT_EQ(byte(status, 13, 13), kKeep);
            EXPECT_EQ(byte(status, 12, 14), 1);
        }
        // A false entry means only that the disc is not wholly Keep: mode 0 does paint nine pixels
        // of disc 0.
        EXPECT_EQ(all(insideDisc(0), kKeep), c.disc0);
        EXPECT_EQ(all(insideDisc(1), kKeep), c.disc1);
        EXPECT_TRUE(all(insideDisc(2), 1));
        EXPECT_TRUE(all(insideDisc(3), 1));
        EXPECT_TRUE(all(backgroundOf(true), 1));
        EXPECT_TRUE(all(backgroundOf(false), 1));
        // The dirty rectangle is the changed pixels' box.
        if (c.mode == 0)
            EXPECT_EQ(session->dirtyX, 11);
        else
            EXPECT_NEAR(session->dirtyX, 12 - kRadius, 1);   // the rim's mixed pixels may stay out
        EXPECT_GT(session->dirtyWidth, 0);
        // Takes the selection back so that the next mode starts from the same bytes; otherwise
        // mode 1 would meet pixels that mode 0 had already painted.
        ASSERT_EQ(SvUndo(session), SvResult::Ok);
        EXPECT_EQ(bytes(status), fresh);
    }
}

TEST_F(DiscImageTest, ProtectedForcedEdgeOutsideAndUnreplaceablePixelsNeverChange)
{
    analyse();
    const Disc& twin = kDiscs[1];
    byte(status, twin.row, twin.column) = SvPixelStatus::Unassigned | SvPixelStatus::Protected;
    byte(status, twin.row + 1, twin.column) = SvPixelStatus::Keep | SvPixelStatus::ForcedEdge;
    byte(status, twin.row + 2, twin.column) = 0;
    byte(status, twin.row + 3, twin.column) = SvPixelStatus::Delete;
    const int keepOverUnassigned = 1 | 2 | 8;   // the Delete class box is ticked
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        // The stroke is centred three columns left of the disc's centre and covers columns -4 to
        // -2 from it, so the planted bytes lie outside the brush and only the spreading can reach
        // them.
        ASSERT_EQ(select(mode, strokeAt(twin.row, twin.column - 3), SvPixelStatus::Complex, 1.0f, keepOverUnassigned),
                  SvResult::Ok);
        // 33 and 18 are the planted combinations as plain numbers, so losing either the class or
        // the flag bit would show.
        EXPECT_EQ(byte(status, twin.row, twin.column), 33);
        EXPECT_EQ(byte(status, twin.row + 1, twin.column), 18);
        EXPECT_EQ(byte(status, twin.row + 2, twin.column), 0);
        EXPECT_EQ(byte(status, twin.row + 3, twin.column), SvPixelStatus::Delete);
        // This pixel is outside the stroke too. It shows that the selection did spread through the
        // disc; without it the checks above would also pass on a call that did nothing.
        EXPECT_EQ(byte(status, twin.row - 2, twin.column), SvPixelStatus::Complex);
    }
}

TEST_F(DiscImageTest, AClassEqualToTheOverwriteSetChangesNothingAndRecordsNoStep)
{
    analyse();
    const std::vector<std::uint8_t> before = bytes(status);
    ASSERT_EQ(SvBeginUndoStep(session), SvResult::Ok);
    // An open step counts as one even while it is empty.
    EXPECT_EQ(undoCount(session), 1u);
    for (int mode : {0, 1, 2}) {
        ASSERT_EQ(select(mode, strokeAt(12, 12), SvPixelStatus::Unassigned, 1.0f, SvPixelStatus::Unassigned),
                  SvResult::Ok);
        EXPECT_EQ(bytes(status), before);
        EXPECT_EQ(session->dirtyWidth, 0);
    }
    // The group opened above still holds nothing: undoing it changes nothing either.
    EXPECT_EQ(in(session).state().undoStack.undoGroupCount(), 1);
}

TEST_F(DiscImageTest, ThePartitionIsRebuiltOnlyWhenTheStrengthAsksForANewLevel)
{
    analyse();
    EXPECT_EQ(state().groupingLevel, -1);
    // A 777 in the last pixel marks the current partition: a rebuild overwrites it, a reused
    // partition keeps it. labels refers to the member itself and so sees a rebuild's result. The
    // mark has to be planted again after each rebuild.
    auto& labels = state().partition.groupLabels;
    const auto plant = [&] { labels(kHeight - 1, kWidth - 1) = 777; };
    const auto rebuilt = [&] { return labels(kHeight - 1, kWidth - 1) != 777; };

    // The level is the whole part of the strength less one: 1.0 and 1.9 give 0, 2.9 gives 1. A
    // strength of 40 is held at level 6, and 41 ends there as well, so it reuses the partition.
    ASSERT_EQ(select(1, strokeAt(12, 12), kKeep, 1.0f), SvResult::Ok);
    EXPECT_EQ(state().groupingLevel, 0);
    plant();
    ASSERT_EQ(select(2, strokeAt(12, 12), kKeep, 1.0f), SvResult::Ok);
    EXPECT_FALSE(rebuilt());
    ASSERT_EQ(select(1, strokeAt(12, 12), kKeep, 1.9f), SvResult::Ok);   // still strength 1
    EXPECT_FALSE(rebuilt());
    ASSERT_EQ(select(1, strokeAt(12, 12), kKeep, 2.9f), SvResult::Ok);   // strength 2
    EXPECT_TRUE(rebuilt());
    EXPECT_EQ(state().groupingLevel, 1);
    plant();
    // Exact never regroups; a level past the pyramid builds once as its last level.
    ASSERT_EQ(select(0, strokeAt(12, 12), kKeep, 5.0f), SvResult::Ok);
    EXPECT_FALSE(rebuilt());
    ASSERT_EQ(select(1, strokeAt(12, 12), kKeep, 40.0f), SvResult::Ok);
    EXPECT_TRUE(rebuilt());
    EXPECT_EQ(state().groupingLevel, 6);
    plant();
    ASSERT_EQ(select(1, strokeAt(12, 12), kKeep, 41.0f), SvResult::Ok);
    EXPECT_FALSE(rebuilt());
}

TEST_F(DiscImageTest, ChecksComeBeforeTheWork)
{
    const SvStatusRecord stroke = strokeAt(12, 12);
    // Not analysed: the reach modes and the operations that read the analysis refuse.
    EXPECT_EQ(select(1, stroke, kKeep), SvResult::NoSegmentation);
    EXPECT_EQ(select(2, stroke, kKeep), SvResult::NoSegmentation);
    EXPECT_EQ(SvAutoComplex(status, session, 1.0f, nullptr), SvResult::NoSegmentation);
    EXPECT_EQ(SvDespeckleSelection(status, session, 1), SvResult::NoSegmentation);
    EXPECT_EQ(countSelected(bytes(status), kKeep), 0);
    // The same stroke succeeds in mode 0, which shows that the refusals above came from the mode
    // and not from the record.
    EXPECT_EQ(select(0, stroke, kKeep), SvResult::Ok);
    EXPECT_EQ(countSelected(bytes(status), kKeep), 9);

    // Handles: the image first, then the session.
    SvSession bogus{};
    EXPECT_EQ(SvSelect(0, nullptr, session, &stroke, kKeep, 15, 1.0f, nullptr), SvResult::BadImage);
    // Both handles are bad here, so the answer tells which one is checked first.
    EXPECT_EQ(SvSelect(0, nullptr, &bogus, &stroke, kKeep, 15, 1.0f, nullptr), SvResult::BadImage);
    EXPECT_EQ(SvSelect(0, status, &bogus, &stroke, kKeep, 15, 1.0f, nullptr), SvResult::BadSession);
    EXPECT_EQ(SvAutoComplex(nullptr, session, 1.0f, nullptr), SvResult::BadImage);
    EXPECT_EQ(SvDespeckleSelection(nullptr, session, 1), SvResult::BadImage);
    EXPECT_EQ(SvAutoFill(nullptr, session, nullptr, 2, 0.0f), SvResult::BadImage);
    EXPECT_EQ(SvAutoFill(status, &bogus, nullptr, 2, 0.0f), SvResult::BadSession);

    // A missing or malformed stroke does nothing.
    EXPECT_EQ(SvSelect(0, status, session, nullptr, kKeep, 15, 1.0f, nullptr), SvResult::NotDone);
    const SvStatusRecord negative{0, 0, -3, 3, 3, 0, nullptr};
    EXPECT_EQ(select(0, negative, kKeep), SvResult::NotDone);
    // Rows of 2 bytes cannot hold a width of 3, so the record is refused even though it has data.
    const SvStatusRecord shortRows{0, 0, 3, 3, 2, 0, client.data()};
    EXPECT_EQ(select(0, shortRows, kKeep), SvResult::NotDone);
}

TEST_F(DiscImageTest, SubSessionsReadTheAnalysisTheyShare)
{
    const SvStatusRecord patch{0, 0, 30, 30, 30, 0, nullptr};
    SvSession* early = SvBeginSubSession(session, &patch, 0);
    ASSERT_NE(early, nullptr);
    // The parent is not analysed yet.
    EXPECT_EQ(SvAutoComplex(status, early, 1.0f, nullptr), SvResult::NoSegmentation);
    EXPECT_EQ(SvDespeckleSelection(status, early, 1), SvResult::NoSegmentation);
    EXPECT_EQ(SvSelect(1, status, early, &patch, kKeep, 15, 1.0f, nullptr), SvResult::NoSegmentation);
    analyse();

    SvSession* shared = SvBeginSubSession(session, &patch, 0);
    SvSession* separate = SvBeginSubSession(session, &patch, 1);
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(separate, nullptr);
    // early began before the parent's analysis and shared after it. Both must work, so a
    // sub-session cannot depend on what the parent had when it began.
    for (SvSession* sub : {early, shared}) {
        // A Patch without a mask edits the parent's bytes in place, through its own stack.
        ASSERT_EQ(SvBeginUndoStep(sub), SvResult::Ok);
        const SvStatusRecord stroke = strokeAt(12, 12);
        EXPECT_EQ(SvSelect(1, status, sub, &stroke, kKeep, 15, 1.0f, nullptr), SvResult::Ok);
        EXPECT_TRUE(all(insideDisc(0), kKeep));
        EXPECT_EQ(SvAutoComplex(status, sub, 1.0f, nullptr), SvResult::Ok);
        EXPECT_EQ(SvDespeckleSelection(status, sub, 1), SvResult::Ok);
        // The three operations land in one step, so a single undo brings disc 0 back to 1 for the
        // next sub-session.
        EXPECT_EQ(undoCount(sub), 1u);
        ASSERT_EQ(SvUndo(sub), SvResult::Ok);
        EXPECT_TRUE(all(insideDisc(0), 1));
    }
    // A Patch analysed on its own needs its own analysis, whatever the parent has.
    EXPECT_EQ(SvAutoComplex(status, separate, 1.0f, nullptr), SvResult::NoSegmentation);
    EXPECT_EQ(SvSelect(2, status, separate, &patch, kKeep, 15, 1.0f, nullptr), SvResult::NoSegmentation);
}

} // namespace

} // namespace select_facade_test
