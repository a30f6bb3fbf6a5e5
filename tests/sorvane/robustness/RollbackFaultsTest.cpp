// Roll-back: a call that returns 2 or 3, a failed palette matting (1) and a Patch preview
// leave the status bytes and the undo and redo history exactly as they were.

#include "StatusFaultFixture.h"

#include "core/FaultInjection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace rollback_faults_test {

using namespace sorvane;
using namespace sorvane::testing;

namespace {

constexpr int kProtected = 32, kForcedEdge = 16;

class FailingSelectTest : public SmallSessionTest {
protected:
    ~FailingSelectTest() override { gFailFromPercent = 101; }

    int select(int mode, const Block& stroke, int statusClass, int overwrite)
    {
        return SvSelect(mode, status, session, &stroke.record, statusClass, overwrite, 1.0f, &stopFromPercent);
    }

    SteppingClock clock;
};

// A flag edit records no undo step, yet a call that stops or runs out of memory after
// painting must still take its paint back; a flag edit that succeeded stays.
TEST_F(FailingSelectTest, AStoppedFlagEditTakesItsPaintBack)
{
    struct Case {
        const char* what;
        int statusClass, overwrite;
        Stop stop;
        int code;
    };
    const Case cases[] = {
        {"protect, cancelled", kProtected, 0, Stop::Cancel, SvResult::Cancelled},
        {"protect, out of memory", kProtected, 0, Stop::OutOfMemory, SvResult::OutOfMemory},
        {"forced edge, cancelled", kForcedEdge, 0, Stop::Cancel, SvResult::Cancelled},
    };
    const std::vector<std::uint8_t> before = bytes(status);
    const unsigned undo = undoCount(session);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Block stroke(2, 2, 3, 3, 1);
        gStopKind = c.stop;
        gFailFromPercent = 90;   // the report after the paint
        EXPECT_EQ(select(0, stroke, c.statusClass, c.overwrite), c.code);
        EXPECT_EQ(bytes(status), before);
        EXPECT_EQ(undoCount(session), undo);
    }

    // A flag edit that succeeded is not taken back by a later call's roll-back.
    gFailFromPercent = 101;
    const Block flagged(5, 5, 1, 1, 1);
    ASSERT_EQ(select(0, flagged, kProtected, 0), SvResult::Ok);
    ASSERT_EQ(byte(status, 5, 5), 1 | kProtected);
    gFailFromPercent = 90;
    gStopKind = Stop::Cancel;
    EXPECT_EQ(select(0, Block(8, 8, 2, 2, 1), 2, 0), SvResult::Cancelled);
    EXPECT_EQ(byte(status, 5, 5), 1 | kProtected);
    EXPECT_EQ(byte(status, 8, 8), 1);
}

// Undo, then a call that is stopped: the redo history is the one the call found, whether
// the call recorded nothing (stopped at its first report) or opened a group first.
TEST_F(FailingSelectTest, AStoppedCallKeepsTheRedoHistory)
{
    Block keep(0, 0, 4, 4, 2);
    ASSERT_EQ(SvSetStatus(status, session, &keep.record), SvResult::Ok);
    ASSERT_EQ(SvUndo(session), SvResult::Ok);
    const std::vector<std::uint8_t> undone = bytes(status);
    ASSERT_EQ(redoCount(session), 1u);

    gFailFromPercent = 0;
    EXPECT_EQ(select(0, Block(10, 10, 2, 2, 1), 4, 0), SvResult::Cancelled);   // before the paint
    EXPECT_EQ(redoCount(session), 1u);
    gFailFromPercent = 90;
    EXPECT_EQ(select(0, Block(10, 10, 2, 2, 1), 4, 0), SvResult::Cancelled);   // after its group opened
    EXPECT_EQ(redoCount(session), 1u);
    gAnswer = 2;   // Set status asks the application's function at its last report
    EXPECT_EQ(SvSetStatus(status, session, &keep.record), SvResult::Cancelled);
    gAnswer = 0;
    EXPECT_EQ(redoCount(session), 1u);
    EXPECT_EQ(undoCount(session), 0u);
    EXPECT_EQ(bytes(status), undone);

    ASSERT_EQ(SvRedo(session), SvResult::Ok);
    EXPECT_EQ(byte(status, 3, 3), 2);
}

