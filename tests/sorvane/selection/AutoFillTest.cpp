#include "StatusFixture.h"

#include "Sorvane.h"
#include "image/ArrayBoxes.h"
#include "selection/AutoFill.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <stdexcept>

namespace sorvane {
namespace {

using test::Recorder;
using test::StatusFixture;
using Map = std::vector<std::string>;

blitz::Array<std::uint8_t, 2> widthsOf(const StatusFixture& fx, std::uint8_t value = 0)
{
    blitz::Array<std::uint8_t, 2> w(fx.height, fx.width);
    w = value;
    return w;
}

FillOutcome fill(StatusFixture& fx, std::uint8_t cls, float width = 0.0f, std::optional<IntBox> box = std::nullopt,
                 const blitz::Array<std::uint8_t, 2>* widths = nullptr, ProgressRange range = ProgressRange())
{
    const blitz::Array<std::uint8_t, 2> none;
    return applyFillStatus(fx.state, fx.status, box, cls, width, widths ? *widths : none, &fx.state.undoStack, range);
}

TEST(AutoFill, EveryOpenPixelTakesTheOtherClassConnectedOrNot)
{
    struct Case {
        std::uint8_t cls;
        Map expected;
    };
    // The lone '.' at the right touches nothing painted and is filled all the same; Complex,
    // flagged and outside pixels never change, nor does a flagged Keep.
    const Map start = {"KK..C..",
                       "K.f.#D.",
                       "kp..CC.",
                       "KK....."};
    const Case cases[] = {
        {SvPixelStatus::Keep, {"KKDDCDD",
                               "KDfD#DD",
                               "kpDDCCD",
                               "KKDDDDD"}},
        {SvPixelStatus::Delete, {"KKKKCKK",
                                 "KKfK#DK",
                                 "kpKKCCK",
                                 "KKKKKKK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.cls));
        StatusFixture fx(start);
        EXPECT_EQ(fill(fx, c.cls), FillOutcome::Filled);
        EXPECT_EQ(fx.map(), c.expected);
        const StatusEdit& e = fx.state.statusEdit;
        EXPECT_EQ(e.statusClass, fillClassFor(c.cls));
        EXPECT_TRUE(boxEquals(e.changedBox, IntBox(0, 0, 3, 6)));
        EXPECT_EQ(e.mode, 0);
        EXPECT_EQ(e.writeMask, 15);
        EXPECT_EQ(e.overwriteSet, 7);
        EXPECT_EQ(e.allowMask, 63);
    }
}

TEST(AutoFill, BandDiscsFollowTheEdgeWidthsAndSkipFlaggedSquares)
{
    // Keep on the left, open ground on the right: columns 3 and 4 are the frontier. Edge
    // width 4 at (2,3) with blend width 1 gives R = 2.49 (d^2 <= 6: a 5x5 square without
    // its corners); width 2 at (8,4) gives R = 1.49, but its square (rows 6..9, columns
    // 2..6) holds the protected pixel (9,6), so that whole disc, its centre included, is
    // left out and (8,4) is filled. Every other frontier point has width 0: R = 0.49, only
    // the point itself.
    StatusFixture fx({"KKKK....",
                      "KKKK....",
                      "KKKK....",
                      "KKKK....",
                      "KKKK....",
                      "KKKK....",
                      "KKKK....",
                      "KKKK....",
                      "KKKK....",
                      "KKKK..p."});
    blitz::Array<std::uint8_t, 2> widths = widthsOf(fx);
    widths(2, 3) = 4;
    widths(8, 4) = 2;
    EXPECT_EQ(fill(fx, SvPixelStatus::Keep, 1.0f, std::nullopt, &widths), FillOutcome::Filled);
    EXPECT_EQ(fx.map(), (Map{"KKCCCDDD",
                             "KCCCCCDD",
                             "KCCCCCDD",
                             "KCCCCCDD",
                             "KKCCCDDD",
                             "KKKCCDDD",
                             "KKKCCDDD",
                             "KKKCCDDD",
                             "KKKCDDDD",
                             "KKKCCDpD"}));
}

TEST(AutoFill, BandRadiusScalesWithTheBlendWidth)
{
    // One frontier pair per row; v = 2 everywhere. Blend width 2: R = 2.49 around every
    // frontier point, so the band spans columns 1..6; blend width 0.5: R = 0.99, only the
    // points themselves.
    struct Case {
        float width;
        Map expected;
    };
    const Case cases[] = {
        {2.0f, {"KCCCCCCD",
                "KCCCCCCD",
                "KCCCCCCD"}},
        {0.5f, {"KKKCCDDD",
                "KKKCCDDD",
                "KKKCCDDD"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        StatusFixture fx({"KKKK....",
                          "KKKK....",
                          "KKKK...."});
        blitz::Array<std::uint8_t, 2> widths = widthsOf(fx, 2);
        fill(fx, SvPixelStatus::Keep, c.width, std::nullopt, &widths);
        EXPECT_EQ(fx.map(), c.expected);
    }
}

TEST(AutoFill, FlaggedPixelsAreNeitherReferenceNorOpenNorBanded)
{
    // The flagged Keep 'k' is no reference pixel and the flagged open 'f' no open pixel, so
    // the frontier is (0,0), (1,0), (0,1), (1,1) and (2,0). With width 0 each disc is its
    // centre, but it is laid only when the centre's 3x3 square (clipped) holds no flag:
    // those of (0,1) and (1,1) reach column 2 and meet 'k', so both stay open and are filled.
    StatusFixture fx({"K.k.",
                      "K...",
                      "..f."});
    blitz::Array<std::uint8_t, 2> widths = widthsOf(fx);
    fill(fx, SvPixelStatus::Keep, 1.0f, std::nullopt, &widths);
    EXPECT_EQ(fx.map(), (Map{"CDkD",
                             "CDDD",
                             "CDfD"}));
}

TEST(AutoFill, RectangleLimitsTheWorkAndItsFrontier)
{
    // Keep pixels lie only outside the rectangle (rows 1..3, columns 1..4), so inside it
    // there is no frontier: no Complex pixel even with a band, and nothing outside changes.
    // The rectangle is given either as a box or as a status view narrowed to it (indexed
    // in image coordinates).
    const IntBox rect(1, 1, 3, 4);
    for (const bool narrowed : {false, true}) {
        SCOPED_TRACE(narrowed);
        StatusFixture fx({"KKKKKK",
                          "K.....",
                          "K.....",
                          "K.....",
                          "......"});
        blitz::Array<std::uint8_t, 2> widths = widthsOf(fx, 9);
        blitz::Array<std::uint8_t, 2> view = narrowed ? viewOverBox(fx.status, rect) : fx.status;
        const auto box = narrowed ? std::nullopt : std::optional<IntBox>(rect);
        EXPECT_EQ(applyFillStatus(fx.state, view, box, SvPixelStatus::Keep, 1.0f, widths, &fx.state.undoStack,
                                  ProgressRange()),
                  FillOutcome::Filled);
        EXPECT_EQ(fx.map(), (Map{"KKKKKK",
                                 "KDDDD.",
                                 "KDDDD.",
                                 "KDDDD.",
                                 "......"}));
        EXPECT_TRUE(boxEquals(fx.state.statusEdit.changedBox, rect));
        ASSERT_NE(fx.state.pendingDirtyBox.pending(), nullptr);
        EXPECT_TRUE(boxEquals(*fx.state.pendingDirtyBox.pending(), rect));
    }
}

TEST(AutoFill, RectangleIsCutToTheImage)
{
    StatusFixture fx({"K..",
                      "K.."});
    EXPECT_EQ(fill(fx, SvPixelStatus::Keep, 0.0f, IntBox(-5, 1, 0, 50)), FillOutcome::Filled);
    EXPECT_EQ(fx.map(), (Map{"KDD",
                             "K.."}));
    EXPECT_TRUE(boxEquals(fx.state.statusEdit.changedBox, IntBox(0, 1, 0, 2)));
}

TEST(AutoFill, NothingToDoChangesNothingAndReportsNothing)
{
    struct Case {
        const char* name;
        std::uint8_t cls;
        std::optional<IntBox> box;
    };
    const Case cases[] = {
        {"rectangle beside the image", SvPixelStatus::Keep, IntBox(0, 3, 1, 9)},
        {"rectangle above the image", SvPixelStatus::Delete, IntBox(-4, 0, -1, 2)},
        {"empty rectangle", SvPixelStatus::Keep, IntBox(1, 1, 0, 1)},
        {"Complex class", SvPixelStatus::Complex, std::nullopt},
        {"no class", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatusFixture fx({"K..",
                          ".D."});
        fx.state.statusEdit.statusClass = 9;
        fx.state.statusEdit.changedBox = IntBox(0, 0, 0, 0);
        const auto before = fx.snapshot();
        Recorder rec;
        ProgressRange root(&rec);
        rec.fractions.clear();
        blitz::Array<std::uint8_t, 2> widths = widthsOf(fx, 3);
        EXPECT_EQ(fill(fx, c.cls, 1.0f, c.box, &widths, root), FillOutcome::NothingToFill);
        EXPECT_TRUE(fx.equals(before));
        EXPECT_TRUE(rec.fractions.empty());
        EXPECT_EQ(fx.state.statusEdit.statusClass, 9);
        EXPECT_TRUE(boxEquals(fx.state.statusEdit.changedBox, IntBox(0, 0, 0, 0)));
        EXPECT_EQ(fx.state.undoStack.undoGroupCount(), 0);
        EXPECT_EQ(fx.state.pendingDirtyBox.pending(), nullptr);
    }
}

TEST(AutoFill, UndoRestoresTheBytesAndRedoReappliesThem)
{
    StatusFixture fx({"KK...",
                      "K.p.#",
                      "...C."});
    const auto before = fx.snapshot();
    blitz::Array<std::uint8_t, 2> widths = widthsOf(fx, 1);
    fill(fx, SvPixelStatus::Keep, 2.0f, std::nullopt, &widths);
    const auto after = fx.snapshot();
    ASSERT_FALSE(fx.equals(before));
    EXPECT_EQ(fx.state.undoStack.undoGroupCount(), 1);
    EXPECT_EQ(fx.state.undoStack.stepsInNewestGroup(), 1);
    fx.state.undoGroup();
    EXPECT_TRUE(fx.equals(before));
    fx.state.redoGroup();
    EXPECT_TRUE(fx.equals(after));
}

TEST(AutoFill, ReportsTwiceAndACancelBeforeApplyingLeavesTheStatus)
{
    const Map start = {"K..",
                       "KK."};
    {
        StatusFixture fx(start);
        Recorder rec;
        ProgressRange root(&rec);
        root.split(0.25f);
        ProgressRange part = root.split(0.75f);
        rec.fractions.clear();
        fill(fx, SvPixelStatus::Keep, 0.0f, std::nullopt, nullptr, part);
        EXPECT_EQ(rec.fractions, (std::vector<float>{(1.0f - 0.8f) * 0.25f + 0.8f * 0.75f, 0.75f}));
    }
    for (int cancelAt = 0; cancelAt < 2; ++cancelAt) {
        SCOPED_TRACE(cancelAt);
        StatusFixture fx(start);
        const auto before = fx.snapshot();
        Recorder rec;
        ProgressRange root(&rec);
        rec.fractions.clear();
        rec.cancelAt = cancelAt;
        EXPECT_THROW(fill(fx, SvPixelStatus::Keep, 0.0f, std::nullopt, nullptr, root), SvExCancel);
        // A cancel at the last report comes after the edit was applied; the facade's
        // roll-back takes it back with its group.
        EXPECT_EQ(fx.equals(before), cancelAt == 0);
        fx.state.rollbackGroup();
        EXPECT_TRUE(fx.equals(before));
    }
}

TEST(AutoFill, BoxWithoutOpenPixelsRecordsAStepThatChangesNothing)
{
    StatusFixture fx({"KKD",
                      "CDK"});
    const auto before = fx.snapshot();
    EXPECT_EQ(fill(fx, SvPixelStatus::Keep), FillOutcome::Filled);
    EXPECT_TRUE(fx.equals(before));
    EXPECT_EQ(fx.state.undoStack.undoGroupCount(), 1);
    EXPECT_EQ(fx.state.undoStack.stepsInNewestGroup(), 1);
}

TEST(AutoFill, BandWithAnEdgeWidthPlaneShortOfTheBoxIsRefused)
{
    StatusFixture fx({"K..",
                      "K.."});
    const auto before = fx.snapshot();
    blitz::Array<std::uint8_t, 2> small(2, 2);
    small = 1;
    EXPECT_THROW(fill(fx, SvPixelStatus::Keep, 1.0f, std::nullopt, &small), std::invalid_argument);
    EXPECT_TRUE(fx.equals(before));
    // Without a band the plane is not read, and a rectangle inside it is covered.
    EXPECT_EQ(fill(fx, SvPixelStatus::Keep, 1.0f, IntBox(0, 0, 1, 1), &small), FillOutcome::Filled);
    EXPECT_EQ(fill(fx, SvPixelStatus::Keep, 0.0f, std::nullopt, &small), FillOutcome::Filled);
}

TEST(AutoFill, ExtremeBlendWidthsStayInsideTheBox)
{
    struct Case {
        float width;
        Map expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {1e30f, {"CCC",
                 "CCC"}},
        {inf, {"CCC",
               "CCC"}},
        {-1e30f, {"KDD",
                  "KDD"}},
        {std::numeric_limits<float>::quiet_NaN(), {"KDD",
                                                   "KDD"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        StatusFixture fx({"K..",
                          "K.."});
        blitz::Array<std::uint8_t, 2> widths = widthsOf(fx, 200);
        EXPECT_EQ(fill(fx, SvPixelStatus::Keep, c.width, std::nullopt, &widths), FillOutcome::Filled);
        EXPECT_EQ(fx.map(), c.expected);
    }
}

} // namespace
} // namespace sorvane
