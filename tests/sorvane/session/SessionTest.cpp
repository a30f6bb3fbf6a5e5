/*
 * Drives sessions and sub-sessions through the Sv functions a client calls and then looks behind
 * them: engine turns the public record into the SvInSession that holds the variables, the state
 * and the list of sub-sessions. Each test starts with a library that has one session and a status
 * image of the same size. Tests that make the library dead, by hand or with an armed fault, set
 * dead back to false, because calls on a dead library are refused and would hide what comes next.
 */
#include "SessionFixture.h"

#include "core/Diagnostics.h"
#include "core/FaultInjection.h"
#include "session/SvInSession.h"
#include "session/SvLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvane {
namespace {

using testing::Block;
using testing::SessionTest;

// The cast is unchecked, so s must come from SvBeginSession or SvBeginSubSession and still be open
// when the result is used. Null stays null, which lets tests convert a result first and assert on
// it afterwards.
SvInSession* engine(SvSession* s) { return static_cast<SvInSession*>(s); }

TEST_F(SessionTest, BeginSessionRefusesWhatItCannotView)
{
    struct Case {
        const char* name;
        int width, height, rowBytes, pixelType;
        bool data;
    };
    // A row needs at least width * 4 bytes and a whole number of pixels: for width 10, 39 is too
    // short and 42 leaves half a pixel. In the last case (INT_MAX / 2) * 4 is 4294967292, which
    // read as a signed 32-bit number is -4, so a check done in 32 bits would find 4 bytes enough.
    const Case cases[] = {
        {"no data", 10, 10, 40, 1, false},        {"zero width", 0, 10, 40, 1, true},
        {"zero height", 10, 0, 40, 1, true},      {"negative width", -10, 10, 40, 1, true},
        {"16-bit pixels", 10, 10, 80, 2, true},   {"status pixels", 10, 10, 40, 0, true},
        {"row short by a byte", 10, 10, 39, 1, true}, {"part of a pixel", 10, 10, 42, 1, true},
        {"negative rows", 10, 10, -40, 1, true},  {"row wraps in 32 bits", INT_MAX / 2, 1, 4, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SvBeginSession(library, c.width, c.height, c.rowBytes, c.pixelType, c.data ? client.data() : nullptr),
                  nullptr);
    }
    EXPECT_EQ(SvBeginSession(nullptr, 10, 10, 40, 1, client.data()), nullptr);
    // A refused argument is no failure: the library holds the fixture's session alone and stays
    // usable.
    EXPECT_EQ(library->sessions.size(), 1u);
    EXPECT_FALSE(library->dead);
    SvSession* exact = SvBeginSession(library, 10, 10, 40, 1, client.data());
    ASSERT_NE(exact, nullptr);
    EXPECT_EQ(SvEndSession(exact), SvResult::Ok);

    library->dead = true;
    EXPECT_EQ(SvBeginSession(library, 10, 10, 40, 1, client.data()), nullptr);
    library->dead = false;
}

TEST_F(SessionTest, NewSessionPublishesItsRecord)
{
    ASSERT_NE(session, nullptr);
    SvInSession* s = engine(session);
    Variables& v = s->variables();
    EXPECT_EQ(session->x, 0);
    EXPECT_EQ(session->y, 0);
    EXPECT_EQ(session->width, 100);
    EXPECT_EQ(session->height, 60);
    EXPECT_EQ(session->dirtyX | session->dirtyY | session->dirtyWidth | session->dirtyHeight, 0);
    // The record shows the tolerance turned round: a fraction of 0.25 in imageTol is published as
    // 0.75.
    EXPECT_EQ(session->edgeTolerance, 1.0f - v.publicRecord(v.indexOf("imageTol")).fraction);
    EXPECT_EQ(session->edgeWidth, v.inFocusEdgeWidth.value());
    // Shift binds tighter than OR: the contrast takes the low bits and the texture filter those
    // from bit 8 up.
    EXPECT_EQ(session->contrastAndTexture, v.edgeContrast.value() | v.textureFilter.value() << 8);
    EXPECT_EQ(session->variables, v.publicArray());
    EXPECT_EQ(session->variableCount, 22);
    EXPECT_EQ(session->segmented, 0);
    EXPECT_EQ(session->outlines, nullptr);
    EXPECT_EQ(session->outlineCount, 0);
    // Committed at once: nothing is shown as changed, so the first analysis sees no edit.
    for (int i = 0; i < v.count(); ++i)
        EXPECT_EQ(std::string(session->variables[i].display).find('*'), std::string::npos) << i;
    EXPECT_EQ(s->state().params.inFocusEdgeWidth, v.inFocusEdgeWidth.value());
    EXPECT_EQ(&s->pixels()(0, 0), static_cast<void*>(client.data()));
}

class WideSessionTest : public SessionTest {
protected:
    WideSessionTest() : SessionTest(4000, 120) {}
};

TEST_F(WideSessionTest, SeparateSubSessionsGetDefaultsForTheirOwnSize)
{
    // The record's fields run x, y, width, height, row length, a zero, data; null data means a
    // patch without a mask. The last argument of SvBeginSubSession is 1 for a separate sub-session
    // and 0 for one that shares the parent's analysis.
    SvStatusRecord patch{300, 10, 100, 50, 100, 0, nullptr};
    SvSession* separate = SvBeginSubSession(session, &patch, 1);
    SvSession* shared = SvBeginSubSession(session, &patch, 0);
    ASSERT_NE(separate, nullptr);
    ASSERT_NE(shared, nullptr);

    Variables reference;
    // 100 is the width of the patch; the parent's defaults were made for a width of 4000.
    reference.resetDefaults(100);
    EXPECT_EQ(separate->edgeWidth, reference.inFocusEdgeWidth.value());
    EXPECT_NE(separate->edgeWidth, session->edgeWidth);   // 4000 pixels give a wider edge
    EXPECT_EQ(separate->variables, engine(separate)->variables().publicArray());
    // A shared sub-session shows its parent's parameters in words 9 to 13.
    EXPECT_EQ(shared->edgeWidth, session->edgeWidth);
    EXPECT_EQ(shared->edgeTolerance, session->edgeTolerance);
    EXPECT_EQ(shared->variables, engine(shared)->variables().publicArray());
    EXPECT_EQ(shared->variableCount, session->variableCount);
}

TEST_F(SessionTest, BeginSubSessionChecksItsPatch)
{
    std::uint8_t mask[64] = {};
    struct Case {
        const char* name;
        SvStatusRecord patch;
    };
    // The image is 100 by 60: 90 + 11 is 101 and 55 + 6 is 61, one pixel too far each. INT_MAX +
    // 10 does not fit an int, so a check that simply adds corner and width cannot be relied on.
    // With a mask present, a row length of 7 is refused for a width of 8.
    const Case cases[] = {
        {"past the right edge", {90, 0, 11, 10, 11, 0, nullptr}},
        {"past the bottom edge", {0, 55, 10, 6, 10, 0, nullptr}},
        {"left of the image", {-1, 0, 10, 10, 10, 0, nullptr}},
        {"zero width", {0, 0, 0, 10, 0, 0, nullptr}},
        {"negative height", {0, 0, 10, -1, 10, 0, nullptr}},
        {"mask rows too short", {0, 0, 8, 8, 7, 0, mask}},
        {"corner overflows", {INT_MAX, 0, 10, 10, 10, 0, nullptr}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SvBeginSubSession(session, &c.patch, 0), nullptr);
    }
    // Ends exactly at the right and bottom edges, as 90 + 10 is 100 and 50 + 10 is 60.
    SvStatusRecord fits{90, 50, 10, 10, 10, 0, nullptr};
    EXPECT_EQ(SvBeginSubSession(nullptr, &fits, 0), nullptr);
    EXPECT_EQ(SvBeginSubSession(session, nullptr, 0), nullptr);
    EXPECT_TRUE(engine(session)->subSessions().empty());

    SvSession* sub = SvBeginSubSession(session, &fits, 0);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->x, 90);
    EXPECT_EQ(sub->y, 50);
    EXPECT_EQ(sub->width, 10);
    EXPECT_EQ(sub->height, 10);
    EXPECT_EQ(engine(sub)->parent(), engine(session));
    EXPECT_EQ(&engine(sub)->pixels()(50, 90), &engine(session)->pixels()(50, 90));   // full-image indices
    SvStatusRecord inner{0, 0, 2, 2, 2, 0, nullptr};
    EXPECT_EQ(SvBeginSubSession(sub, &inner, 0), nullptr);   // one level only

