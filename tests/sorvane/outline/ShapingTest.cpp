/*
 * Pins down three shaping steps on polylines small enough to work out by hand: simplifying,
 * rounding corners and placing points by mode. simplifyPolyline and roundCorners change the vector
 * they are given, so each case works on a copy of its input, while placeOutlinePoints turns
 * integer vertices into a separate float list. Simplification only drops points, so its results
 * are compared as text; the other two compute coordinates and go through expectPoints. A random
 * run also holds simplification against a recursive reference.
 */
#include "outline/CornerRounding.h"
#include "outline/PointModes.h"
#include "outline/PolylineSimplify.h"
#include "sorvane/outline/LabelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace sorvane {
namespace {

using testing::fpts;
using testing::pts;
using testing::text;

// The size check returns from this helper before the loop could read past a shorter list; the
// calling test still goes on. EXPECT_FLOAT_EQ accepts up to 4 units in the last place.
void expectPoints(const std::vector<FloatPoint>& actual, const std::vector<FloatPoint>& expected)
{
    ASSERT_EQ(actual.size(), expected.size()) << text(actual);
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_FLOAT_EQ(actual[i][0], expected[i][0]) << "point " << i << " of " << text(actual);
        EXPECT_FLOAT_EQ(actual[i][1], expected[i][1]) << "point " << i << " of " << text(actual);
    }
}

// ---- Douglas-Peucker --------------------------------------------------------------

struct SimplifyCase {
    const char* name;
    std::vector<FloatPoint> input;
    // Distance from the chord that the farthest point must exceed to split a run.
    float tolerance;
    std::vector<FloatPoint> expected;
};

// In the closed square the chord from first to last point has no length, so each cross product is
// 0 and a plain run would drop all but the ends. The chain is therefore cut first at the farthest
// point, (2,2), at squared distance 8, and the two halves are simplified from there.
TEST(SimplifyPolyline, HandWorkedCases)
{
    const SimplifyCase cases[] = {
        {"collinear run keeps its ends", fpts({{0, 0}, {1, 0}, {2, 0}, {3, 0}}), 0.5f, fpts({{0, 0}, {3, 0}})},
        // h = 2 against limit |e - s| * tol: 2 * 0.5 = 1 keeps the peak, 2 * 1.0 = 2 does not (strict).
        {"peak beyond tolerance", fpts({{0, 0}, {1, 1}, {2, 0}}), 0.5f, fpts({{0, 0}, {1, 1}, {2, 0}})},
        {"peak at tolerance", fpts({{0, 0}, {1, 1}, {2, 0}}), 1.0f, fpts({{0, 0}, {2, 0}})},
        // (1,1) and (1,2) are equally far from the chord; the first splits, and (1,2) then
        // lies within tolerance of the chord (1,1)-(0,3). Splitting at (1,2) would keep it instead.
        {"first of the farthest splits", fpts({{0, 0}, {1, 1}, {1, 2}, {0, 3}}), 0.5f, fpts({{0, 0}, {1, 1}, {0, 3}})},
        {"closed square keeps its corners",
         fpts({{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 0}, {0, 0}}), 0.1f,
         fpts({{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}})},
        {"two points stay", fpts({{0, 0}, {5, 5}}), 0.5f, fpts({{0, 0}, {5, 5}})},
        {"one point stays", fpts({{1, 2}}), 0.5f, fpts({{1, 2}})},
        {"closed pair stays", fpts({{1, 2}, {1, 2}}), 0.5f, fpts({{1, 2}, {1, 2}})},
        {"empty stays", {}, 0.5f, {}},
    };
    for (const SimplifyCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FloatPoint> p = c.input;
        simplifyPolyline(p, c.tolerance);
        EXPECT_EQ(text(p), text(c.expected));
    }
}

