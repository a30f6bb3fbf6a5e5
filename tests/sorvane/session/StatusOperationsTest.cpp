/*
 * Drives the status calls of a session through the public entry points: set, pull from and push to
 * a parent, undo, redo and the counts. Most tests follow one pattern: copy the status bytes, make
 * an edit or a call that is stopped or made to fail by a named fault point, then compare the
 * bytes, the undo and redo counts and the dirty rectangle. The tests share the fixture's library,
 * session and status image, and the callback's answer gAnswer, which a test sets to 2 for a stop
 * and back to 0 afterwards. Failures fall into two kinds: those taken back, after which the
 * library goes on, and those that set library->dead, which then refuses further calls.
 */
#include "SessionFixture.h"

#include "core/FaultInjection.h"
#include "session/SvInSession.h"
#include "session/SvLibrary.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace sorvane {
namespace {

using testing::Block;
using testing::SessionTest;

// The edit covers rows 10 to 11 and columns 20 to 22, six pixels. One has a zero status byte and
// one a zero block byte, so only (10,21), (10,22), (11,20) and (11,22) become 4.
TEST_F(SessionTest, SetStatusWritesWhereBothBytesAreNonZero)
{
    byte(status, 11, 21) = 0;   // outside the work area: never set
    Block block(20, 10, 3, 2, 4);
    block.at(0, 0) = 0;         // leaves (10, 20) alone
    // Taken after the zero is planted at (11,21), so the same copy serves as the expectation for
    // untouched pixels and for the undo.
    const auto before = bytes(status);
    ASSERT_EQ(SvSetStatus(status, session, &block.record), SvResult::Ok);
    for (int r = 0; r < 60; ++r)
        for (int c = 0; c < 100; ++c) {
            const bool inBlock = r >= 10 && r <= 11 && c >= 20 && c <= 22;
            const std::uint8_t want = (!inBlock || (r == 10 && c == 20) || (r == 11 && c == 21)) ? before[r * 100 + c] : 4;
            ASSERT_EQ(byte(status, r, c), want) << r << "," << c;
        }
    EXPECT_EQ(session->dirtyX, 20);
    EXPECT_EQ(session->dirtyY, 10);
    EXPECT_EQ(session->dirtyWidth, 3);
    EXPECT_EQ(session->dirtyHeight, 2);
    // No SvBeginUndoStep came first: with no group open, set status opens one itself.
    EXPECT_EQ(undoCount(session), 1u);
    const auto after = bytes(status);

    EXPECT_EQ(SvUndo(session), SvResult::Ok);
    EXPECT_EQ(bytes(status), before);
    EXPECT_EQ(session->dirtyWidth, 3);   // the undone step's box
    EXPECT_EQ(undoCount(session), 0u);
    // Undo moves the group to the redo stack instead of dropping it, which is what lets the redo
    // below restore the edited bytes exactly.
    EXPECT_EQ(redoCount(session), 1u);
    EXPECT_EQ(SvRedo(session), SvResult::Ok);
    EXPECT_EQ(bytes(status), after);
    EXPECT_EQ(undoCount(session), 1u);
    EXPECT_EQ(redoCount(session), 0u);
}

TEST_F(SessionTest, SetStatusClipsToTheSessionAndRefusesBadBlocks)
{
    Block outside(100, 0, 5, 5, 2);   // just right of the image
    EXPECT_EQ(SvSetStatus(status, session, &outside.record), SvResult::Ok);
    EXPECT_EQ(undoCount(session), 0u);   // no overlap: no step, no dirty box
    EXPECT_EQ(session->dirtyWidth, 0);

    // Covers rows and columns -2 to 1, of which only 0 to 1 lie in the image. The dirty box is the
    // clipped one, hence x 0 and width 2, and (2,2) keeps its 1.
    Block corner(-2, -2, 4, 4, 2);
    EXPECT_EQ(SvSetStatus(status, session, &corner.record), SvResult::Ok);
    EXPECT_EQ(session->dirtyX, 0);
    EXPECT_EQ(session->dirtyWidth, 2);
    EXPECT_EQ(byte(status, 1, 1), 2);
    EXPECT_EQ(byte(status, 2, 2), 1);

    Block zeros(0, 0, 4, 4, 0);   // a neutral step in the open group, box still dirty
    EXPECT_EQ(SvSetStatus(status, session, &zeros.record), SvResult::Ok);
    // Still one: without a new SvBeginUndoStep the edit joins the group the corner block opened.
    EXPECT_EQ(undoCount(session), 1u);
    EXPECT_EQ(session->dirtyWidth, 4);

    Block bad(0, 0, 4, 4, 2);
    // A row of 4 pixels can not fit in 3 bytes, so the block is refused as malformed instead of
    // being clipped.
    bad.record.rowBytes = 3;
    EXPECT_EQ(SvSetStatus(status, session, &bad.record), SvResult::NotDone);
    EXPECT_EQ(SvSetStatus(status, session, nullptr), SvResult::NotDone);
    int junk[8] = {};
    // Image and session are both junk here; the answer BadImage shows that the image is checked
    // before the session.
    EXPECT_EQ(SvSetStatus(reinterpret_cast<SvImage*>(junk), reinterpret_cast<SvSession*>(junk), &zeros.record),
              SvResult::BadImage);
    EXPECT_EQ(SvSetStatus(status, nullptr, &zeros.record), SvResult::BadSession);
    // A status image smaller than the session would leave its array short of the image.
    SvImage* small = SvNewStatusImage(library, 10, 10, 10, 0, nullptr);
    EXPECT_EQ(SvSetStatus(small, session, &zeros.record), SvResult::NotDone);
    // Set by hand to see the refusal alone, with arguments that were accepted above.
    library->dead = true;
    EXPECT_EQ(SvSetStatus(status, session, &zeros.record), SvResult::LibraryDead);
    library->dead = false;
}

// Two overlapping edits share one group, and the second is stopped. A roll-back of the whole group
// would lose the first edit too, so the call must take back only its own step.
TEST_F(SessionTest, StopAtSetStatusFinalReportTakesOnlyThisCallBack)
{
    Block keep(0, 0, 10, 10, 2);
    Block drop(5, 5, 10, 10, 4);
    ASSERT_EQ(SvBeginUndoStep(session), SvResult::Ok);
    ASSERT_EQ(SvSetStatus(status, session, &keep.record), SvResult::Ok);
    const auto kept = bytes(status);

    testing::gAnswer = 2;
    EXPECT_EQ(SvSetStatus(status, session, &drop.record), SvResult::Cancelled);
    testing::gAnswer = 0;
    // The blocks overlap in rows and columns 5 to 9. Those pixels must return to 2, the value of
    // the first edit, and not to the 1 they had before the group.
    EXPECT_EQ(bytes(status), kept);
    // Set status does not publish after the roll-back: the rectangle of the stopped call stays.
    EXPECT_EQ(session->dirtyX, 5);
    EXPECT_EQ(session->dirtyWidth, 10);
    EXPECT_EQ(undoCount(session), 1u);   // the earlier edit of the group stays
    EXPECT_EQ(redoCount(session), 0u);
    EXPECT_EQ(SvUndo(session), SvResult::Ok);
    EXPECT_EQ(byte(status, 0, 0), 1);
    EXPECT_FALSE(library->dead);
}

// Here no group is open beforehand, so a failed call must remove both its bytes and the group it
// opened. Each case then leaves the session as it found it, and the next can start from the same
// state.
TEST_F(SessionTest, RollBackOfSetStatusByException)
{
    Block block(0, 0, 8, 8, 2);
    const auto before = bytes(status);
    struct Case {
        const char* point;
        FaultKind kind;
        int code;
    };
    const Case cases[] = {
        {"applySetStatus.apply", FaultKind::OutOfMemory, SvResult::OutOfMemory},
        {"applySetStatus.apply", FaultKind::Cancel, SvResult::Cancelled},
        {"SvSetStatus", FaultKind::OutOfMemory, SvResult::OutOfMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        armFault(c.point, c.kind);
        EXPECT_EQ(SvSetStatus(status, session, &block.record), c.code);
        EXPECT_EQ(bytes(status), before);
        EXPECT_EQ(undoCount(session), 0u);   // the group this call opened is gone too
        EXPECT_FALSE(library->dead);
    }
    // Unlike running out of memory or a cancel, an exception of another kind is not recovered
    // from: the call answers Failure and the library is dead.
    armFault("SvSetStatus", FaultKind::Other);
    EXPECT_EQ(SvSetStatus(status, session, &block.record), SvResult::Failure);
    EXPECT_TRUE(library->dead);
    // Dead is final for every call on every session of the library.
    unsigned n = 77;
    EXPECT_EQ(SvNumAvailableUndo(session, &n), SvResult::LibraryDead);
    // The refused call leaves the caller's count unwritten.
    EXPECT_EQ(n, 77u);
    EXPECT_EQ(SvSetStatus(status, session, &block.record), SvResult::LibraryDead);
    EXPECT_EQ(SvUndo(session), SvResult::LibraryDead);
    EXPECT_EQ(SvBeginUndoStep(session), SvResult::LibraryDead);
    EXPECT_EQ(SvPullStatusFromParent(status, session), SvResult::LibraryDead);
    EXPECT_EQ(SvEndSession(session), SvResult::LibraryDead);
    // Finishing still answers 5, and frees the dead library with all it holds.
    EXPECT_EQ(SvFinish(library), SvResult::LibraryDead);
    // The first call released the library although it answered with an error, so its handle is no
    // longer accepted.
    EXPECT_EQ(SvFinish(library), SvResult::BadLibrary);
}

// A masked Patch: rows 20..24, columns 10..19; the mask holds the left half of each row.
struct MaskedPatch {
    Block mask{10, 20, 10, 5, 0};
    MaskedPatch()
    {
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c)
                mask.at(r, c) = 1;
    }
    // Takes full-image coordinates: mask cell (r, c) is pixel (20 + r, 10 + c), so the set cells 0
    // to 4 of a row are columns 10 to 14.
    static bool inMask(int r, int c) { return r >= 20 && r <= 24 && c >= 10 && c <= 14; }
};

// Follows status bytes from the parent into the Patch's local copy, through an edit there, and
// back. Pull records its step on the sub-session's stack, push on the parent's.
TEST_F(SessionTest, PullAndPushRoundTripThroughAMaskedPatch)
{
    MaskedPatch patch;
    SvSession* sub = SvBeginSubSession(session, &patch.mask.record, 0);
    ASSERT_NE(sub, nullptr);
    auto* s = static_cast<SvInSession*>(sub);
    Block keep(0, 0, 100, 60, 2);   // the whole parent Keep
    ASSERT_EQ(SvSetStatus(status, session, &keep.record), SvResult::Ok);
    const unsigned parentGroups = undoCount(session);

    ::testing::internal::CaptureStderr();
    ASSERT_EQ(SvPullStatusFromParent(status, sub), SvResult::Ok);
    const std::string lines = ::testing::internal::GetCapturedStderr();
    // The text is compared exactly. The local array starts at [0,0] and is moved to the Patch's
    // corner, row 20 and column 10, to share the parent's indices.
    EXPECT_EQ(lines, "status array's dimensions: [[0,0], [4,9]]\nReindexing from [0,0] to [20,10]\n");
    const SvImage local = s->localStatusImage(*status);
    // The local image is indexed from 0, so the Patch's corner is added before asking the mask.
    // Pixels outside the mask are 0, and since set status skips zero bytes, later edits can not
    // reach them.
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 10; ++c)
            ASSERT_EQ(byte(&local, r, c), MaskedPatch::inMask(20 + r, 10 + c) ? 2 : 0) << r << "," << c;
    EXPECT_EQ(undoCount(sub), 1u);
    EXPECT_EQ(undoCount(session), parentGroups);
    // The sub-session reports its dirty box in full-image coordinates, not relative to the Patch.
    EXPECT_EQ(sub->dirtyX, 10);
    EXPECT_EQ(sub->dirtyY, 20);

