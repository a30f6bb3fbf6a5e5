/*
 * Checks the hole-filling and area-filling edits through the public calls, on the status image and
 * session of a shared fixture. The tests paint by strokes or by writing status bytes directly,
 * make a call, then compare the answer, the status bytes and, where it matters, the undo counts
 * and changed box. The last test also injects faults and stops, to show that a failed edit leaves
 * the earlier stroke and its undo group intact.
 */
#include "DiscImage.h"

#include "core/FaultInjection.h"
#include "session/SvLibrary.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

namespace fill_facade_test {

using namespace sorvane;
using namespace sorvane::testing;

namespace {

constexpr std::uint8_t kU = SvPixelStatus::Unassigned;
constexpr std::uint8_t kK = SvPixelStatus::Keep;
constexpr std::uint8_t kD = SvPixelStatus::Delete;
constexpr std::uint8_t kC = SvPixelStatus::Complex;

// Compares whole bytes, so a Keep pixel that also carries a flag bit is not counted as Keep.
int countOf(const std::vector<std::uint8_t>& v, std::uint8_t b) { return int(std::count(v.begin(), v.end(), b)); }

TEST_F(DiscImageTest, DespeckleFillsTheHoleTheLastStrokeLeftInItsGroup)
{
    analyse();
    // An Exact Keep stroke with a one-pixel hole and a 2x2 hole in its mask.
    std::vector<std::uint8_t> mask(10 * 6, 1);
    // The mask is indexed row * 10 + column. With the stroke placed at x 40, y 20, this hole is
    // status row 22, column 42.
    mask[2 * 10 + 2] = 0;
    for (int r = 2; r <= 3; ++r)
        for (int c = 6; c <= 7; ++c)
            mask[std::size_t(r) * 10 + c] = 0;
    const SvStatusRecord stroke{40, 20, 10, 6, 10, 0, mask.data()};
    const std::vector<std::uint8_t> before = bytes(status);
    ASSERT_EQ(SvBeginUndoStep(session), SvResult::Ok);
    ASSERT_EQ(select(0, stroke, kK), SvResult::Ok);
    // The hole has to be open before the call, or the fill checked below would prove nothing.
    EXPECT_EQ(byte(status, 22, 42), kU);
    ASSERT_EQ(SvDespeckleSelection(status, session, 1), SvResult::Ok);
    EXPECT_EQ(byte(status, 22, 42), kK);
    EXPECT_EQ(byte(status, 22, 46), kU);
    // The stroke covers 60 pixels. Strength 1 closes the single-pixel hole and leaves the 2x2 one,
    // so 56 are Keep.
    EXPECT_EQ(countOf(bytes(status), kK), 60 - 4);
    // Still one group: the despeckle joined the stroke's undo step, and the single undo below
    // takes both back.
    EXPECT_EQ(undoCount(session), 1u);
    ASSERT_EQ(SvUndo(session), SvResult::Ok);
    EXPECT_EQ(bytes(status), before);
    // Strength 0 does nothing at all.
    ASSERT_EQ(select(0, stroke, kK), SvResult::Ok);
    const std::vector<std::uint8_t> stroked = bytes(status);
    ASSERT_EQ(SvDespeckleSelection(status, session, 0), SvResult::Ok);
    EXPECT_EQ(bytes(status), stroked);
}

TEST_F(DiscImageTest, AutoFillClassesAndRefusals)
{
    struct Case {
        const char* name;
        int cls;
        std::uint8_t seed;   // a byte written at (5, 5) first, 0 for none
        int code;
        std::uint8_t filled;   // what an open pixel far from the seed becomes
    };
    // The fill writes the opposite class of the painted one. Class 0 takes the class from what is
    // painted, and the ForcedEdge row shows that a flag on the painted byte does not hide its
    // class.
    const Case cases[] = {
        {"Keep painted, Delete fills", kK, kK, SvResult::Ok, kD},
        {"Delete painted, Keep fills", kD, kD, SvResult::Ok, kK},
        {"class 0 takes the painted Delete", 0, kD, SvResult::Ok, kK},
        {"class 0 takes the painted Keep", 0, kK | SvPixelStatus::ForcedEdge, SvResult::Ok, kD},
        {"class 0 with nothing painted", 0, 0, SvResult::NotDone, kU},
        {"Complex is no class to fill from", kC, kK, SvResult::NotDone, kU},
        {"only the low byte counts", 0x100 | kK, kK, SvResult::Ok, kD},
        {"flags are no class", SvPixelStatus::Protected, kK, SvResult::NotDone, kU},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SvBeginUndoStep(session), SvResult::Ok);
        const std::vector<std::uint8_t> fresh = bytes(status);
        if (c.seed != 0)
            byte(status, 5, 5) = c.seed;
        EXPECT_EQ(SvAutoFill(status, session, nullptr, c.cls, 0.0f), c.code);
        EXPECT_EQ(byte(status, 40, 70), c.filled);
        if (c.code == SvResult::Ok) {
            // Every pixel but the seed was open, so all the others must take the filled class.
            EXPECT_EQ(countOf(bytes(status), c.filled), kWidth * kHeight - 1);
            ASSERT_EQ(SvUndo(session), SvResult::Ok);
        }
        // The seed was written straight into the status and not by an undoable call, so it is
        // cleared by hand before the comparison.
        byte(status, 5, 5) = kU;
        EXPECT_EQ(bytes(status), fresh);
    }
}

TEST_F(DiscImageTest, AutoFillBandNeedsTheAnalysis)
{
    byte(status, 12, 12) = kK;
    // Never analysed: the width is taken as 0 and no band is laid.
    ASSERT_EQ(SvAutoFill(status, session, nullptr, kK, 4.0f), SvResult::Ok);
    EXPECT_EQ(countOf(bytes(status), kC), 0);
    EXPECT_EQ(countOf(bytes(status), kD), kWidth * kHeight - 1);
    // Takes back the fill but not the directly written Keep pixel, which the second fill starts
    // from.
    ASSERT_EQ(SvUndo(session), SvResult::Ok);

    analyse();
    ASSERT_EQ(SvAutoFill(status, session, nullptr, kK, 1.0f), SvResult::Ok);
    // The discs around both sides of the one painted pixel's border.
    EXPECT_GT(countOf(bytes(status), kC), 4);
    // The band covers both sides of the border, so even the painted pixel turns Complex.
    EXPECT_EQ(byte(status, 12, 12), kC);
    EXPECT_EQ(byte(status, 40, 70), kD);
}

TEST_F(DiscImageTest, AutoFillRectanglesAreCutToTheImage)
{
    byte(status, 45, 78) = kK;
    const std::int32_t corner[4] = {75, 40, 20, 20};   // reaches past the lower right corner
    ASSERT_EQ(SvAutoFill(status, session, corner, kK, 0.0f), SvResult::Ok);
    // From column 75 and row 40 the image leaves 5 columns and 8 rows. The painted pixel at row
    // 45, column 78 lies inside and is not filled, which gives 39.
    EXPECT_EQ(countOf(bytes(status), kD), 5 * 8 - 1);
    EXPECT_EQ(byte(status, 40, 75), kD);
    EXPECT_EQ(byte(status, 39, 75), kU);
    EXPECT_EQ(byte(status, 40, 74), kU);
    // The changed box must be the cut rectangle, not the 20x20 one that was asked for.
    EXPECT_EQ(session->dirtyX, 75);
    EXPECT_EQ(session->dirtyY, 40);
    EXPECT_EQ(session->dirtyWidth, 5);
    EXPECT_EQ(session->dirtyHeight, 8);

    const std::vector<std::uint8_t> before = bytes(status);
    // Starts one column past the right edge, so nothing is left after cutting.
    const std::int32_t outside[4] = {kWidth, 0, 5, 5};
    const std::int32_t empty[4] = {10, 10, 0, 5};
    // Position plus size does not fit 32 bits here, so the cut has to survive the sum without
    // wrapping into the image.
    const std::int32_t huge[4] = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
    for (const std::int32_t* rect : {outside, empty, huge})
        EXPECT_EQ(SvAutoFill(status, session, rect, kK, 0.0f), SvResult::NotDone);
    // Class 0 looks inside the rectangle only.
    const std::int32_t unpainted[4] = {0, 0, 10, 10};
    // Keep and Delete pixels exist near the lower right corner, but this rectangle holds none, so
    // class 0 finds nothing to fill from.
    EXPECT_EQ(SvAutoFill(status, session, unpainted, 0, 0.0f), SvResult::NotDone);
    EXPECT_EQ(bytes(status), before);

    const SvStatusRecord patch{0, 0, 20, 20, 20, 0, nullptr};
    SvSession* sub = SvBeginSubSession(session, &patch, 0);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(SvAutoFill(status, sub, unpainted, kK, 0.0f), SvResult::NotDone);
    EXPECT_EQ(bytes(status), before);
}

int stopNow(std::uint8_t, int) { return 2; }

// Only its address matters: the test compares it after each call to see that the host's
// new-handler is still the installed one.
void hostHandler() {}

TEST_F(DiscImageTest, FailuresTakeTheEditBackOrKillTheLibrary)
{
    analyse();
    // Each attempt follows a fresh stroke: a roll-back forgets the stroke's changed box.
    const auto stroke = [&] {
        ASSERT_EQ(SvBeginUndoStep(session), SvResult::Ok);
        ASSERT_EQ(select(1, strokeAt(12, 12), kK), SvResult::Ok);
    };
    stroke();
    // The reference for all attempts: the same stroke is laid again before each, so a rolled-back
    // edit must give exactly these bytes.
    const std::vector<std::uint8_t> stroked = bytes(status);
    const SvStatusRecord twin = strokeAt(34, 26);
    // The name is both the trace label and the fault point armed for entry faults, so it must
    // match the point's name in the library.
    const std::vector<std::pair<const char*, std::function<int()>>> calls{
        {"SvSelect", [&] { return select(2, twin, kD); }},
        {"SvAutoComplex", [&] { return SvAutoComplex(status, session, 1.0f, nullptr); }},
        {"SvDespeckleSelection", [&] { return SvDespeckleSelection(status, session, 2); }},
        {"SvAutoFill", [&] { return SvAutoFill(status, session, nullptr, kK, 1.0f); }},
    };
    struct Fault {
        bool atEntry;   // else while the edit is applied
        FaultKind kind;
        int code;
    };
    const Fault faults[] = {{true, FaultKind::Cancel, SvResult::Cancelled},
                            {true, FaultKind::OutOfMemory, SvResult::OutOfMemory},
                            {false, FaultKind::OutOfMemory, SvResult::OutOfMemory},
                            {false, FaultKind::Cancel, SvResult::Cancelled},
                            {true, FaultKind::Other, SvResult::Failure}};
    std::set_new_handler(&hostHandler);
    for (const auto& [point, call] : calls) {
        for (const Fault& f : faults) {
            SCOPED_TRACE(std::string(point) + (f.atEntry ? " at entry " : " applying ") + std::to_string(int(f.kind)));
            // Removes the previous attempt's stroke, so that the fresh one is again the only undo
            // group.
            ASSERT_EQ(SvUndo(session), SvResult::Ok);
            stroke();
            // Armed after the stroke, because the stroke's own SvSelect would otherwise meet the
            // fault first.
            armFault(f.atEntry ? point : "recordStatusUndo.apply", f.kind);
            EXPECT_EQ(call(), f.code);
            EXPECT_EQ(bytes(status), stroked);
            EXPECT_EQ(std::get_new_handler(), &hostHandler);
            EXPECT_EQ(library->dead, f.kind == FaultKind::Other);
            if (library->dead) {
                // A dead library must refuse the next call too. The flag is then cleared directly
                // so the remaining faults can run on the same session.
                EXPECT_EQ(call(), SvResult::LibraryDead);
                library->dead = false;
            }
            // The failed edit must leave neither a group of its own nor a redo entry, just the
            // stroke's group.
            EXPECT_EQ(undoCount(session), 1u);
            EXPECT_EQ(redoCount(session), 0u);
        }
    }
    std::set_new_handler(nullptr);
    disarmFault();
    // Select and Auto complex stop through their own callback.
    ASSERT_EQ(SvUndo(session), SvResult::Ok);
    stroke();
    // No fault is armed here: the callback passed in the call answers 2 at its first report, and
    // the edit must be rolled back just the same.
    EXPECT_EQ(SvSelect(2, status, session, &twin, kD, 15, 1.0f, &stopNow), SvResult::Cancelled);
    EXPECT_EQ(SvAutoComplex(status, session, 1.0f, &stopNow), SvResult::Cancelled);
    EXPECT_EQ(bytes(status), stroked);
}

} // namespace

} // namespace fill_facade_test
