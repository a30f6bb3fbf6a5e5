#include "DiscImage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace auto_complex_facade_test {

using namespace sorvane;
using namespace sorvane::testing;

namespace {

int gStopAt = -1;   // answer 2 at this report (0-based); -1 never
int gCalls = 0;
int stopAt(std::uint8_t, int)
{
    return gCalls++ == gStopAt ? 2 : 0;
}

// Delete strokes in the dark background, well off the first red disc, then a Local Keep
// stroke that paints the disc: the colour edge is the disc's rim.
class AutoComplexFacadeTest : public DiscImageTest {
protected:
    static constexpr Disc kDisc = kDiscs[0];

    void SetUp() override
    {
        analyse();
        ASSERT_EQ(SvBeginUndoStep(session), SvResult::Ok);
        // Over the background's flattest parts, so that the Delete basin holds all of the
        // background the flood reaches before the rim.
        const SvStatusRecord bars[] = {{26, 0, 4, 22, 4, 0, nullptr}, {0, 23, 10, 4, 10, 0, nullptr}};
        for (const SvStatusRecord& bar : bars)
            ASSERT_EQ(select(0, bar, SvPixelStatus::Delete), SvResult::Ok);
        afterBars = bytes(status);
    }

    void keepStroke()
    {
        ASSERT_EQ(SvBeginUndoStep(session), SvResult::Ok);
        ASSERT_EQ(select(1, strokeAt(kDisc.row, kDisc.column), SvPixelStatus::Keep), SvResult::Ok);
    }

    // Distance of a pixel from the disc's rim.
    static float offRim(int r, int c)
    {
        return std::fabs(std::hypot(float(r - kDisc.row), float(c - kDisc.column)) - float(kRadius));
    }

    struct Band {
        int pixels = 0;
        float widest = 0.0f;   // largest distance of a band pixel from the rim
    };
    Band band()
    {
        Band b;
        for (int r = 0; r < kHeight; ++r)
            for (int c = 0; c < kWidth; ++c)
                if (byte(status, r, c) == SvPixelStatus::Complex) {
                    ++b.pixels;
                    b.widest = std::max(b.widest, offRim(r, c));
                }
        return b;
    }
    // The largest band radius a blend width can give inside the work box.
    float largestRadius(float w)
    {
        int widest = 0;
        const auto& widths = state().edgeWidthView;
        for (int r = 0; r < kHeight; ++r)
            for (int c = 0; c < kWidth; ++c)
                widest = std::max(widest, int(widths(r, c)));
        return float(widest) * w * 0.5f + 0.49f;
    }

    std::vector<std::uint8_t> afterBars;
};

TEST_F(AutoComplexFacadeTest, TheBandFollowsTheColourEdgeAndWidensWithTheBlendWidth)
{
    Band previous;
    for (float w : {0.5f, 1.0f, 2.0f}) {
        SCOPED_TRACE(w);
        keepStroke();
        ASSERT_TRUE(all(insideDisc(0), SvPixelStatus::Keep));
        ASSERT_EQ(SvAutoComplex(status, session, w, nullptr), SvResult::Ok);
        const Band b = band();
        EXPECT_GT(b.pixels, previous.pixels);
        EXPECT_GE(b.widest, previous.widest);
        // Every Complex pixel lies within a disc radius of the rim (the discs centre on
        // pixels next to it): none sits along the Delete bars' borders.
        EXPECT_LE(b.widest, largestRadius(w) + 1.5f);
        for (int a = 0; a < 360; a += 45) {
            const int r = kDisc.row + int(std::lround(kRadius * std::sin(a * 3.14159265f / 180.0f)));
            const int c = kDisc.column + int(std::lround(kRadius * std::cos(a * 3.14159265f / 180.0f)));
            bool near = false;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc)
                    near = near || byte(status, r + dr, c + dc) == SvPixelStatus::Complex;
            EXPECT_TRUE(near) << "no band at " << a << " degrees";
        }
        // One undo takes the stroke and its band back together.
        EXPECT_EQ(undoCount(session), 2u);
        ASSERT_EQ(SvUndo(session), SvResult::Ok);
        EXPECT_EQ(bytes(status), afterBars);
        previous = b;
    }
}