    library->dead = true;
    EXPECT_EQ(SvBeginSubSession(session, &fits, 0), nullptr);
    library->dead = false;
    EXPECT_EQ(engine(session)->subSessions().size(), 1u);
}

TEST_F(SessionTest, MaskedPatchPublishesItsOutlineInImageCoordinates)
{
    // Patch at column 10, row 20; the mask covers its rows 1..2, columns 1..3.
    Block mask(10, 20, 6, 4, 0);
    // The covered pixels are columns 11 to 13 and rows 21 to 22 of the image. The outline runs
    // along their outer edges, hence 14 and 23 as the far corners.
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 3; ++c)
            mask.at(r, c) = 255;
    SvSession* sub = SvBeginSubSession(session, &mask.record, 0);
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->outlineCount, 1);
    const SvOutline& o = sub->outlines[0];
    EXPECT_EQ(o.reserved, 0);
    ASSERT_EQ(o.n, 5);   // a closed rectangle: four corners and the first again
    // A set drops the repeated closing point and the order, so the outline may start at any corner
    // and run either way round. Points are stored as x, y pairs.
    std::set<std::pair<float, float>> corners;
    for (int i = 0; i < o.n; ++i)
        corners.emplace(o.points[2 * i], o.points[2 * i + 1]);
    const std::set<std::pair<float, float>> expected{{11, 21}, {14, 21}, {14, 23}, {11, 23}};
    EXPECT_EQ(corners, expected);
    EXPECT_EQ(o.points[0], o.points[8]);
    EXPECT_EQ(o.points[1], o.points[9]);

    SvStatusRecord plain{10, 20, 6, 4, 6, 0, nullptr};
    SvSession* unmasked = SvBeginSubSession(session, &plain, 0);
    ASSERT_NE(unmasked, nullptr);
    EXPECT_EQ(unmasked->outlines, nullptr);
    EXPECT_EQ(unmasked->outlineCount, 0);
}