// A generation that opens its fill's group on a full stack of 200 and is then stopped
// gives the oldest group back: all 200 groups still undo.
TEST_F(CompositeSessionTest, AStoppedRunOnAFullStackKeepsTheOldestGroup)
{
    const std::vector<std::uint8_t> fresh = statusBytes();
    setStatus(keepOnly());   // the oldest group
    for (int i = 1; i < 200; ++i) {
        ASSERT_EQ(SvBeginUndoStep(session), SvResult::Ok);
    }
    ASSERT_EQ(undoCount(), 200u);
    const std::vector<std::uint8_t> before = statusBytes();
    struct Case {
        const char* point;   // after the fill: between the stages, in a band of the feathering
        FaultKind kind;
        int code;
    };
    for (const Case& c : {Case{"maskKernel.stages", FaultKind::Cancel, SvResult::Cancelled},
                          Case{"maskKernel.stages", FaultKind::OutOfMemory, SvResult::OutOfMemory},
                          Case{"featherCore.band", FaultKind::Cancel, SvResult::Cancelled},
                          Case{"featherCore.band", FaultKind::OutOfMemory, SvResult::OutOfMemory}}) {
        SCOPED_TRACE(c.point);
        armFault(c.point, c.kind);
        EXPECT_EQ(run(), c.code);
        disarmFault();
        EXPECT_EQ(statusBytes(), before);
        EXPECT_EQ(undoCount(), 200u);
    }
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(SvUndo(session), SvResult::Ok);
    }
    EXPECT_EQ(statusBytes(), fresh);
}

// A palette-matting Patch of Keep and Blend cells without Delete finds no background
// colour. The whole-image run gives 1 and, like a cancelled one, keeps no auto fill.
TEST_F(CompositeSessionTest, AFailedPaletteMattingTakesBackItsAutoFill)
{
    std::vector<std::uint8_t> t = keepOnly();
    blendInsideKeep(t);
    setStatus(t);
    ASSERT_EQ(SvBeginUndoStep(session), SvResult::Ok);
    ASSERT_EQ(SvUndo(session), SvResult::Ok);   // one redo group to keep
    const std::vector<std::uint8_t> before = statusBytes();
    const unsigned undo = undoCount();
    const SvPatchBlend patch = palettePatch(21, 13, 6, 6);
    EXPECT_EQ(run(nullptr, &patch, 1), SvResult::NotDone);
    EXPECT_EQ(statusBytes(), before);
    EXPECT_EQ(undoCount(), undo);
    unsigned redo = 0;
    EXPECT_EQ(SvNumAvailableRedo(session, &redo), SvResult::Ok);
    EXPECT_EQ(redo, 1u);
    EXPECT_EQ(output.data, untouched);
}

// A rectangle over the whole session is still a preview: the auto fill is undone, the
// count printed, and the undo history stays.
TEST_F(CompositeSessionTest, APreviewOfTheWholeSessionChangesNoStatus)
{
    setStatus(keepOnly());
    const std::vector<std::uint8_t> before = statusBytes();
    const unsigned undo = undoCount();
    for (const SvRect& rectangle : {SvRect{0, 0, kW, kH}, SvRect{-5, -5, kW + 10, kH + 10}}) {
        output.data = untouched;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(run(&rectangle), SvResult::Ok);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "nUndo 1\n");
        EXPECT_EQ(statusBytes(), before);
        EXPECT_EQ(undoCount(), undo);
        EXPECT_EQ(output.pixel(16, 24)[3], 255);   // the cut-out was still made
        EXPECT_EQ(output.pixel(0, 0)[3], 0);
    }
}

} // namespace

} // namespace rollback_faults_test