TEST_F(AutoComplexFacadeTest, TheBandStaysInsideTheStrokesBoxGrownBy32)
{
    keepStroke();
    const IntBox changed = state().statusEdit.changedBox;
    ASSERT_EQ(SvAutoComplex(status, session, 1000.0f, nullptr), SvResult::Ok);
    const int lastColumn = changed.upper[1] + 32;
    ASSERT_LT(lastColumn, kWidth - 1);
    bool inside = false;
    for (int r = 0; r < kHeight; ++r) {
        EXPECT_NE(byte(status, r, lastColumn + 1), SvPixelStatus::Complex) << r;
        inside = inside || byte(status, r, lastColumn) == SvPixelStatus::Complex;
    }
    EXPECT_TRUE(inside);
}

TEST_F(AutoComplexFacadeTest, ACancelAtAnyReportLeavesTheStrokeAsItWas)
{
    keepStroke();
    const std::vector<std::uint8_t> afterStroke = bytes(status);
    gStopAt = -1;
    gCalls = 0;
    ASSERT_EQ(SvAutoComplex(status, session, 1.0f, &stopAt), SvResult::Ok);
    const int reports = gCalls;
    ASSERT_GE(reports, 5);
    for (int k = 0; k < reports; ++k) {
        SCOPED_TRACE(k);
        // A cancel forgets the stroke's changed box: every attempt starts from a new stroke.
        ASSERT_EQ(SvUndo(session), SvResult::Ok);
        keepStroke();
        ASSERT_EQ(bytes(status), afterStroke);
        gStopAt = k;
        gCalls = 0;
        EXPECT_EQ(SvAutoComplex(status, session, 1.0f, &stopAt), SvResult::Cancelled);
        EXPECT_EQ(bytes(status), afterStroke);
        EXPECT_EQ(undoCount(session), 2u);
        EXPECT_EQ(redoCount(session), 0u);
    }
    gStopAt = -1;
}

TEST_F(AutoComplexFacadeTest, NothingToDoAfterAnExactStrokeWithoutWidthOrWithoutAStroke)
{
    // Blend width 0 after an Exact stroke.
    ASSERT_EQ(SvAutoComplex(status, session, 0.0f, nullptr), SvResult::Ok);
    EXPECT_EQ(bytes(status), afterBars);
    // A stroke that painted nothing leaves an empty changed box.
    const SvStatusRecord outside{200, 200, 3, 3, 3, 0, nullptr};
    ASSERT_EQ(select(1, outside, SvPixelStatus::Keep), SvResult::Ok);
    ASSERT_EQ(SvAutoComplex(status, session, 2.0f, nullptr), SvResult::Ok);
    EXPECT_EQ(bytes(status), afterBars);
    EXPECT_EQ(undoCount(session), 1u);
}

TEST_F(AutoComplexFacadeTest, ALocalStrokeTakesTheHolesItsBasinEncloses)
{
    // Unassigned pockets inside the disc that the Local stroke could not paint (protected
    // while it ran) are enclosed by the stroke's basin and take its class.
    const Disc& d = kDisc;
    for (int dc = -1; dc <= 1; ++dc)
        byte(status, d.row + 3, d.column + dc) = SvPixelStatus::Unassigned | SvPixelStatus::Protected;
    keepStroke();
    for (int dc = -1; dc <= 1; ++dc)
        byte(status, d.row + 3, d.column + dc) = SvPixelStatus::Unassigned;
    ASSERT_EQ(SvAutoComplex(status, session, 0.0f, nullptr), SvResult::Ok);
    for (int dc = -1; dc <= 1; ++dc)
        EXPECT_EQ(byte(status, d.row + 3, d.column + dc), SvPixelStatus::Keep) << dc;
    // Without any band the rest stays as the stroke left it.
    EXPECT_EQ(band().pixels, 0);
}

} // namespace

} // namespace auto_complex_facade_test
