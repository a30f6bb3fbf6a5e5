/*
 * Checks distanceTransform in two ways: on small maps whose path lengths were worked out by hand,
 * and on random maps and views against a slow but simple shortest-path search. The search handles
 * one class per run, so the comparison runs it twice and holds component 0 of each pair against
 * the Keep result and component 1 against the Delete result. Both sides must use the same
 * coordinates, including for views that don't start at (0, 0).
 */
#include "mask/DistanceTransform.h"

#include "StatusFixture.h"
#include "image/ArrayBoxes.h"

#include <gtest/gtest.h>

#include <queue>
#include <random>
#include <vector>

namespace sorvane {
namespace {

using testing_fixtures::rowsOfStatus;
using testing_fixtures::statusFromRows;

// The worked values below give a of about 0.96193 and b of about 1.36045. A diagonal is thus
// cheaper than two axial steps, which decides which path is shortest.
constexpr float a = kAxialStep;
constexpr float b = kDiagonalStep;
constexpr float kUnreached = kUnreachedDistance;

// Plain Dijkstra over the same graph: 8-connected steps of a and b from every cell of the
// class, entering only cells that hold neither Keep nor Delete. Sums are taken in float in
// path order, as a chamfer path length is.
blitz::Array<float, 2> referenceDistances(const blitz::Array<std::uint8_t, 2>& s, std::uint8_t classBit)
{
    const IntBox box = arrayDomain(s);
    // Takes over the lower bounds of s, so a view based at (1, 1) is indexed alike in both arrays.
    blitz::Array<float, 2> d(s.lbound(), s.extent());
    d = kUnreached;
    struct Item {
        float d;
        int r, c;
        bool operator>(const Item& o) const { return d > o.d; }
    };
    // std::greater calls operator> on Item and turns the queue into a min-heap, so the nearest
    // open cell comes out first.
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
    for (int r = box.lower[0]; r <= box.upper[0]; ++r)
        for (int c = box.lower[1]; c <= box.upper[1]; ++c)
            if (s(r, c) & classBit) {
                d(r, c) = 0.0f;
                q.push({0.0f, r, c});
            }
    while (!q.empty()) {
        const Item it = q.top();
        q.pop();
        // A cell is pushed again whenever its distance drops. One reached at b from a corner seed
        // and then at a from a side seed has two entries, and the b entry is dropped here.
        if (it.d > d(it.r, it.c))
            continue;
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) {
                const int r = it.r + dr, c = it.c + dc;
                if ((dr == 0 && dc == 0) || r < box.lower[0] || r > box.upper[0] || c < box.lower[1] ||
                    c > box.upper[1])
                    continue;
                // Seeds enter the queue before this test, so they can start paths, but no path
                // enters or crosses a cell of either class.
                if (s(r, c) & (SvPixelStatus::Keep | SvPixelStatus::Delete))
                    continue;
                const float nd = it.d + (dr != 0 && dc != 0 ? b : a);
                if (nd < d(r, c)) {
                    d(r, c) = nd;
                    q.push({nd, r, c});
                }
            }
    }
    // Cells of either class hold 0 in both components.
    for (int r = box.lower[0]; r <= box.upper[0]; ++r)
        for (int c = box.lower[1]; c <= box.upper[1]; ++c)
            if (s(r, c) & (SvPixelStatus::Keep | SvPixelStatus::Delete))
                d(r, c) = 0.0f;
    return d;
}

// The ASSERT on the boxes leaves this helper before the loops can index a result of another shape.
// The tolerance allows for float sums added up in a different order.
void expectMatchesReference(const blitz::Array<std::uint8_t, 2>& s)
{
    SCOPED_TRACE(rowsOfStatus(s));
    const blitz::Array<DistancePair, 2> d = distanceTransform(s, ProgressRange());
    ASSERT_TRUE(boxEquals(arrayDomain(d), arrayDomain(s)));
    const blitz::Array<float, 2> keep = referenceDistances(s, SvPixelStatus::Keep);
    const blitz::Array<float, 2> del = referenceDistances(s, SvPixelStatus::Delete);
    for (int r = s.lbound(0); r <= s.ubound(0); ++r)
        for (int c = s.lbound(1); c <= s.ubound(1); ++c) {
            SCOPED_TRACE(::testing::Message() << "cell " << r << "," << c);
            EXPECT_NEAR(d(r, c)[0], keep(r, c), 1e-5f);
            EXPECT_NEAR(d(r, c)[1], del(r, c), 1e-5f);
        }
}

TEST(DistanceTransform, HandWorkedDistances)
{
    struct Case {
        const char* what;
        std::initializer_list<const char*> rows;
        IntPoint cell;
        float toKeep, toDelete;
    };
    // The literals are sums of steps: 1.9238698 is a + a and 2.3223858 is a + b. In the Delete
    // line case the column spans every row, so even diagonal steps can't get past it.
    const Case cases[] = {
        {"left neighbour is Keep", {"K.D"}, {0, 1}, a, a},
        {"Keep only at a corner", {"K.", ".."}, {1, 1}, b, kUnreached},
        {"two columns right of a Keep column", {"K..", "K..", "K.."}, {1, 2}, 1.9238698f, kUnreached},
        {"one step right and one diagonal", {"..", "K."}, {0, 1}, b, kUnreached},
        {"one axial and one diagonal step", {"...", "K.."}, {0, 2}, 2.3223858f, kUnreached},
        {"Keep cells hold 0 in both", {"K.D"}, {0, 0}, 0.0f, 0.0f},
        {"Delete cells hold 0 in both", {"K.D"}, {0, 2}, 0.0f, 0.0f},
        {"a line of Delete cuts the cells behind it off Keep", {"K.D..", "K.D..", "K.D.."}, {1, 4}, kUnreached, 1.9238698f},
        {"no Keep in the box", {"D..", "..."}, {1, 2}, kUnreached, 2.3223858f},
        {"Blend and outside cells are path cells", {"K0B."}, {0, 3}, a + a + a, kUnreached},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const blitz::Array<std::uint8_t, 2> s = statusFromRows(c.rows);
        const blitz::Array<DistancePair, 2> d = distanceTransform(s, ProgressRange());
        EXPECT_FLOAT_EQ(d(c.cell)[0], c.toKeep);
        EXPECT_FLOAT_EQ(d(c.cell)[1], c.toDelete);
    }
}

// The cheap route around a barrier is longer than the straight line: geodesic, not Euclidean.
TEST(DistanceTransform, PathsBendAroundBarriers)
{
    // The Delete column stops above the bottom row, so the one way round is through (3, 2). The
    // path to (0, 3) costs 3a + 3b, about 6.967, although the cell is three columns from the Keep
    // cell.
    const blitz::Array<std::uint8_t, 2> s = statusFromRows({
        "K.D..",
        "..D..",
        "..D..",
        ".....",
    });
    const blitz::Array<DistancePair, 2> d = distanceTransform(s, ProgressRange());
    // (0,0) -> (1,1) b, (2,1) a, (3,2) b, (2,3) b, (1,3) a, (0,3) a.
    EXPECT_FLOAT_EQ(d(0, 3)[0], ((((b + a) + b) + b) + a) + a);
    expectMatchesReference(s);
}

TEST(DistanceTransform, AgreesWithDijkstraOnRandomMaps)
{
    // The fixed seed repeats the same maps from run to run, but a different standard library may
    // draw others, since discrete_distribution's algorithm is left to the implementation.
    std::mt19937 rng(11);
    // Weights of K, D, B, '.', 0: sparse classes make long paths and closed-off pockets.
    const std::uint8_t kinds[] = {SvPixelStatus::Keep, SvPixelStatus::Delete, SvPixelStatus::Complex,
                                  SvPixelStatus::Unassigned, 0};
    const int sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {13, 17}, {31, 23}, {40, 40}};
    for (const auto& size : sizes)
        for (int density : {3, 15, 40}) {
            // Density 3 makes about 8% of the cells Keep or Delete (6 of 76), density 40 about 53%
            // (80 of 150).
            std::discrete_distribution<int> pick({double(density), double(density), 30.0, 30.0, 10.0});
            blitz::Array<std::uint8_t, 2> s(size[0], size[1]);
            for (std::uint8_t* p = s.data(); p != s.data() + s.size(); ++p)
                *p = kinds[pick(rng)];
            expectMatchesReference(s);
        }
}