// The textbook recursive form, as a reference for the iterative one.
void referenceRun(const std::vector<IntPoint>& p, std::size_t s, std::size_t e, float tol, std::vector<IntPoint>& out)
{
    std::ptrdiff_t split = -1;
    if (e > s + 1) {
        const double er = p[e][0] - p[s][0];
        const double ec = p[e][1] - p[s][1];
        // The h below is the distance from the chord times the chord's length, so the tolerance is
        // scaled by that length and nothing is divided, even when the length is 0.
        double limit = std::sqrt(er * er + ec * ec) * tol;
        for (std::size_t q = s + 1; q < e; ++q) {
            const double h = std::fabs((p[q][0] - p[s][0]) * ec - (p[q][1] - p[s][1]) * er);
            // Raising the limit under a strict comparison keeps the first of equal points: in
            // (0,0), (1,1), (1,2), (0,3) at 0.5 the limit is 1.5, (1,1) lifts it to 3, and 3 > 3
            // fails for (1,2).
            if (h > limit) {
                limit = h;
                split = static_cast<std::ptrdiff_t>(q);
            }
        }
    }
    if (split < 0) {
        // Writes only the start: the end is the start of the next run, and the caller adds the
        // very last vertex.
        out.push_back(p[s]);
        return;
    }
    referenceRun(p, s, static_cast<std::size_t>(split), tol, out);
    referenceRun(p, static_cast<std::size_t>(split), e, tol, out);
}

TEST(SimplifyPolyline, MatchesRecursiveReferenceOnRandomLatticeChains)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 300; ++round) {
        std::vector<IntPoint> p;
        const int n = 2 + static_cast<int>(rng() % 40);
        IntPoint at(0, 0);
        for (int i = 0; i < n; ++i) {
            p.push_back(at);
            at = IntPoint(at[0] + static_cast<int>(rng() % 5) - 2, at[1] + static_cast<int>(rng() % 5) - 2);
        }
        // From 0 to 1.9; at 0 only points exactly on their chord are dropped.
        const float tol = static_cast<float>(rng() % 20) * 0.1f;
        std::vector<IntPoint> expected;
        referenceRun(p, 0, p.size() - 1, tol, expected);
        expected.push_back(p.back());
        if (pointEquals(p.front(), p.back()))
            continue;   // closed chains split first at the farthest point; covered above
        SCOPED_TRACE(text(p));
        simplifyPolyline(p, tol);
        EXPECT_EQ(text(p), text(expected));
    }
}

// ---- corner rounding --------------------------------------------------------------

struct RoundCase {
    const char* name;
    std::vector<FloatPoint> input;
    float size;
    std::vector<FloatPoint> expected;
};

// An open polyline keeps its two ends. A closed one has the shared first and last point cut as
// well, so its output begins at the second input vertex: the square starts with (0,3), cut from
// (0,4), finishes the round with (1,0) and (0,1), cut from (0,0), and repeats (0,3).
TEST(RoundCorners, HandWorkedCases)
{
    const float q = 0.70710677f;   // size 0.5 at a right angle: 0.5 / sqrt(0.5)
    const RoundCase cases[] = {
        // Right angle with size 1: r = sqrt(2) exceeds a quarter of each side (1), so the cut
        // points sit a quarter of the way along.
        {"right angle capped at a quarter", fpts({{0, 0}, {0, 4}, {4, 4}}), 1.0f, fpts({{0, 0}, {0, 3}, {1, 4}, {4, 4}})},
        {"right angle within the quarter", fpts({{0, 0}, {0, 4}, {4, 4}}), 0.5f,
         fpts({{0, 0}, {0, 4 - q}, {q, 4}, {4, 4}})},
        {"straight run also splits", fpts({{0, 0}, {0, 1}, {0, 2}}), 1.0f, fpts({{0, 0}, {0, 0.75f}, {0, 1.25f}, {0, 2}})},
        {"reversal stays", fpts({{0, 0}, {0, 2}, {0, 1}}), 1.0f, fpts({{0, 0}, {0, 2}, {0, 1}})},
        {"closed square", fpts({{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}}), 1.0f,
         fpts({{0, 3}, {1, 4}, {3, 4}, {4, 3}, {4, 1}, {3, 0}, {1, 0}, {0, 1}, {0, 3}})},
        // The repeated first point has a zero-length side: that corner stays and the repeat
        // is merged, where the cosine formula would have produced NaN points.
        {"zero-length side", fpts({{0, 0}, {0, 0}, {0, 2}, {2, 2}}), 1.0f, fpts({{0, 0}, {0, 1.5f}, {0.5f, 2}, {2, 2}})},
        {"closed with a repeated point", fpts({{0, 0}, {0, 4}, {0, 4}, {4, 4}, {0, 0}}), 1.0f,
         fpts({{0, 4}, {3, 4}, {3, 3}, {1, 1}, {0, 1}, {0, 4}})},
        {"two points stay", fpts({{0, 0}, {0, 4}}), 1.0f, fpts({{0, 0}, {0, 4}})},
    };
    for (const RoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FloatPoint> p = c.input;
        roundCorners(p, c.size);
        expectPoints(p, c.expected);
    }
}

