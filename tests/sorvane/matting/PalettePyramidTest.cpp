/*
 * Tests the palette pyramid from the inside out: the largest eigenvalue and axis of a colour
 * scatter, then the boxes that are split and reduced, then whole pyramids over small sources. A
 * box is filled with append and then needs updateBoxStatistics before its spread is read or it is
 * split or reduced. A pyramid gathers the colours of marked pixels into cells of 2 by 2 pixels,
 * and each higher level halves the cell coordinates until one cell is left. Expected values are
 * worked by hand or come from a separate Jacobi solver.
 */
#include "core/EngineErrors.h"
#include "matting/PalettePyramid.h"

#include "PaletteFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

namespace palette_pyramid_test {

using namespace matting_test;

namespace {

// ---- the largest eigenvalue and its axis -------------------------------------------------

Vec3 axisOf(const Scatter& s, double& lambda)
{
    const Scatter c = cofactors(s);
    // The arguments are the linear, quadratic and constant coefficients of the characteristic
    // cubic: the sum of the diagonal cofactors, minus the trace, and minus the determinant
    // expanded along the first row. For {2, 2, 0, 1, 0, 0} they are 3, -4 and 0, and x^3 - 4x^2 +
    // 3x = 0 has the roots 0, 1 and 3.
    lambda = largestEigenvalue(c[0] + c[1] + c[2], -(s[0] + s[1] + s[2]), -(c[0] * s[0] + c[3] * s[3] + c[5] * s[5]));
    return eigenvectorFor(s, lambda);
}

// Cyclic Jacobi on the full matrix: the reference for the closed form.
void jacobi(const Scatter& s, double values[3], double vectors[3][3])
{
    // A scatter stores the symmetric matrix as its three diagonal entries, then red-green,
    // green-blue and blue-red.
    double a[3][3] = {{s[0], s[3], s[5]}, {s[3], s[1], s[4]}, {s[5], s[4], s[2]}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            vectors[i][k] = i == k;
    // A fixed number of sweeps replaces a convergence test; once the off-diagonal entries vanish,
    // the skip below leaves little to do.
    for (int sweep = 0; sweep < 50; ++sweep) {
        for (int p = 0; p < 3; ++p) {
            for (int q = p + 1; q < 3; ++q) {
                // Theta divides by this entry, and one this close to zero needs no rotation.
                if (std::fabs(a[p][q]) < 1e-300)
                    continue;
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                // The smaller root of t^2 + 2 theta t - 1 = 0, which keeps the rotation within 45
                // degrees. With 2 and 2 on the diagonal and 1 beside them, theta is 0 and t is 1,
                // and the diagonal becomes 1 and 3. Theta 0 has to count as positive, since a sign
                // of 0 would mean no rotation at all.
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), sn = t * c;
                for (int k = 0; k < 3; ++k) {
                    const double kp = a[k][p], kq = a[k][q];
                    a[k][p] = c * kp - sn * kq;
                    a[k][q] = sn * kp + c * kq;
                }
                // Must follow the column loop, as it reads what that loop wrote; both together
                // apply the rotation from the two sides and so keep the eigenvalues.
                for (int k = 0; k < 3; ++k) {
                    const double pk = a[p][k], qk = a[q][k];
                    a[p][k] = c * pk - sn * qk;
                    a[q][k] = sn * pk + c * qk;
                }
                // The rotations accumulate in the columns, so column i ends up as the axis of
                // values[i]. The eigenvalues are not sorted.
                for (int k = 0; k < 3; ++k) {
                    const double kp = vectors[k][p], kq = vectors[k][q];
                    vectors[k][p] = c * kp - sn * kq;
                    vectors[k][q] = sn * kp + c * kq;
                }
            }
        }
    }
    for (int i = 0; i < 3; ++i)
        values[i] = a[i][i];
}

double norm(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

struct AxisCase {
    const char* name;
    Scatter s;
    double lambda;
    Vec3 axis;   // expected direction; zero when the first adjugate row vanishes
};

TEST(PrincipalAxis, HandWorkedMatrices)
{
    // The axis is the first adjugate row of S - lambda I, not normalised. Red only gives (0 - 50)
    // * (0 - 50) = 2500. Green only has the factor 50 - 50 = 0 there, so a zero axis can go with a
    // correct, non-zero eigenvalue.
    const AxisCase cases[] = {
        {"red only", {50, 0, 0, 0, 0, 0}, 50, {2500, 0, 0}},
        {"green only gives a zero axis", {0, 50, 0, 0, 0, 0}, 50, {0, 0, 0}},
        {"isotropic", {4, 4, 4, 0, 0, 0}, 4, {0, 0, 0}},
        {"red-green pair", {2, 2, 0, 1, 0, 0}, 3, {3, 3, 0}},
        {"all zero", {0, 0, 0, 0, 0, 0}, 0, {0, 0, 0}},
        {"diagonal, largest blue", {1, 2, 9, 0, 0, 0}, 9, {(81 - 9 * 11 + 18), 0, 0}},
    };
    for (const AxisCase& c : cases) {
        SCOPED_TRACE(c.name);
        double lambda = 0;
        const Vec3 axis = axisOf(c.s, lambda);
        // Relative above 1 and absolute below, so that the all-zero scatter still gets a usable
        // tolerance.
        EXPECT_NEAR(lambda, c.lambda, 1e-9 * std::max(1.0, c.lambda));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(axis[static_cast<std::size_t>(k)], c.axis[static_cast<std::size_t>(k)], 1e-6);
    }
}

TEST(PrincipalAxis, MatchesJacobiOnRandomAndDegenerateScatter)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int trial = 0; trial < 3000; ++trial) {
        // Random orthonormal frame, eigenvalues chosen to include repeated and zero ones.
        double q[3][3];
        Vec3 a{u(rng), u(rng), u(rng)}, b{u(rng), u(rng), u(rng)};
        const double na = norm(a);
        for (auto& x : a)
            x /= na;
        // Gram-Schmidt: removing the part of b that lies along a makes the two perpendicular, and
        // the cross product then completes the frame.
        const double ab = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
        for (int k = 0; k < 3; ++k)
            b[static_cast<std::size_t>(k)] -= ab * a[static_cast<std::size_t>(k)];
        const double nb = norm(b);
        for (auto& x : b)
            x /= nb;
        const Vec3 c{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        for (int k = 0; k < 3; ++k) {
            q[k][0] = a[static_cast<std::size_t>(k)];
            q[k][1] = b[static_cast<std::size_t>(k)];
            q[k][2] = c[static_cast<std::size_t>(k)];
        }
        // A scatter matrix has no negative eigenvalues, hence the absolute values.
        double e[3] = {std::fabs(u(rng)) * 5000, std::fabs(u(rng)) * 5000, std::fabs(u(rng)) * 5000};
        switch (trial % 4) {
        case 1: e[1] = e[0]; break;            // repeated largest
        case 2: e[1] = e[2] = 0; break;        // colours on a line
        case 3: e[1] = e[0]; e[2] = e[0]; break;   // isotropic
        default: break;
        }
        Scatter s{};
        const int idx[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {1, 2}, {2, 0}};
        // Builds S = Q diag(e) Q^T for the six stored entries; idx gives the row and column of
        // each, in the order jacobi unpacks them.
        for (int m = 0; m < 6; ++m)
            for (int k = 0; k < 3; ++k)
                s[static_cast<std::size_t>(m)] += q[idx[m][0]][k] * e[k] * q[idx[m][1]][k];

        double values[3], vectors[3][3];
        jacobi(s, values, vectors);
        // Must be taken before values is sorted below, because top also selects the matching
        // column of vectors.
        const int top = static_cast<int>(std::max_element(values, values + 3) - values);
        double lambda = 0;
        const Vec3 axis = axisOf(s, lambda);
        SCOPED_TRACE(trial);
        ASSERT_FALSE(std::isnan(lambda));
        // The closed form loses digits at repeated roots: about the square root of the
        // machine epsilon at a double root and its cube root at a triple one.
        const double tolerance = trial % 4 == 3 ? 1e-4 : trial % 4 == 1 ? 1e-6 : 1e-9;
        EXPECT_NEAR(lambda, values[top], tolerance * std::max(1.0, values[top]));
        // Where the top eigenvalue is simple, a non-zero axis must be its eigenvector.
        std::sort(values, values + 3);
        // Axis entries are products of two eigenvalue-sized terms, so the cut-off for a vanishing
        // axis scales with the square of the largest one. It also keeps the division by the norm
        // away from zero.
        if (trial % 4 == 0 && values[2] - values[1] > 1e-3 * values[2] && norm(axis) > 1e-6 * values[2] * values[2]) {
            // The sign of an eigenvector is arbitrary, so the absolute cosine is compared.
            const double cosine = std::fabs(axis[0] * vectors[0][top] + axis[1] * vectors[1][top] +
                                            axis[2] * vectors[2][top]) / norm(axis);
            EXPECT_NEAR(cosine, 1.0, 1e-6);
        }
    }
}

// ---- boxes --------------------------------------------------------------------------------

TEST(ColourBoxes, EquilateralTriangleSpreadsByItsDoubleEigenvalue)
{
    // Scatter eigenvalues 100, 100, 0. Rounding makes the cubic's discriminant slightly
    // positive, where the single root alone would be the 0.
    ColourBox<std::uint8_t> box;
    // Each channel has a scatter of 200 / 3 about its mean and each mixed entry is 100 / 3 in
    // size, which gives 200 / 3 + 100 / 3 = 100 twice. The spread is therefore taken from summed
    // squares, not divided by the number of colours.
    for (auto c : {Rgb<std::uint8_t>{10, 0, 20}, Rgb<std::uint8_t>{10, 10, 30}, Rgb<std::uint8_t>{20, 0, 30}})
        box.append(c);
    updateBoxStatistics(box);
    EXPECT_NEAR(box.spread, 100.0, 1e-6);
}

TEST(ColourBoxes, ReduceKeepsTruncatedMeansOfItsSubClusters)
{
    ColourBox<std::uint8_t> box;
    for (auto c : {Rgb<std::uint8_t>{10, 0, 0}, Rgb<std::uint8_t>{11, 0, 0}, Rgb<std::uint8_t>{200, 0, 0}})
        box.append(c);
    updateBoxStatistics(box);
    reduceColourBox(box, 27, 50.0);
    ASSERT_EQ(box.size(), 2u);
    EXPECT_EQ(box.colours[0], (Rgb<std::uint8_t>{10, 0, 0}));   // mean 10.5 truncated
    EXPECT_EQ(box.colours[1], (Rgb<std::uint8_t>{200, 0, 0}));
    EXPECT_EQ(box.weights, (std::vector<float>{0.0f, 0.0f}));
    // The sums now describe the representatives, 10 + 200 = 210, and no longer the three original
    // colours, which add up to 221.
    EXPECT_DOUBLE_EQ(box.sums[0], 210.0);
}

TEST(ColourBoxes, AcceptedSplitSubtractsTheMovedMoments)
{
    ColourBox<std::uint16_t> box;
    for (auto c : {Rgb<std::uint16_t>{0, 0, 0}, Rgb<std::uint16_t>{100, 40, 0}, Rgb<std::uint16_t>{2, 1, 0},
                   Rgb<std::uint16_t>{98, 44, 3}})
        box.append(c);
    updateBoxStatistics(box);
    // The split changes box in place: the two colours near the origin stay, the two far ones are
    // returned, and both groups keep their insertion order.
    const ColourBox<std::uint16_t> moved = splitColourBox(box, 10.0);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved.colours[0], (Rgb<std::uint16_t>{100, 40, 0}));
    EXPECT_EQ(moved.colours[1], (Rgb<std::uint16_t>{98, 44, 3}));
    ASSERT_EQ(box.size(), 2u);
    EXPECT_EQ(box.colours[1], (Rgb<std::uint16_t>{2, 1, 0}));
    // The copy has its statistics computed afresh from the colours that stayed, so a moment the
    // split failed to take out of box would show as a difference.
    ColourBox<std::uint16_t> fresh = box;
    updateBoxStatistics(fresh);
    for (int k = 0; k < 6; ++k)
        EXPECT_DOUBLE_EQ(box.sumSquares[static_cast<std::size_t>(k)], fresh.sumSquares[static_cast<std::size_t>(k)]);
    EXPECT_DOUBLE_EQ(box.spread, fresh.spread);
}

// ---- pyramids -----------------------------------------------------------------------------

TEST(PalettePyramid, LevelGridsFollowTheHalvingRule)
{
    struct Case {
        int rows, columns, baseRow, baseColumn;
        std::vector<std::array<int, 4>> levels;   // base row, base column, rows, columns
    };
    // A level covers base / 2 to (base + size - 1) / 2 of the grid below, rounded down. Two rows
    // from base 0 span 0 to 1 and fit one cell; two rows from base 1 span 1 to 2, need cells 0 and
    // 1, and so cost one more level. Level 0 is already halved once, so a single pixel still gives
    // one level.
    const Case cases[] = {
        {5, 3, 0, 0, {{0, 0, 3, 2}, {0, 0, 2, 1}, {0, 0, 1, 1}}},
        {1, 1, 0, 0, {{0, 0, 1, 1}}},
        {2, 2, 0, 0, {{0, 0, 1, 1}}},
        {2, 2, 1, 1, {{0, 0, 2, 2}, {0, 0, 1, 1}}},
        {1, 9, 3, 0, {{1, 0, 1, 5}, {0, 0, 1, 3}, {0, 0, 1, 2}, {0, 0, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rows << "x" << c.columns << " at " << c.baseRow << "," << c.baseColumn);
        Source<std::uint8_t> s = uniformSource<std::uint8_t>(c.rows, c.columns, {1, 2, 3});
        s.reindexSelf(sorvane::IntPoint(c.baseRow, c.baseColumn));
        // The status plane starts at 0, 0 while the source starts at its base, so it needs base
        // plus size in each direction to reach the last pixel.
        PaletteClassTest t = everyPixel(c.baseRow + c.rows, c.baseColumn + c.columns, 2);
        const PalettePyramid<std::uint8_t> p = build(s, t, 5.0);
        ASSERT_EQ(p.levels.size(), c.levels.size());
        for (std::size_t l = 0; l < c.levels.size(); ++l) {
            EXPECT_EQ(p.levels[l].base[0], c.levels[l][0]);
            EXPECT_EQ(p.levels[l].base[1], c.levels[l][1]);
            EXPECT_EQ(p.levels[l].extent[0], c.levels[l][2]);
            EXPECT_EQ(p.levels[l].extent[1], c.levels[l][3]);
        }
        // Every pixel's colour reaches the top once; each child links to the cell above it.
        EXPECT_EQ(cellColourCount(p.levels.back().cells[0]) > 0, true);
        for (std::size_t l = 0; l + 1 < p.levels.size(); ++l)
            for (int r = 0; r < p.levels[l].extent[0]; ++r)
                for (int k = 0; k < p.levels[l].extent[1]; ++k) {
                    const int row = p.levels[l].base[0] + r, column = p.levels[l].base[1] + k;
                    // Compares addresses, not contents: parent has to point into the next level of
                    // this same pyramid.
                    EXPECT_EQ(p.levels[l].at(row, column).parent, &p.levels[l + 1].at(row / 2, column / 2));
                }
        EXPECT_EQ(p.levels.back().cells[0].parent, nullptr);
    }
}

// A 4x4 source with the left half one colour and the right half another gives one split
// candidate at level 1.
PalettePyramid<std::uint8_t> twoColours(Rgb<std::uint8_t> left, Rgb<std::uint8_t> right, double threshold)
{
    // Each level 0 cell takes 2 by 2 pixels and so sees a single colour; the two colours first
    // meet in the one cell of level 1.
    Source<std::uint8_t> s(4, 4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const auto& k = c < 2 ? left : right;
            s(r, c) = blitz::TinyVector<std::uint8_t, 4>(k[0], k[1], k[2], 255);
        }
    return build(s, everyPixel(4, 4, 4), threshold);
}

TEST(PalettePyramid, SplitNeedsMoreThanTheThreshold)
{
    // The colours lie 10 apart in red, so 10.0 and 9.999 bracket the limit: a distance equal to
    // the threshold does not split.
    const Rgb<std::uint8_t> a{100, 7, 7}, b{110, 7, 7};
    const PalettePyramid<std::uint8_t> atThreshold = twoColours(a, b, 10.0);
    ASSERT_EQ(atThreshold.levels.size(), 2u);
    const Quadrant<std::uint8_t>& top = atThreshold.levels[1].cells[0];
    ASSERT_EQ(top.boxes.size(), 1u);
    // The reduction halves the threshold, so the one box keeps both colours as representatives.
    EXPECT_EQ(top.boxes[0].colours, (std::vector<Rgb<std::uint8_t>>{a, b}));

    const PalettePyramid<std::uint8_t> below = twoColours(a, b, 9.999);
    const Quadrant<std::uint8_t>& split = below.levels[1].cells[0];
    ASSERT_EQ(split.boxes.size(), 2u);
    EXPECT_EQ(split.boxes[0].colours, (std::vector<Rgb<std::uint8_t>>{a}));
    EXPECT_EQ(split.boxes[1].colours, (std::vector<Rgb<std::uint8_t>>{b}));
}

TEST(PalettePyramid, EqualRedNeverSplitsAndOneColourKeepsOneBox)
{
    // Colours that differ in green alone have a zero axis, as in the green-only matrix above, so
    // they stay together although they lie 40 apart and the threshold is 1. Their representative
    // is the mean, (50 + 90) / 2 = 70.
    const PalettePyramid<std::uint8_t> equalRed = twoColours({100, 50, 0}, {100, 90, 0}, 1.0);
    const Quadrant<std::uint8_t>& top = equalRed.levels[1].cells[0];
    ASSERT_EQ(top.boxes.size(), 1u);
    EXPECT_EQ(top.boxes[0].colours, (std::vector<Rgb<std::uint8_t>>{{100, 70, 0}}));

    // Even a threshold of 0 leaves equal pixels in one box with one representative.
    const PalettePyramid<std::uint8_t> single = twoColours({9, 9, 9}, {9, 9, 9}, 0.0);
    const Quadrant<std::uint8_t>& one = single.levels[1].cells[0];
    ASSERT_EQ(one.boxes.size(), 1u);
    EXPECT_EQ(one.boxes[0].colours, (std::vector<Rgb<std::uint8_t>>{{9, 9, 9}}));
}

TEST(PalettePyramid, SixteenFarColoursBecomeSixteenBoxes)
{
    Source<std::uint8_t> s(4, 4);
    std::set<Rgb<std::uint8_t>> expected;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const int n = r * 4 + c;
            // 5 and 9 are odd, so both remainders run through 0 to 15 once as n does. Two of the
            // colours thus differ by at least 16 in each channel, well above the threshold of 5,
            // and the largest value, 15 * 16 = 240, fits 8 bits.
            const Rgb<std::uint8_t> k{static_cast<std::uint8_t>(n * 16), static_cast<std::uint8_t>(n * 5 % 16 * 16),
                                      static_cast<std::uint8_t>(n * 9 % 16 * 16)};
            expected.insert(k);
            s(r, c) = blitz::TinyVector<std::uint8_t, 4>(k[0], k[1], k[2], 255);
        }
    const PalettePyramid<std::uint8_t> p = build(s, everyPixel(4, 4, 2), 5.0);
    const Quadrant<std::uint8_t>& top = p.levels[1].cells[0];
    std::set<Rgb<std::uint8_t>> found;
    for (const ColourBox<std::uint8_t>& box : top.boxes) {
        ASSERT_EQ(box.size(), 1u);
        found.insert(box.colours[0]);
    }
    // The set hides duplicates and the order of the boxes, so their number is checked as well.
    EXPECT_EQ(top.boxes.size(), 16u);
    EXPECT_EQ(found, expected);
}

TEST(PalettePyramid, NoCellExceedsTwentySevenBoxesOrColours)
{
    for (unsigned seed : {1u, 2u}) {
        // With 60 clusters there are more groups of colours than the 27 boxes a cell may hold,
        // which puts the limit to the test.
        const Source<std::uint16_t> s = clusteredSource<std::uint16_t>(64, 48, 60, 3000, seed);
        const PalettePyramid<std::uint16_t> p = build(s, everyPixel(64, 48, 2), 5.0);
        for (std::size_t l = 0; l < p.levels.size(); ++l)
            for (const Quadrant<std::uint16_t>& cell : p.levels[l].cells) {
                ASSERT_LE(cell.boxes.size(), l == 0 ? 1u : 27u);
                for (const ColourBox<std::uint16_t>& box : cell.boxes) {
                    ASSERT_LE(box.size(), l == 0 ? 4u : 27u);
                    ASSERT_EQ(box.weights.size(), box.size());
                }
            }
        // A pyramid that merged everything into one box would also respect the limits, so a lower
        // bound is needed too.
        EXPECT_GT(p.levels.back().cells[0].boxes.size(), 10u);
    }
}

TEST(PalettePyramid, ClassTestReadsTheScaledStatusMarkAndBit)
{
    // Status at half resolution: source (i, j) reads status (i / 2, j / 2).
    PaletteClassTest t;
    t.status.resize(2, 2);
    t.status = 0x80 | 2, 0x80 | 4, 2, 0x80 | 6;   // row by row
    // At a factor of 0.5 one status cell governs a block of 2 by 2 pixels, which is exactly one
    // level 0 cell. Its four pixels pass or fail together, hence counts of 4 or 0 below.
    t.rowFactor = t.columnFactor = 0.5f;
    t.classBit = 2;
    Source<std::uint8_t> s(4, 4);
    // Each colour is the pixel's own position, so the order in which a cell collected its pixels
    // can be read back from it.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            s(r, c) = blitz::TinyVector<std::uint8_t, 4>(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(c), 0, 255);
    const PalettePyramid<std::uint8_t> p = build(s, t, 1000.0);
    const PaletteLevel<std::uint8_t>& zero = p.levels[0];
    EXPECT_EQ(cellColourCount(zero.at(0, 0)), 4u);   // marked Keep
    EXPECT_EQ(cellColourCount(zero.at(0, 1)), 0u);   // marked Delete
    EXPECT_EQ(cellColourCount(zero.at(1, 0)), 0u);   // Keep without the mark
    EXPECT_EQ(cellColourCount(zero.at(1, 1)), 4u);   // both bits with the mark
    // A cell without colours may hold no box or one empty box; both are accepted.
    EXPECT_LE(zero.at(0, 1).boxes.size(), 1u);
    EXPECT_EQ(zero.at(0, 0).boxes[0].colours[1], (Rgb<std::uint8_t>{0, 1, 0}));   // rows then columns
}

struct PyramidRecorder : dravik::utility::NxUI {
    std::vector<float> seen;
    void progress(float f, const std::string&) override { seen.push_back(f); }
};

TEST(PalettePyramid, ReportsHalvingSteps)
{
    PyramidRecorder r;
    sorvane::ProgressRange range(&r);
    PalettePyramid<std::uint8_t> p;
    buildPalettePyramid(everyPixel(8, 8, 2), p, uniformSource<std::uint8_t>(8, 8, {1, 1, 1}), 5.0, range);
    // An 8 by 8 source gives levels of 4, 2 and 1 cells a side, and each takes half of the range
    // still left: 0.5, then 0.75, then 0.875. The build does not report 1 itself.
    EXPECT_EQ(r.seen, (std::vector<float>{0.0f, 0.5f, 0.75f, 0.875f}));
}

TEST(PalettePyramid, RefusesEmptySourceAndUsedPyramid)
{
    PalettePyramid<std::uint8_t> p;
    EXPECT_THROW(buildPalettePyramid(everyPixel(1, 1, 2), p, Source<std::uint8_t>(0, 3), 5.0, sorvane::ProgressRange()), sorvane::InvalidArrayError);
    // Passes only if the refusal above left p unused, and fills p so that the next call has a used
    // pyramid to refuse.
    buildPalettePyramid(everyPixel(1, 1, 2), p, uniformSource<std::uint8_t>(1, 1, {1, 1, 1}), 5.0, sorvane::ProgressRange());
    EXPECT_THROW(buildPalettePyramid(everyPixel(1, 1, 2), p, uniformSource<std::uint8_t>(1, 1, {1, 1, 1}), 5.0, sorvane::ProgressRange()),
                 sorvane::InvalidArrayError);
}

} // namespace

} // namespace palette_pyramid_test
