/*
 * Turns a lattice vertex chain into float points, with the mode choosing how edges or vertices are
 * blended. The mode's branch generates only the points it derives, while the code around it
 * supplies the ends: an open chain keeps its exact first and last vertices, and a closed one
 * repeats its first generated point. That shared ending relies on each branch producing at least
 * one point for a closed chain.
 */
#include "outline/PointModes.h"

#include <cstddef>

namespace sorvane {
namespace {

FloatPoint toFloat(const IntPoint& p) { return FloatPoint(static_cast<float>(p[0]), static_cast<float>(p[1])); }

// (wa a + wb b) * factor, with the sum formed in integers.
FloatPoint weighted(const IntPoint& a, int wa, const IntPoint& b, int wb, float factor)
{
    return FloatPoint(static_cast<float>(wa * a[0] + wb * b[0]) * factor,
                      static_cast<float>(wa * a[1] + wb * b[1]) * factor);
}

// (a + w p + b) * factor.
FloatPoint smoothed(const IntPoint& a, const IntPoint& p, int w, const IntPoint& b, float factor)
{
    return FloatPoint(static_cast<float>(a[0] + w * p[0] + b[0]) * factor,
                      static_cast<float>(a[1] + w * p[1] + b[1]) * factor);
}

constexpr float kThird = 1.0f / 3.0f;
constexpr float kSixth = 1.0f / 6.0f;

} // namespace

void placeOutlinePoints(const std::vector<IntPoint>& v, int mode, std::vector<FloatPoint>& out)
{
    out.clear();
    const std::size_t n = v.size();
    if (n < 2) {
        for (const IntPoint& p : v)
            out.push_back(toFloat(p));
        return;
    }
    const bool closed = pointEquals(v.front(), v.back());
    if (!closed)
        out.push_back(toFloat(v.front()));

    switch (mode) {
    case 0:
        for (std::size_t i = 0; i + 1 < n; ++i)
            out.push_back(weighted(v[i], 1, v[i + 1], 1, 0.5f));
        break;
    case 1:
    case 2: {
        // The weights w and 1 add up to the inverse of the factor, so the points stay on the edge.
        // From column 0 to column 1, mode 1 gives about 0.333 and 0.667, and mode 2 gives 0.25 and
        // 0.75.
        const int w = mode == 1 ? 2 : 3;
        const float factor = mode == 1 ? kThird : 0.25f;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            out.push_back(weighted(v[i], w, v[i + 1], 1, factor));
            out.push_back(weighted(v[i], 1, v[i + 1], w, factor));
        }
        break;
    }
    case 3:
    case 4:
    case 5: {
        const int w = mode - 1;   // centre weights 2, 3, 4
        const float factor = mode == 3 ? 0.25f : (mode == 4 ? 0.2f : kSixth);
        // In mode 5 the corner (0, 0), (0, 1), (1, 1) moves its middle vertex to row 1/6 and
        // column 5/6, towards the inside of the turn. The ends lack a neighbour on one side and
        // are left out here.
        for (std::size_t i = 1; i + 1 < n; ++i)
            out.push_back(smoothed(v[i - 1], v[i], w, v[i + 1], factor));
        if (closed) {
            // The closing vertex is divided, not scaled: the two can differ in the last bit.
            const float divisor = static_cast<float>(w + 2);
            const IntPoint& a = v[1];
            const IntPoint& p = v[0];
            // v[n - 1] equals v[0], so the other neighbour of the closing vertex is v[n - 2].
            const IntPoint& b = v[n - 2];
            out.push_back(FloatPoint(static_cast<float>(a[0] + w * p[0] + b[0]) / divisor,
                                     static_cast<float>(a[1] + w * p[1] + b[1]) / divisor));
        }
        break;
    }
    default:
        // Stops before the last vertex because the ending below adds it, or its equal for a closed
        // chain.
        for (std::size_t i = 0; i + 1 < n; ++i)
            out.push_back(toFloat(v[i]));
        break;
    }

    if (closed) {
        // Copied before push_back, and taken from out rather than v, so that the closing point
        // matches the generated one bit for bit.
        const FloatPoint first = out.front();
        out.push_back(first);
    } else {
        out.push_back(toFloat(v.back()));
    }
}

} // namespace sorvane