// The pipeline passes the status over the work box: a strided view whose base is the box's
// corner. Cells outside the box neither seed nor carry paths.
TEST(DistanceTransform, WorksOnAViewOverTheWorkBox)
{
    const blitz::Array<std::uint8_t, 2> whole = statusFromRows({
        "KKKKKK",
        "K....D",
        "K.B..D",
        "K....D",
        "DDDDDD",
    });
    // Rows 1 to 3 and columns 1 to 4 hold neither class, while Keep and Delete lie right against
    // the edges. Reading one cell too far would give (1, 1) a Keep distance of a instead of
    // kUnreached.
    const IntBox workBox(1, 1, 3, 4);
    const blitz::Array<std::uint8_t, 2> view = viewOverBox(whole, workBox);
    const blitz::Array<DistancePair, 2> d = distanceTransform(view, ProgressRange());
    EXPECT_TRUE(boxEquals(arrayDomain(d), workBox));
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c)
            EXPECT_EQ(d(r, c)[0], kUnreached) << r << "," << c;
    expectMatchesReference(view);

    // This box takes in the Keep row above and the Delete row below but leaves out both side
    // columns. Cell (2, 1) is therefore 2a from Keep, through (1, 1), and not a from (2, 0).
    const blitz::Array<std::uint8_t, 2> view2 = viewOverBox(whole, IntBox(0, 1, 4, 4));
    expectMatchesReference(view2);
}

TEST(DistanceTransform, EmptyBoxGivesEmptyResult)
{
    blitz::Array<std::uint8_t, 2> s(0, 5);
    EXPECT_EQ(distanceTransform(s, ProgressRange()).size(), 0);
}

} // namespace
} // namespace sorvane