    // The edit inside the Patch: Delete over the whole Patch rectangle; the mask keeps it in.
    ::testing::internal::CaptureStderr();
    Block del(10, 20, 10, 5, 4);
    ASSERT_EQ(SvSetStatus(status, sub, &del.record), SvResult::Ok);
    // Gives the push a group of its own. Without it the push would join the group of the Keep
    // edit, and the undo below would take back both.
    ASSERT_EQ(SvBeginUndoStep(session), SvResult::Ok);
    ASSERT_EQ(SvPushStatusToParent(status, sub), SvResult::Ok);
    ::testing::internal::GetCapturedStderr();
    for (int r = 0; r < 60; ++r)
        for (int c = 0; c < 100; ++c)
            ASSERT_EQ(byte(status, r, c), MaskedPatch::inMask(r, c) ? 4 : 2) << r << "," << c;
    EXPECT_EQ(undoCount(session), parentGroups + 1);
    EXPECT_EQ(undoCount(sub), 1u);   // the sub-session's stack holds one long group
    EXPECT_EQ(session->dirtyX, 10);
    // The box is the whole Patch rectangle, 10 columns wide, although the mask let only 5 of them
    // change.
    EXPECT_EQ(session->dirtyWidth, 10);

    EXPECT_EQ(SvUndo(session), SvResult::Ok);
    for (int r = 0; r < 60; ++r)
        for (int c = 0; c < 100; ++c)
            ASSERT_EQ(byte(status, r, c), 2) << r << "," << c;

