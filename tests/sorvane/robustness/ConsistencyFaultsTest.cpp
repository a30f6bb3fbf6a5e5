// Consistency of the facade's promises: Set status writes only what undo takes back and
// only over the session, a sharing sub-session publishes its parent's parameters, and a
// Patch preview's palettes come from the Patch's part inside the rectangle.

#include "StatusFaultFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace consistency_faults_test {

using namespace sorvane;
using namespace sorvane::testing;

namespace {

// The work bits 64 and 128 belong to mask generation: a block byte keeps only bits 0..5,
// and a byte of work bits alone leaves the pixel alone; undo then restores every byte.
TEST_F(SmallSessionTest, SetStatusWritesNoWorkBits)
{
    const std::vector<std::uint8_t> fresh = bytes(status);
    Block block(0, 0, 5, 1, 0);
    const std::uint8_t written[5] = {64 | 2, 128 | 4, 64, 128 | 64, 192 | 8 | 32};
    const std::uint8_t expected[5] = {2, 4, 1, 1, 8 | 32};
    for (int i = 0; i < 5; ++i)
        block.at(0, i) = written[i];
    ASSERT_EQ(SvSetStatus(status, session, &block.record), SvResult::Ok);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(byte(status, 0, i), expected[i]) << i;
    ASSERT_EQ(SvUndo(session), SvResult::Ok);
    EXPECT_EQ(bytes(status), fresh);
}

// A status image larger than the session changes only over the session, and the dirty
// rectangle is the block's overlap with the session.
TEST_F(SmallSessionTest, SetStatusStopsAtTheSessionOfALargerImage)
{
    SvImage* large = SvNewStatusImage(library, 40, 30, 40, 0, nullptr);
    ASSERT_NE(large, nullptr);
    Block block(20, 10, 20, 20, 2);
    ASSERT_EQ(SvSetStatus(large, session, &block.record), SvResult::Ok);
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 40; ++c) {
            const bool inBlock = r >= 10 && c >= 20;
            const bool inSession = r < 24 && c < 32;
            ASSERT_EQ(byte(large, r, c), inBlock && inSession ? 2 : 1) << r << "," << c;
        }
    EXPECT_EQ(session->dirtyX, 20);
    EXPECT_EQ(session->dirtyY, 10);
    EXPECT_EQ(session->dirtyWidth, 12);
    EXPECT_EQ(session->dirtyHeight, 14);
}

// A sub-session that shares its parent's analysis shows the parent's parameters: words 9
// to 11 and the parameter array; a NaN tolerance then keeps the parent's tolerance.
TEST_F(SmallSessionTest, ASharingSubSessionPublishesItsParentsParameters)
{
    ASSERT_EQ(SvSetEdgeDetectionParameters(session, 0.2f, 7, 2 | 0 << 8), SvResult::Ok);
    const SvStatusRecord patch{4, 4, 8, 8, 0, 0, nullptr};
    SvSession* sub = SvBeginSubSession(session, &patch, 0);
    ASSERT_NE(sub, nullptr);
    EXPECT_FLOAT_EQ(sub->edgeTolerance, 0.2f);
    EXPECT_EQ(sub->edgeWidth, 7);
    EXPECT_EQ(sub->contrastAndTexture, 2);
    ASSERT_NE(sub->variables, nullptr);
    ASSERT_EQ(sub->variableCount, session->variableCount);
    for (int i = 0; i < sub->variableCount; ++i) {
        SCOPED_TRACE(session->variables[i].name);
        EXPECT_STREQ(sub->variables[i].name, session->variables[i].name);
        EXPECT_FLOAT_EQ(sub->variables[i].fraction, session->variables[i].fraction);
    }

    ASSERT_EQ(SvSetEdgeDetectionParameters(sub, std::numeric_limits<float>::quiet_NaN(), 40, 9 | 9 << 8),
              SvResult::Ok);
    EXPECT_NEAR(sub->edgeTolerance, 0.2f, 1e-5f);
    EXPECT_EQ(sub->edgeWidth, 32);
    EXPECT_EQ(sub->contrastAndTexture, 2 | 2 << 8);
    EXPECT_EQ(SvEndSession(sub), SvResult::Ok);
}

// A preview rectangle inside a palette-matting Patch that holds Keep and Blend but no Delete
// cell: the palettes come from the Patch's part inside the rectangle, so the preview gives
// 1 and leaves output, status and undo history alone, while the whole image is matted.
TEST_F(CompositeSessionTest, APatchPreviewWithoutDeleteCellsGivesOne)
{
    std::vector<std::uint8_t> t = trimap(disc, kW, kH, 1);
    blendInsideKeep(t);
    setStatus(t);
    const std::vector<std::uint8_t> before = statusBytes();
    const unsigned undo = undoCount();
    SvPatchBlend patch = palettePatch(0, 0, kW, kH);
    EXPECT_EQ(run(nullptr, &patch, 1), SvResult::Ok);

    output.data = untouched;
    patch.isPreviewed = 1;
    const SvRect rectangle{21, 13, 6, 6};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(run(&rectangle, &patch, 1), SvResult::NotDone);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "nUndo 0\n");
    EXPECT_EQ(output.data, untouched);
    EXPECT_EQ(statusBytes(), before);
    EXPECT_EQ(undoCount(), undo);
}

} // namespace

} // namespace consistency_faults_test
