#pragma once
// A colour cluster of a palette: its colours with the running moments that let a split be
// answered by subtraction, and the principal axis of its cloud from the closed-form cubic.
//
// The axis is the first row of the adjugate of S - lambda I for the largest root of the
// characteristic cubic. A general eigen solver would pick a different (normalised, signed,
// or for repeated roots arbitrary) vector, and the split test would move other colours.

#include <array>
#include <cstdint>
#include <vector>

namespace dravik::matting {

template <class C> using Rgb = std::array<C, 3>;
using Vec3 = std::array<double, 3>;

/// Scatter matrix entries (not divided by the count): rr, gg, bb, rg, gb, br.
using Scatter = std::array<double, 6>;

template <class C> struct ColourBox {
    using Channel = C;
    std::array<double, 6> sumSquares{};   ///< sum r², g², b², r·g, g·b, b·r
    Vec3 sums{};
    std::vector<Rgb<C>> colours;
    double spread = 0.0;                  ///< largest eigenvalue of the scatter matrix
    Vec3 axis{};                          ///< an eigenvector for spread, not normalised
    std::vector<float> weights;           ///< parallel to colours; every value is 0

    std::size_t size() const { return colours.size(); }
    void append(const Rgb<C>& c, float weight = 0.0f)
    {
        colours.push_back(c);
        weights.push_back(weight);
    }
    void clear()
    {
        colours.clear();
        weights.clear();
    }
};

/// sums / count per channel.
template <class C> Vec3 boxMean(const ColourBox<C>& box)
{
    const double n = static_cast<double>(box.colours.size());
    return {box.sums[0] / n, box.sums[1] / n, box.sums[2] / n};
}

template <class C> Scatter boxScatter(const ColourBox<C>& box)
{
    const Vec3 m = boxMean(box);
    const auto& q = box.sumSquares;
    const auto& s = box.sums;
    return {q[0] - m[0] * s[0], q[1] - m[1] * s[1], q[2] - m[2] * s[2],
            q[3] - m[0] * s[1], q[4] - m[1] * s[2], q[5] - m[2] * s[0]};
}

/// Cofactors of a symmetric 3x3 matrix: rr, gg, bb, rg, gb, br.
inline Scatter cofactors(const Scatter& s)
{
    const double rr = s[0], gg = s[1], bb = s[2], rg = s[3], gb = s[4], br = s[5];
    return {gg * bb - gb * gb, rr * bb - br * br, gg * rr - rg * rg,
            gb * br - rg * bb, br * rg - gb * rr, gb * rg - gg * br};
}

/// The largest root of x³ + c2·x² + c1·x + c0 for a symmetric matrix's characteristic
/// polynomial, by Cardano's form where the discriminant allows and the trigonometric form
/// otherwise.
double largestEigenvalue(double c1, double c2, double c0);

/// First row of adj(S - lambda I): an eigenvector for lambda, possibly zero.
Vec3 eigenvectorFor(const Scatter& s, double lambda);

/// spread and axis from the box's present sums, sumSquares and colour count.
template <class C> void updateBoxSpread(ColourBox<C>& box)
{
    const Scatter s = boxScatter(box);
    const Scatter c = cofactors(s);
    const double c2 = -(s[0] + s[1] + s[2]);
    const double c1 = c[0] + c[1] + c[2];
    const double c0 = -(c[0] * s[0] + c[3] * s[3] + c[5] * s[5]);
    box.spread = largestEigenvalue(c1, c2, c0);
    box.axis = eigenvectorFor(s, box.spread);
}

/// Recomputes sums and sumSquares from the colours, then spread and axis.
template <class C> void updateBoxStatistics(ColourBox<C>& box)
{
    box.sums = {};
    box.sumSquares = {};
    for (const Rgb<C>& c : box.colours) {
        const double r = c[0], g = c[1], b = c[2];
        box.sumSquares[0] += r * r;
        box.sumSquares[1] += g * g;
        box.sumSquares[2] += b * b;
        box.sumSquares[3] += r * g;
        box.sumSquares[4] += g * b;
        box.sumSquares[5] += b * r;
        box.sums[0] += r;
        box.sums[1] += g;
        box.sums[2] += b;
    }
    updateBoxSpread(box);
}

/// Moves the colours that lie beyond the mean along the box's axis into the returned box
/// when the two halves' means are farther apart than t; otherwise returns an empty box and
/// leaves this one as it was.
template <class C> ColourBox<C> splitColourBox(ColourBox<C>& box, double t);

/// Splits the cell's boxes (the one with the largest spread first) until there are
/// maximum boxes or a split is refused.
template <class C> void splitCell(std::vector<ColourBox<C>>& boxes, int maximum, double t);

/// Replaces a box's colours by the truncated means of at most maximum sub-clusters.
template <class C> void reduceColourBox(ColourBox<C>& box, int maximum, double t);

extern template ColourBox<std::uint8_t> splitColourBox(ColourBox<std::uint8_t>&, double);
extern template ColourBox<std::uint16_t> splitColourBox(ColourBox<std::uint16_t>&, double);
extern template void splitCell(std::vector<ColourBox<std::uint8_t>>&, int, double);
extern template void splitCell(std::vector<ColourBox<std::uint16_t>>&, int, double);
extern template void reduceColourBox(ColourBox<std::uint8_t>&, int, double);
extern template void reduceColourBox(ColourBox<std::uint16_t>&, int, double);

} // namespace dravik::matting