    // Pull and push need a parent.
    EXPECT_EQ(SvPullStatusFromParent(status, session), SvResult::BadSession);
    EXPECT_EQ(SvPushStatusToParent(status, session), SvResult::BadSession);
    EXPECT_EQ(SvPushStatusToParent(nullptr, sub), SvResult::BadImage);
}

// The sub-session's group already holds an edit when a pull and then a push fail. Both must leave
// that edit in place, and neither failure may kill the library.
TEST_F(SessionTest, CancelledPullTakesBackOnlyItsOwnStepOfALongGroup)
{
    SvStatusRecord plain{10, 20, 10, 5, 10, 0, nullptr};
    SvSession* sub = SvBeginSubSession(session, &plain, 0);
    ASSERT_NE(sub, nullptr);
    ::testing::internal::CaptureStderr();
    Block keep(10, 20, 10, 5, 2);
    ASSERT_EQ(SvSetStatus(status, sub, &keep.record), SvResult::Ok);
    ASSERT_EQ(byte(status, 20, 10), 2);   // an unmasked Patch edits the client's bytes in place
    // Pull applies its bytes through the same step as set status, so this fault point stops it
    // too.
    armFault("applySetStatus.apply", FaultKind::Cancel);
    EXPECT_EQ(SvPullStatusFromParent(status, sub), SvResult::Cancelled);
    armFault("SvPushStatusToParent", FaultKind::OutOfMemory);
    EXPECT_EQ(SvPushStatusToParent(status, sub), SvResult::OutOfMemory);
    ::testing::internal::GetCapturedStderr();
    // Undoing the whole group would have taken the Keep edit back as well.
    EXPECT_EQ(undoCount(sub), 1u);
    EXPECT_EQ(byte(status, 20, 10), 2);
    EXPECT_EQ(SvUndo(sub), SvResult::Ok);
    EXPECT_EQ(byte(status, 20, 10), 1);
    EXPECT_FALSE(library->dead);
}