TEST_F(SessionTest, LocalStatusImagesOfMaskedAndUnmaskedPatches)
{
    byte(status, 21, 12) = 2;
    // Rows are 128 bytes for a width of 90, so index 1 * 128 + 2 is row 1, column 2 of the patch,
    // image pixel (21, 12).
    std::vector<std::uint8_t> maskBytes(128 * 5, 0);
    maskBytes[1 * 128 + 2] = 1;   // only (21, 12) belongs to the Patch
    SvStatusRecord masked{10, 20, 100 - 10, 5, 128, 0, maskBytes.data()};
    SvStatusRecord plain{10, 20, 50, 5, 50, 0, nullptr};
    auto* m = engine(SvBeginSubSession(session, &masked, 0));
    auto* u = engine(SvBeginSubSession(session, &plain, 0));
    ASSERT_TRUE(m && u);

    // A masked patch gets a buffer of its own. The client's status is Unassigned (1) around (21,
    // 12), yet the copy has 0 there: pixels the mask leaves out count as outside the work area.
    const SvImage copy = m->localStatusImage(*status);
    EXPECT_EQ(copy.rowBytes, 128);
    EXPECT_EQ(copy.width, 90);
    EXPECT_EQ(copy.height, 5);
    EXPECT_NE(copy.data, status->data);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 90; ++c)
            ASSERT_EQ(byte(&copy, r, c), (r == 1 && c == 2) ? 2 : 0) << r << "," << c;
    EXPECT_EQ(m->localStatusImage(*status).data, copy.data);   // one entry per client image

    // Without a mask nothing is copied: the result points straight at (20, 10) in the client's
    // image and keeps its row length, so a write through it reaches the client.
    const SvImage view = u->localStatusImage(*status);
    EXPECT_EQ(view.rowBytes, status->rowBytes);
    EXPECT_EQ(view.data, &byte(status, 20, 10));
    EXPECT_EQ(u->localStatusImage(*status).data, view.data);
}

