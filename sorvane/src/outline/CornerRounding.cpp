/*
 * Cuts the corners of a polyline by computing, for each one, two replacement points from its two
 * neighbours. The results go to a separate list that is swapped in at the end, so each corner is
 * worked out from original points, not from ones already cut. A closed list has its shared end
 * point handled after the inner corners.
 */
#include "outline/CornerRounding.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace sorvane {
namespace {

void roundCorner(const FloatPoint& a, const FloatPoint& p, const FloatPoint& b, float size,
                 std::vector<FloatPoint>& out)
{
    const FloatPoint u = pointDifferenceF(a, p);
    const FloatPoint v = pointDifferenceF(p, b);
    const float lu = std::sqrt(dot(u, u));
    const float lv = std::sqrt(dot(v, v));
    // A repeated point has no direction: the cosine would be 0/0 and every point derived
    // from it NaN, so such a corner stays as it is and the merge below drops the repeat.
    if (lu == 0.0f || lv == 0.0f) {
        out.push_back(p);
        return;
    }
    // One plus the cosine of the turn: 2 going straight on, 1 at a right angle, near 0 at a
    // reversal, where the division by h would blow up.
    const float c = dot(u, v) / (lu * lv) + 1.0f;
    if (c < 1e-6f) {
        out.push_back(p);
        return;
    }
    const float h = std::sqrt(c * 0.5f);
    const float r = size / h;
    // The quarter limit leaves at least half of a side between the cuts from its two ends, so they
    // cannot cross. With size 0.4 and a right angle, r is about 0.57: a side of length 4 is cut at
    // 0.57, a side of length 1 at 0.25.
    const float quarterU = 0.25f * lu;
    const float du = quarterU < r ? quarterU : r;
    const float su = du / lu;
    out.push_back(FloatPoint(p[0] + su * u[0], p[1] + su * u[1]));
    const float quarterV = 0.25f * lv;
    const float dv = quarterV < r ? quarterV : r;
    const float sv = dv / lv;
    out.push_back(FloatPoint(p[0] - sv * v[0], p[1] - sv * v[1]));
}

} // namespace

void roundCorners(std::vector<FloatPoint>& points, float size)
{
    const std::size_t n = points.size();
    if (n < 3)
        return;
    std::vector<FloatPoint> out;
    out.reserve(2 * n);
    const bool closed = pointEqualsF(points.front(), points.back());
    if (!closed)
        out.push_back(points.front());
    for (std::size_t i = 1; i + 1 < n; ++i)
        roundCorner(points[i - 1], points[i], points[i + 1], size, out);
    if (closed) {
        // The last point repeats points[0], so the neighbour before the closing corner is points[n
        // - 2].
        roundCorner(points[n - 2], points[0], points[1], size, out);
        const FloatPoint first = out.front();
        out.push_back(first);
    } else {
        out.push_back(points.back());
    }
    out.erase(std::unique(out.begin(), out.end(),
                          [](const FloatPoint& a, const FloatPoint& b) { return a[0] == b[0] && a[1] == b[1]; }),
              out.end());
    points.swap(out);
}

} // namespace sorvane
