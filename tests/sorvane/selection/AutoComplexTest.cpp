#include "StatusFixture.h"

#include "image/ArrayBoxes.h"
#include "selection/AutoComplex.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sorvane {
namespace {

using test::StatusFixture;
using Map = std::vector<std::string>;

// A state after a Local Keep stroke ('+'), with an edge image whose valley strength is 200
// except in the column `edge` (10), and edge widths of 2 everywhere. Edge scale 1 and
// "imageTol" 1 make the flood's tolerance 0.
void strokeOverEdges(StatusFixture& fx, int edge)
{
    ClassificationState& s = fx.state;
    s.imageBox = s.analysisDomain();
    const IntBox frame(pointMinusScalar(s.imageBox.lower, 2), pointPlusScalar(s.imageBox.upper, 2));
    resizeArrayToBox(frame, s.edgeImage);
    for (int r = frame.lower[0]; r <= frame.upper[0]; ++r)
        for (int c = frame.lower[1]; c <= frame.upper[1]; ++c)
            s.edgeImage(r, c) = EdgePixel(0, c == edge ? 10 : 200, 2);
    s.edgeView.reference(viewOverBox(s.edgeImage, s.imageBox));
    s.edgeWidthView.reference(s.edgeView.extractComponent(std::uint8_t(), 2, 3));
    s.edgeScale = 1.0f;
    s.params.imageTol = 1.0f;
    StatusEdit& e = s.statusEdit;
    e.statusClass = SvPixelStatus::Keep;
    e.mode = 1;
    e.writeMask = 15;
    e.overwriteSet = 15;
    e.allowMask = 63;
    e.resetChangedBox();
    for (int r = 0; r < fx.height; ++r)
        for (int c = 0; c < fx.width; ++c)
            if (s.statusResult.interior()(r, c) != 0)
                includePointInBox(e.changedBox, IntPoint(r, c));
}

TEST(AutoComplex, TheBandLiesWhereTheBasinsMeetAndSparesFlags)
{
    struct Case {
        const char* name;
        Map start;
        Map expected;
    };
    // The Delete basin reaches the edge column on the shorter path and takes it; the discs
    // centre on its lower-valued side (the edge column) with radius 2 * 0.5 + 0.49.
    const Case cases[] = {
        {"band on the edge column",
         {"+++......DDD", "+++......DDD", "+++......DDD"},
         {"KKK..CCC.DDD", "KKK..CCC.DDD", "KKK..CCC.DDD"}},
        {"a forced edge is a barrier and stays",
         {"+++......DDD", "+++...f..DDD", "+++......DDD"},
         {"KKK..CCC.DDD", "KKK..CfC.DDD", "KKK..CCC.DDD"}},
        {"no opposite class, no band",
         {"+++.........", "+++.........", "+++........."},
         {"KKK.........", "KKK.........", "KKK........."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatusFixture fx(c.start);
        strokeOverEdges(fx, 6);
        autoComplexStatus(fx.state, fx.status, 1.0f, ProgressRange());
        EXPECT_EQ(fx.map(), c.expected);
        EXPECT_EQ(fx.state.undoStack.undoGroupCount(), 1);
    }
}

TEST(AutoComplex, OutlandishBlendWidthsStayInsideTheWorkBox)
{
    const Map start = {"+++......DDD", "+++......DDD"};
    struct Case {
        float w;
        Map expected;
    };
    const Case cases[] = {
        {std::nanf(""), {"KKK......DDD", "KKK......DDD"}},   // no disc compares
        {1e30f, {"CCCCCCCCCCCC", "CCCCCCCCCCCC"}},
        {-1.0f, {"KKK...C..DDD", "KKK...C..DDD"}},   // R = -0.51: trunc 0, the centre only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        StatusFixture fx(start);
        strokeOverEdges(fx, 6);
        autoComplexStatus(fx.state, fx.status, c.w, ProgressRange());
        EXPECT_EQ(fx.map(), c.expected);
    }
}

TEST(AutoComplex, NothingToDoRecordsNothing)
{
    StatusFixture fx({"+++...DDD"});
    strokeOverEdges(fx, 4);
    const auto before = fx.snapshot();
    fx.state.statusEdit.mode = 0;   // an Exact stroke without a blend width
    autoComplexStatus(fx.state, fx.status, 0.0f, ProgressRange());
    fx.state.statusEdit.mode = 1;
    fx.state.statusEdit.statusClass = SvPixelStatus::Complex;   // neither Keep nor Delete
    autoComplexStatus(fx.state, fx.status, 1.0f, ProgressRange());
    fx.state.statusEdit.statusClass = SvPixelStatus::Keep;
    fx.state.statusEdit.resetChangedBox();   // the stroke painted nothing
    autoComplexStatus(fx.state, fx.status, 1.0f, ProgressRange());
    EXPECT_TRUE(fx.equals(before));
    EXPECT_EQ(fx.state.undoStack.undoGroupCount(), 0);
}

// Noise of a few levels under a tolerance that bridges it gives long plateaus with many
// edges of equal level, plateau and path, where only the queue's own order decides; both
// layouts of the queue must take them alike. Seeds sit on the strongest value.
TEST(AutoComplex, BothQueueLayoutsGiveTheSameBytes)
{
    Map start(30, std::string(44, '.'));
    for (int r = 8; r < 20; ++r)
        for (int c = 6; c < 16; ++c)
            start[std::size_t(r)][std::size_t(c)] = (r == 12 && c > 9 && c < 13) ? '.' : '+';   // a pocket inside
    for (int r = 0; r < 30; ++r)
        for (int c = 35 - r % 2; c < 44; ++c)   // fronts an odd and an even distance apart
            start[std::size_t(r)][std::size_t(c)] = 'D';
    start[20][24] = 'f';
    start[5][25] = 'p';
    struct Case {
        int noise;
        float edgeScale;   // the tolerance is int(ln 2 * edgeScale)
    };
    for (const Case k : {Case{3, 10.0f}, Case{40, 1.0f}}) {
        SCOPED_TRACE(k.noise);
        std::vector<Map> results;
        for (const StrokeFloodLayout layout : {StrokeFloodLayout::Wide, StrokeFloodLayout::Packed}) {
            StatusFixture fx(start);
            strokeOverEdges(fx, -1);
            fx.state.edgeScale = k.edgeScale;
            std::uint32_t seed = 12345;
            for (int r = fx.state.edgeImage.lbound(0); r <= fx.state.edgeImage.ubound(0); ++r)
                for (int c = fx.state.edgeImage.lbound(1); c <= fx.state.edgeImage.ubound(1); ++c) {
                    seed = seed * 1664525u + 1013904223u;
                    const bool seedPixel = r >= 0 && r < 30 && c >= 0 && c < 44
                                        && start[std::size_t(r)][std::size_t(c)] != '.';
                    fx.state.edgeImage(r, c)[1] =
                        std::uint8_t(seedPixel ? 255 : 100 + int((seed >> 16) % std::uint32_t(k.noise)));
                }
            autoComplexStatus(fx.state, fx.status, 1.0f, ProgressRange(), layout);
            results.push_back(fx.map());
        }
        EXPECT_EQ(results[0], results[1]);
        EXPECT_NE(results[0], test::asStatus(start));
    }
}

} // namespace
} // namespace sorvane