// ---- point modes ------------------------------------------------------------------

struct ModeCase {
    const char* name;
    std::vector<IntPoint> vertices;
    int mode;
    std::vector<FloatPoint> expected;
};

// Modes 0, 1 and 2 put points on the sides: at 1/2, at 1/3 and 2/3, at 1/4 and 3/4. Modes 3, 4 and
// 5 average a vertex with its neighbours by weights 1-2-1, 1-3-1 and 1-4-1. For corner (0,2)
// between (0,0) and (2,2), mode 4 gives row (0 + 0 + 2) / 5 = 0.4 and column (0 + 6 + 2) / 5 =
// 1.6.
TEST(PlaceOutlinePoints, ModesTable)
{
    const auto open = pts({{0, 0}, {0, 2}, {2, 2}});
    const auto square = pts({{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}});
    const float t = 1.0f / 3.0f;
    const ModeCase cases[] = {
        {"0 open single crack", pts({{0, 2}, {1, 2}}), 0, fpts({{0, 2}, {0.5f, 2}, {1, 2}})},
        {"0 open", open, 0, fpts({{0, 0}, {0, 1}, {1, 2}, {2, 2}})},
        {"0 closed", square, 0, fpts({{0, 1}, {1, 2}, {2, 1}, {1, 0}, {0, 1}})},
        {"1 open", open, 1, fpts({{0, 0}, {0, 2 * t}, {0, 4 * t}, {2 * t, 2}, {4 * t, 2}, {2, 2}})},
        {"2 open", open, 2, fpts({{0, 0}, {0, 0.5f}, {0, 1.5f}, {0.5f, 2}, {1.5f, 2}, {2, 2}})},
        {"3 open", open, 3, fpts({{0, 0}, {0.5f, 1.5f}, {2, 2}})},
        {"3 closed", square, 3, fpts({{0.5f, 1.5f}, {1.5f, 1.5f}, {1.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 1.5f}})},
        {"4 closed", square, 4, fpts({{0.4f, 1.6f}, {1.6f, 1.6f}, {1.6f, 0.4f}, {0.4f, 0.4f}, {0.4f, 1.6f}})},
        {"5 closed", square, 5, fpts({{t, 5 * t}, {5 * t, 5 * t}, {5 * t, t}, {t, t}, {t, 5 * t}})},
        {"5 open single crack", pts({{0, 2}, {1, 2}}), 5, fpts({{0, 2}, {1, 2}})},
        {"default open repeats the first vertex", open, 6, fpts({{0, 0}, {0, 0}, {0, 2}, {2, 2}})},
        {"negative is the default", open, -1, fpts({{0, 0}, {0, 0}, {0, 2}, {2, 2}})},
        {"default closed", square, 10, fpts({{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}})},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FloatPoint> out;
        placeOutlinePoints(c.vertices, c.mode, out);
        expectPoints(out, c.expected);
    }
}

TEST(PlaceOutlinePoints, ClosingVertexIsDividedNotScaled)
{
    // 5 / 6 and 5 * (1 / 6) differ in the last bit: the closing vertex is divided, inner
    // vertices are scaled.
    const float sixth = 1.0f / 6.0f;
    // If the two came out equal, the checks below could not tell division from scaling, so the
    // test stops here.
    ASSERT_NE(5.0f / 6.0f, 5.0f * sixth);
    const auto loop = pts({{0, 0}, {0, 5}, {5, 5}, {5, 0}, {0, 0}});
    std::vector<FloatPoint> out;
    placeOutlinePoints(loop, 5, out);
    // Inner vertices 1 to 3 come first, the closing one follows at index 3, and the first point is
    // repeated at index 4.
    ASSERT_EQ(out.size(), 5u);
    // closing vertex: (p1 + 4 p0 + p3) / 6 = (5, 5) / 6
    EXPECT_EQ(out[3][0], 5.0f / 6.0f);
    EXPECT_EQ(out[3][1], 5.0f / 6.0f);
    // first inner vertex: ((0,0) + 4 (0,5) + (5,5)) / 6 = (5, 25) * (1 / 6)
    EXPECT_EQ(out[0][0], 5.0f * sixth);
}

} // namespace
} // namespace sorvane
