/*
 * Clusters colours by repeated two-way splits along the principal axis of their cloud.
 * splitColourBox divides one box, splitCell applies it to the widest box of a list until a limit
 * or a refusal, and reduceColourBox runs that on a scratch copy to replace a box's colours by a
 * few means. Spread and axis must match a box's present colours before it is split, since they
 * choose the box and the direction.
 */
#include "matting/ColourBox.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace dravik::matting {

namespace {

// pow gives NaN for a negative base with a fractional exponent, so the sign is taken out first.
double signedCubeRoot(double x) { return x >= 0.0 ? std::pow(x, 1.0 / 3.0) : -std::pow(-x, 1.0 / 3.0); }

} // namespace

double largestEigenvalue(double c1, double c2, double c0)
{
    const double q = (c2 * c2 - 3.0 * c1) * (1.0 / 9.0);
    const double r = (2.0 * (c2 * c2 * c2) - 9.0 * c2 * c1 + 27.0 * c0) * (1.0 / 54.0);
    const double q3 = q * q * q;
    const double m = r * r - q3;
    if (m >= 0.0) {
        const double sm = std::sqrt(m);
        const double a = signedCubeRoot(sm - r);
        const double b = signedCubeRoot(-r - sm);
        // A symmetric matrix has three real roots, so m > 0 is rounding of m = 0: a double
        // root at -(a + b) / 2 - c2 / 3 besides the single one. Taking the single root alone
        // there would return the smallest eigenvalue whenever the double root is the larger.
        const double root = a + b - c2 / 3.0;
        return std::max(root, -(a + b) / 2.0 - c2 / 3.0);
    }
    // Here q3 exceeds r², so q is positive and ratio fits the domain of acos. For eigenvalues 1, 2
    // and 3, c2 = -6, c1 = 11 and c0 = -6 give q = 1/3 and r = 0; the lowest cosine is -0.866 and
    // the result 1 + 2 = 3.
    const double ratio = r / std::sqrt(q3);
    const double theta = std::acos(ratio);
    const double twoPi = 2.0 * M_PI;
    const double lowest = std::min({std::cos(theta / 3.0), std::cos((theta - twoPi) / 3.0), std::cos((theta + twoPi) / 3.0)});
    return -2.0 * std::sqrt(q) * lowest - c2 / 3.0;
}

Vec3 eigenvectorFor(const Scatter& s, double lambda)
{
    const Scatter c = cofactors(s);
    return {lambda * lambda - lambda * (s[1] + s[2]) + c[0], lambda * s[3] + c[3], lambda * s[5] + c[5]};
}

template <class C> ColourBox<C> splitColourBox(ColourBox<C>& box, double t)
{
    const Vec3 m = boxMean(box);
    const Vec3& ax = box.axis;
    const double p = ax[0] * m[0] + ax[1] * m[1] + ax[2] * m[2];

    ColourBox<C> moved;
    const std::size_t n = box.colours.size();
    std::size_t stay = 0;
    std::vector<Rgb<C>> staying;
    std::vector<float> stayingWeights;
    staying.reserve(n);
    stayingWeights.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Rgb<C>& c = box.colours[i];
        const double v = ax[0] * c[0] + ax[1] * c[1] + ax[2] * c[2];
        // A colour level with the mean stays. With a zero axis each projection is 0, so nothing
        // moves and the split is refused below.
        if (v > p) {
            moved.append(c, box.weights[i]);
        } else {
            staying.push_back(c);
            stayingWeights.push_back(box.weights[i]);
            ++stay;
        }
    }
    if (moved.size() == 0 || stay == 0) {
        moved.clear();
        return moved;
    }
    updateBoxStatistics(moved);
    const double restCount = static_cast<double>(n - moved.size());
    const Vec3 mMoved = boxMean(moved);
    double d2 = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double rest = (box.sums[k] - moved.sums[k]) / restCount;
        d2 += (mMoved[k] - rest) * (mMoved[k] - rest);
    }
    // Red values 10, 20 and 90 without green or blue have mean 40: 90 moves, the rest average 15,
    // and the distance 75 passes for t below 75. The negated test also refuses NaN.
    if (!(std::sqrt(d2) > t)) {
        moved.clear();
        return moved;
    }
    box.colours = std::move(staying);
    box.weights = std::move(stayingWeights);
    for (int k = 0; k < 6; ++k)
        box.sumSquares[k] -= moved.sumSquares[k];
    for (int k = 0; k < 3; ++k)
        box.sums[k] -= moved.sums[k];
    // boxMean divides by the colour count, so the shortened list must be in place before this.
    updateBoxSpread(box);
    return moved;
}

template <class C> void splitCell(std::vector<ColourBox<C>>& boxes, int maximum, double t)
{
    for (int n = 1; n < maximum; ++n) {
        double best = -DBL_MAX;
        std::size_t chosen = boxes.size();
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].spread > best) {
                best = boxes[i].spread;
                chosen = i;
            }
        }
        if (chosen == boxes.size())
            return;
        ColourBox<C> split = splitColourBox(boxes[chosen], t);
        // One refusal ends the whole cell, even if a box of smaller spread could still be divided.
        if (split.size() == 0)
            return;
        boxes.push_back(std::move(split));
    }
}

template <class C> void reduceColourBox(ColourBox<C>& box, int maximum, double t)
{
    if (box.size() <= 1)
        return;
    std::vector<ColourBox<C>> scratch(1, box);
    updateBoxStatistics(scratch[0]);
    splitCell(scratch, maximum, t);
    box.clear();
    for (const ColourBox<C>& sub : scratch) {
        // Channels are truncated, 40.7 to 40, and each mean then counts once whatever the size of
        // its cluster.
        const Vec3 m = boxMean(sub);
        box.append(Rgb<C>{static_cast<C>(m[0]), static_cast<C>(m[1]), static_cast<C>(m[2])}, 0.0f);
    }
    updateBoxStatistics(box);
}

template ColourBox<std::uint8_t> splitColourBox(ColourBox<std::uint8_t>&, double);
template ColourBox<std::uint16_t> splitColourBox(ColourBox<std::uint16_t>&, double);
template void splitCell(std::vector<ColourBox<std::uint8_t>>&, int, double);
template void splitCell(std::vector<ColourBox<std::uint16_t>>&, int, double);
template void reduceColourBox(ColourBox<std::uint8_t>&, int, double);
template void reduceColourBox(ColourBox<std::uint16_t>&, int, double);

} // namespace dravik::matting