TEST_F(SessionTest, UndoCountsAndRefusals)
{
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(SvBeginUndoStep(session), SvResult::Ok);
    // Groups count from the moment they are begun, even with no edit in them.
    EXPECT_EQ(undoCount(session), 5u);
    EXPECT_EQ(SvNumAvailableUndo(session, nullptr), SvResult::NotDone);
    EXPECT_EQ(SvNumAvailableRedo(session, nullptr), SvResult::NotDone);
    unsigned n = 77;
    EXPECT_EQ(SvNumAvailableUndo(nullptr, &n), SvResult::BadSession);
    EXPECT_EQ(SvNumAvailableRedo(nullptr, &n), SvResult::BadSession);
    EXPECT_EQ(n, 77u);
    EXPECT_EQ(SvUndo(nullptr), SvResult::BadSession);
    EXPECT_EQ(SvRedo(nullptr), SvResult::BadSession);
    EXPECT_EQ(SvBeginUndoStep(nullptr), SvResult::BadSession);

    SvSession* fresh = SvBeginSession(library, 4, 4, 16, 1, client.data());
    EXPECT_EQ(SvUndo(fresh), SvResult::Ok);   // nothing to undo: nothing changes
    EXPECT_EQ(fresh->dirtyWidth | fresh->dirtyHeight, 0);
    EXPECT_EQ(undoCount(fresh), 0u);
    EXPECT_EQ(redoCount(fresh), 0u);

    // Undo can not be stopped: a stop answer is ignored.
    testing::gAnswer = 2;
    EXPECT_EQ(SvUndo(session), SvResult::Ok);
    testing::gAnswer = 0;
    // The undone group was one of the empty ones begun above; it moves to the redo stack all the
    // same.
    EXPECT_EQ(redoCount(session), 1u);
}

// Set status can take back its own step when memory runs out, but a failure inside undo, redo or
// the start of a step is fatal. Out of memory has its own code for undo and redo, while
// SvBeginUndoStep answers Failure for both kinds.
TEST_F(SessionTest, UndoAndRedoFailuresKillTheLibrary)
{
    struct Case {
        const char* point;
        FaultKind kind;
        int code;
    };
    const Case cases[] = {
        {"SvUndo", FaultKind::OutOfMemory, SvResult::OutOfMemoryFatal},
        {"SvRedo", FaultKind::OutOfMemory, SvResult::OutOfMemoryFatal},
        {"SvUndo", FaultKind::Other, SvResult::Failure},
        {"SvRedo", FaultKind::Other, SvResult::Failure},
        {"SvBeginUndoStep", FaultKind::OutOfMemory, SvResult::Failure},
        {"SvBeginUndoStep", FaultKind::Other, SvResult::Failure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.point) + " " + std::to_string(int(c.kind)));
        armFault(c.point, c.kind);
        const std::string p = c.point;
        const int code = p == "SvUndo" ? SvUndo(session) : p == "SvRedo" ? SvRedo(session) : SvBeginUndoStep(session);
        EXPECT_EQ(code, c.code);
        EXPECT_TRUE(library->dead);
        // Revived by hand, or the next case would answer LibraryDead instead of its own code.
        library->dead = false;
    }
}