TEST_F(SessionTest, SubSessionStatusArraysAreReindexedWithTwoLines)
{
    SvLibrary* lib = SvInit();
    testing::ClientImage big(200, 100);
    SvSession* parent = SvBeginSession(lib, 200, 100, 800, 1, big.data());
    SvImage* image = SvNewStatusImage(lib, 200, 100, 800, 1, big.data());
    SvStatusRecord patch{10, 20, 100, 50, 100, 0, nullptr};
    SvSession* sub = SvBeginSubSession(parent, &patch, 0);
    ASSERT_NE(sub, nullptr);
    Block block(0, 0, 1, 1, 2);

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(SvSetStatus(image, parent, &block.record), SvResult::Ok);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    ::testing::internal::CaptureStderr();
    // Re-indexing for a sub-session writes its two lines on both calls: once here and once more in
    // SvSetStatus, hence twice + twice below. The same SvSetStatus through the parent wrote
    // nothing.
    const blitz::Array<std::uint8_t, 2> array = engine(sub)->reindexStatus(*image);
    EXPECT_EQ(SvSetStatus(image, sub, &block.record), SvResult::Ok);
    // The bounds are inclusive and row first: 50 rows by 100 columns end at [49,99], and the patch
    // at x 10, y 20 starts at [20,10].
    const std::string twice = "status array's dimensions: [[0,0], [49,99]]\nReindexing from [0,0] to [20,10]\n";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), twice + twice);
    EXPECT_EQ(array.lbound(0), 20);
    EXPECT_EQ(array.lbound(1), 10);
    EXPECT_EQ(&array(20, 10), &byte(image, 20, 10));
    EXPECT_EQ(SvFinish(lib), SvResult::Ok);
}

// A host or test that installs a sink gets the re-indexing lines, and the process's
// streams get nothing; without one they go to standard error again.
TEST_F(SessionTest, DiagnosticLinesGoToTheInstalledSinkOnly)
{
    SvStatusRecord patch{10, 20, 50, 30, 50, 0, nullptr};
    SvSession* sub = SvBeginSubSession(session, &patch, 0);
    ASSERT_NE(sub, nullptr);
    Block block(0, 0, 1, 1, 2);
    const std::string lines = "status array's dimensions: [[0,0], [29,49]]\nReindexing from [0,0] to [20,10]\n";

    std::vector<std::pair<DiagnosticStream, std::string>> received;
    ::testing::internal::CaptureStderr();
    {
        // The block ends the sink's life before the second capture starts, so the later
        // SvSetStatus writes to standard error. The lambda stores a copy of the text, as a
        // string_view does not own its characters.
        ScopedDiagnosticSink sink([&](DiagnosticStream s, std::string_view text) { received.emplace_back(s, text); });
        EXPECT_EQ(SvSetStatus(status, sub, &block.record), SvResult::Ok);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].first, DiagnosticStream::Error);
    EXPECT_EQ(received[0].second, lines);

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(SvSetStatus(status, sub, &block.record), SvResult::Ok);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), lines);
}

TEST_F(SessionTest, StopAtTheFinalReportLeavesNoSubSession)
{
    Block mask(0, 0, 4, 4, 1);
    // The progress function now answers 2, which stops the work. The stop is handled as a cancel:
    // the call returns null and no sub-session stays in the parent's list, but the library does
    // not die.
    testing::gAnswer = 2;
    EXPECT_EQ(SvBeginSubSession(session, &mask.record, 0), nullptr);
    testing::gAnswer = 0;
    EXPECT_TRUE(engine(session)->subSessions().empty());
    EXPECT_EQ(library->sessions.size(), 1u);
    EXPECT_FALSE(library->dead);
    // Sessions see no report at all while they are built.
    testing::gReports = 0;
    testing::gAnswer = 2;
    SvSession* s = SvBeginSession(library, 4, 4, 16, 1, client.data());
    EXPECT_NE(s, nullptr);
    testing::gAnswer = 0;
    EXPECT_EQ(testing::gReports, 0);
}

TEST_F(SessionTest, EndingASessionEndsItsSubSessionsFirst)
{
    SvStatusRecord patch{0, 0, 10, 10, 10, 0, nullptr};
    SvSession* a = SvBeginSubSession(session, &patch, 0);
    SvSession* b = SvBeginSubSession(session, &patch, 1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(SvEndSession(a), SvResult::Ok);
    // Ending a sub-session also takes it off the parent's list, so the parent later ends just what
    // is left.
    EXPECT_EQ(engine(session)->subSessions(), std::vector<SvInSession*>{engine(b)});
    EXPECT_EQ(SvEndSession(a), SvResult::BadSession);   // ended: refused, not read

    EXPECT_EQ(SvEndSession(session), SvResult::Ok);
    // The test never ended b itself; closing the parent did, so the handle is already refused.
    EXPECT_EQ(SvEndSession(b), SvResult::BadSession);
    EXPECT_TRUE(library->sessions.empty());
    EXPECT_EQ(client.pixels[0], 0xFF000000u);   // the client's buffer is never freed or written
    EXPECT_EQ(SvEndSession(nullptr), SvResult::BadSession);
}

TEST_F(SessionTest, FinishEndsOpenSubSessionsWithTheirParents)
{
    Block mask(5, 5, 8, 8, 1);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(SvBeginSubSession(session, &mask.record, i % 2), nullptr);
    engine(session)->localStatusImage(*status);
    // session and status belong to this library, so neither may be used after this call.
    EXPECT_EQ(SvFinish(library), SvResult::Ok);
    library = SvInit();   // for the fixture's own finish
}

TEST_F(SessionTest, SharedSubSessionsViewTheParentsResults)
{
    SvInSession* p = engine(session);
    ClassificationState& ps = p->state();
    FeatureImage features(60, 100);
    features = FeaturePixel(7);
    ps.featureImage.reference(features);
    ps.params.featureTol = 1.25f;
    ps.groupingLevel = 3;
    ps.groupCount = 17;

    SvStatusRecord patch{10, 20, 30, 15, 30, 0, nullptr};
    // The parent's record still says segmented 0, so this shared sub-session starts without
    // results although the feature image is set.
    SvInSession* before = engine(SvBeginSubSession(session, &patch, 0));   // parent not segmented yet
    EXPECT_EQ(before->state().featureImage.numElements(), 0);

    // Set by hand in place of an analysis; shared sub-sessions begun from here on take over the
    // parent's results.
    session->segmented = 1;
    SvInSession* shared = engine(SvBeginSubSession(session, &patch, 0));
    SvInSession* separate = engine(SvBeginSubSession(session, &patch, 1));
    ClassificationState& s = shared->state();
    EXPECT_EQ(&s.featureImage(20, 10), &features(20, 10));
    EXPECT_TRUE(boxEquals(s.imageBox, IntBox(20, 10, 34, 39)));
    EXPECT_EQ(s.params.featureTol, 1.25f);
    EXPECT_EQ(s.groupingLevel, 3);
    EXPECT_EQ(s.groupCount, 17);
    // Shared results do not make the sub-session count as analysed itself: its snapshot starts
    // invalid and its segmented flag is 0.
    EXPECT_TRUE(snapshotsEqual(s.segmentationSnapshot, kInvalidSnapshot));
    EXPECT_EQ(separate->state().featureImage.numElements(), 0);
    EXPECT_EQ(shared->segmented, 0);

    // After the parent's next analysis the driver refreshes every shared sub-session.
    before->refreshSharedAnalysis();
    EXPECT_EQ(&before->state().featureImage(20, 10), &features(20, 10));
}

TEST_F(SessionTest, EdgeDetectionParametersReachTheRecord)
{
    EXPECT_EQ(SvSetEdgeDetectionParameters(nullptr, 0.5f, 4, 0), SvResult::BadSession);
    // 2 | 1 << 8 is 258: contrast 2 in the low byte, texture filter 1 above it.
    EXPECT_EQ(SvSetEdgeDetectionParameters(session, 0.25f, 5, 2 | 1 << 8), SvResult::Ok);
    EXPECT_EQ(session->edgeTolerance, 0.25f);
    EXPECT_EQ(session->edgeWidth, 5);
    EXPECT_EQ(session->contrastAndTexture, 2 | 1 << 8);
    EXPECT_EQ(engine(session)->variables().inFocusEdgeWidth.value(), 5);

    armFault("SvSetEdgeDetectionParameters", FaultKind::OutOfMemory);
    // The first call meets the armed fault and leaves the library dead; the second is refused for
    // that reason.
    EXPECT_EQ(SvSetEdgeDetectionParameters(session, 0.5f, 4, 0), SvResult::Failure);
    EXPECT_EQ(SvSetEdgeDetectionParameters(session, 0.5f, 4, 0), SvResult::LibraryDead);
    library->dead = false;
}

TEST_F(SessionTest, ExceptionRowsOfBeginAndEnd)
{
    SvStatusRecord patch{0, 0, 4, 4, 4, 0, nullptr};
    struct Case {
        const char* point;
        FaultKind kind;
        bool dead;
    };
    // A cancel is an ordinary outcome and leaves the library alive; the other two kinds kill it.
    // In each row the call returns null and nothing half-made is left in either list.
    const Case cases[] = {
        {"SvBeginSession", FaultKind::Cancel, false},
        {"SvBeginSession", FaultKind::OutOfMemory, true},
        {"SvBeginSession", FaultKind::Other, true},
        {"SvBeginSubSession", FaultKind::Cancel, false},
        {"SvBeginSubSession", FaultKind::OutOfMemory, true},
        {"SvBeginSubSession", FaultKind::Other, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.point) + " " + std::to_string(int(c.kind)));
        armFault(c.point, c.kind);
        const SvSession* made = std::string(c.point) == "SvBeginSession"
                                    ? SvBeginSession(library, 4, 4, 16, 1, client.data())
                                    : SvBeginSubSession(session, &patch, 0);
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(library->dead, c.dead);
        EXPECT_EQ(library->sessions.size(), 1u);
        EXPECT_TRUE(engine(session)->subSessions().empty());
        // Otherwise the next case would be refused for the dead library and return null without
        // meeting its fault.
        library->dead = false;
    }
    // The fault strikes before the session is removed, so the second call is answered with
    // LibraryDead and not BadSession, and the same session serves the next round.
    for (FaultKind kind : {FaultKind::OutOfMemory, FaultKind::Other}) {
        armFault("SvEndSession", kind);
        EXPECT_EQ(SvEndSession(session), SvResult::Failure);
        EXPECT_TRUE(library->dead);
        EXPECT_EQ(SvEndSession(session), SvResult::LibraryDead);   // still there, refused
        library->dead = false;
    }
}

} // namespace
} // namespace sorvane