// Serves only as a recognisable address to compare with the installed handler.
void hostHandler() {}

// The new handler is one setting for the whole process, so an entry that left another one
// installed would change how the host's own allocations fail. Each entry is run once normally and
// once with a fault, to cover both ways out.
TEST_F(SessionTest, EveryEntryPutsTheHostsNewHandlerBack)
{
    std::set_new_handler(&hostHandler);
    Block block(0, 0, 4, 4, 2);
    SvStatusRecord patch{0, 0, 4, 4, 4, 0, nullptr};
    unsigned n = 0;
    SvSession* sub = SvBeginSubSession(session, &patch, 0);
    EXPECT_EQ(std::get_new_handler(), &hostHandler);
    // Each name is also the fault point armed for that entry. Results are ignored, since only the
    // handler matters here.
    std::vector<std::pair<const char*, std::function<void()>>> calls{
        {"SvBeginSession", [&] { SvBeginSession(library, 4, 4, 16, 1, client.data()); }},
        {"SvBeginSubSession", [&] { SvBeginSubSession(session, &patch, 1); }},
        {"SvSetEdgeDetectionParameters", [&] { SvSetEdgeDetectionParameters(session, 0.5f, 3, 0); }},
        {"SvSetStatus", [&] { SvSetStatus(status, session, &block.record); }},
        {"SvPullStatusFromParent", [&] { SvPullStatusFromParent(status, sub); }},
        {"SvPushStatusToParent", [&] { SvPushStatusToParent(status, sub); }},
        {"SvBeginUndoStep", [&] { SvBeginUndoStep(session); }},
        {"SvUndo", [&] { SvUndo(session); }},
        {"SvRedo", [&] { SvRedo(session); }},
        {"SvNumAvailableUndo", [&] { SvNumAvailableUndo(session, &n); }},
        {"SvNumAvailableRedo", [&] { SvNumAvailableRedo(session, &n); }},
    };
    ::testing::internal::CaptureStderr();
    for (auto& [point, call] : calls) {
        SCOPED_TRACE(point);
        call();   // the plain path
        EXPECT_EQ(std::get_new_handler(), &hostHandler);
        armFault(point, FaultKind::OutOfMemory);
        call();   // a handler path
        EXPECT_EQ(std::get_new_handler(), &hostHandler);
        // Some entries, such as SvUndo, kill the library when memory runs out; the next one must
        // get past the dead check to run its plain path.
        library->dead = false;
    }
    ::testing::internal::GetCapturedStderr();
    // Kept out of the list because a successful end could not be repeated on the same sub-session.
    // The fault comes first, and the sub-session survives it, so the second call can still end it.
    armFault("SvEndSession", FaultKind::Other);
    EXPECT_EQ(SvEndSession(sub), SvResult::Failure);
    EXPECT_EQ(std::get_new_handler(), &hostHandler);
    library->dead = false;
    EXPECT_EQ(SvEndSession(sub), SvResult::Ok);
    EXPECT_EQ(std::get_new_handler(), &hostHandler);
    // Back to the default, so that later tests in this process do not run with this handler.
    std::set_new_handler(nullptr);
}

TEST_F(SessionTest, ALocalCopyOutlivesTheUndoStepsThatViewIt)
{
    // The mask matters: an unmasked Patch edits the client's bytes in place and would have no
    // local copy to keep alive.
    MaskedPatch patch;
    SvSession* sub = SvBeginSubSession(session, &patch.mask.record, 0);
    ASSERT_NE(sub, nullptr);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(SvPullStatusFromParent(status, sub), SvResult::Ok);
    ::testing::internal::GetCapturedStderr();
    // Another image at the same address replaces the entry; the pull's step still views the
    // old copy, which must stay alive for the undo (AddressSanitizer shows a freed one).
    SvImage reshaped = *status;
    // The copied record still points to the same pixels; the width alone makes it count as another
    // image.
    reshaped.width -= 1;
    auto* s = static_cast<SvInSession*>(sub);
    EXPECT_NE(s->localStatusImage(reshaped).data, s->localStatusImage(*status).data);
    EXPECT_EQ(SvUndo(sub), SvResult::Ok);
}

} // namespace
} // namespace sorvane
